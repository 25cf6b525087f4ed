// Any byte stream through the ANSI interpreter: the cursor stays inside the
// window, the window stays the whole screen, and no cell outside the screen
// is touched (the sanitizers watch the last).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

void check(bool ok, const char* what, std::size_t at) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken after byte %zu: %s\n", at, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::HeadlessBackend headless;
  console::start_console(headless);
  ansi::reset_interpreter();
  const console::TextConsole& con = console::text_console;
  for (std::size_t i = 0; i < size; ++i) {
    ansi::interpret_byte(data[i]);
    check(con.window_rect == console::WindowRect{}, "window is the whole screen", i);
    check(con.cursor_x >= 1 && con.cursor_x <= console::screen_width, "cursor column inside the window", i);
    check(con.cursor_y >= 1 && con.cursor_y <= console::screen_height, "cursor row inside the window", i);
    check(ansi::interpreter.param_count <= ansi::max_params, "parameter count at most ten", i);
    check(ansi::interpreter.sequence_length <= ansi::max_sequence_text, "sequence text at most 255 bytes", i);
    check(con.key_count >= 0 && con.key_count <= console::key_queue_size, "key queue within its size", i);
  }
  console::text_console.backend = nullptr;
  return 0;
}
