#include "artview/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "artview/ansi/interpreter.h"
#include "artview/picker.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/cp437.h"

namespace artview {

namespace {

// A file read through a buffer and handed out one byte at a time.
struct ByteReader {
  int fd = -1;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t pos = 0;
  std::size_t size = 0;
  int error = 0;  // errno of a failed read; the stream then ends

  ~ByteReader() {
    if (fd >= 0) ::close(fd);
  }

  // false at the physical end of the file or after a failed read.
  bool next(std::uint8_t& b) {
    if (pos == size) {
      ssize_t got = 0;
      do {
        got = ::read(fd, buffer.data(), buffer.size());
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        if (got < 0) error = errno;
        return false;
      }
      pos = 0;
      size = static_cast<std::size_t>(got);
    }
    b = buffer[pos++];
    return true;
  }
};

// The reason for a failed file operation as screen text.
std::string reason_text(int err) {
  if (auto text = cp437::from_utf8(std::strerror(err))) return *text;
  return "error " + std::to_string(err);
}

// A failed display: the screen cleared, the message on row 1 in light grey
// on black, and the prompt; the run goes on.
void report_failure(std::string_view action, std::string_view name, int err) {
  console::set_text_color(7);
  console::set_text_background(0);
  console::clear_window();
  std::string message = std::string(action) + " " + std::string(name) + ": " + reason_text(err);
  console::write_line(message);
  press_enter_prompt();
}

}  // namespace

int pause_ms(PaceMode mode, int view_speed) {
  if (mode == PaceMode::steady) {
    switch (view_speed) {
      case 1: return 4;
      case 2: return 3;
      case 3: return 2;
      default: return 1;  // level 4, and any level the prompt let through
    }
  }
  switch (view_speed) {
    case 1: return 2;
    case 2: return (random_draw(2) == 1 ? 1 : 0) + 1;
    case 3: return random_draw(4) == 1 ? 1 : 0;
    default: return 0;
  }
}

void choose_and_show_ansi() {
  console::set_text_color(5);
  console::write_line("Choose An Ansi :");
  console::set_text_color(7);
  viewer.chosen_file = pick_file(viewer.ansi_filespec, 36, 2, 24, true);
  console::set_text_background(0);
  console::clear_window();
  if (viewer.chosen_file == "?") {
    console::write_line("No Files Match FileSpec");
    press_enter_prompt();
  } else if (!viewer.chosen_file.empty()) {
    show_ansi_file(viewer.chosen_file, PaceMode::jittered);
  }
}

void show_ansi_file(std::string_view name, PaceMode mode) {
  console::clear_window();
  ByteReader reader;
  const std::string path = cp437::name_to_utf8(name);
  reader.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader.fd < 0) {
    report_failure("Cannot open", name, errno);
    return;
  }
  // No key is looked at while the file is shown: what is typed meanwhile
  // waits for the prompt, behind any reply the file asked for.
  std::uint8_t b = 0;
  while (reader.next(b) && b != console::ascii::eof) {
    const int pause = pause_ms(mode, viewer.view_speed);
    if (pause > 0) console::delay_ms(pause);
    ansi::interpret_byte(b);
  }
  if (reader.error != 0) {
    report_failure("Cannot read", name, reader.error);
    return;
  }
  press_enter_prompt();
}

void press_enter_prompt() {
  console::goto_xy(1, 25);
  // set_text_color takes blink as +16, so the colour comes back blinking if
  // it blinked.
  const int attr = console::text_console.text_attr;
  const int foreground = (attr & 0x0F) + ((attr & 0x80) != 0 ? 16 : 0);
  console::set_text_color(5);
  console::write_text("Press");
  console::set_text_color(8);
  console::write_text(" [");
  console::set_text_color(15);
  console::write_text("Enter");
  console::set_text_color(8);
  console::write_text("] ");
  console::set_text_color(5);
  console::write_text(":");
  console::set_text_color(0);  // the typing is echoed in black
  console::read_line();
  console::set_text_color(foreground);
}

}  // namespace artview
