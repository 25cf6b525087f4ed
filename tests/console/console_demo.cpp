// A small program on the terminal backend for the real-terminal test:
// CP437 glyphs in every colour, a blinking cell, the cursor, and the codes
// of every key typed. Ctrl+C ends it with 255, "q" with 0; "e" writes a
// note on stderr, which must stay off the screen until the terminal is
// given back. Row 22 shows the process id, for a test that sends signals.
#include <unistd.h>

#include <cstdio>

#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"
#include "console/terminal.h"

using namespace console;
using namespace cp437::literals;

int main() {
  set_program_name("console_demo");
  install_signal_handlers();
  return run_program([]() -> int {
    auto backend = start_terminal();
    start_console(*backend);
    set_text_color(15);
    set_text_background(1);
    write_text("░▒▓█ ┌─┐ ☺♦ Θ·■ "_cp437);
    set_text_background(0);
    for (int c = 0; c < 16; ++c) {
      set_text_color(c);
      write_char(static_cast<std::uint8_t>('A' + c));
    }
    goto_xy(1, 2);
    set_text_color(14 + 16);  // yellow, blinking
    write_text("BLINK");
    set_text_color(7);
    goto_xy(1, 3);
    write_text("keys:");
    char pid[32];
    std::snprintf(pid, sizeof pid, "pid=%d", static_cast<int>(::getpid()));
    goto_xy(1, 22);
    write_text(pid);
    goto_xy(1, 25);
    write_text("bottom-right->");
    goto_xy(80, 25);
    cell_at(80, 25) = ScreenCell{'#', 0x4F};
    goto_xy(10, 5);
    show_cursor();
    int row = 4;
    for (;;) {
      const std::uint8_t k = read_key();
      if (k == 'q') return 0;
      if (k == 'e') {
        std::fputs("console_demo: a note on stderr\n", stderr);
        std::fflush(stderr);
      }
      char buf[32];
      if (k == 0) {
        std::snprintf(buf, sizeof buf, "[0,%d]", read_key());
      } else {
        std::snprintf(buf, sizeof buf, "[%d]", k);
      }
      goto_xy(1, row);
      clear_to_eol();
      write_text(buf);
      row = row == 20 ? 4 : row + 1;
    }
  });
}
