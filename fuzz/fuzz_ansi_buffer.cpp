// interpret_buffer against interpret_byte on any byte stream: the first
// input byte picks a window and where the buffers are cut, the rest goes
// through both entries, and the screens, cursors, attributes and
// interpreter states must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

struct Snapshot {
  console::TextConsole console;
  ansi::AnsiInterpreter interpreter;
};

constexpr console::WindowRect windows[] = {
    {1, 1, 80, 25}, {1, 1, 80, 24}, {1, 6, 80, 25},  {10, 3, 50, 20},
    {1, 1, 1, 1},   {5, 5, 40, 5},  {41, 1, 80, 25}, {80, 25, 80, 25},
};

void start(const console::WindowRect& w, console::HeadlessBackend& headless) {
  console::start_console(headless);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;
  console::set_window(w.left, w.top, w.right, w.bottom);
}

bool same(const Snapshot& a) {
  const console::TextConsole& c = console::text_console;
  const ansi::AnsiInterpreter& in = ansi::interpreter;
  return a.console.screen_cells == c.screen_cells && a.console.text_attr == c.text_attr &&
         a.console.window_rect == c.window_rect && a.console.cursor_x == c.cursor_x &&
         a.console.cursor_y == c.cursor_y && a.console.text_mode == c.text_mode &&
         a.interpreter.state == in.state && a.interpreter.params == in.params &&
         a.interpreter.param_count == in.param_count && a.interpreter.text() == in.text() &&
         a.interpreter.quote_char == in.quote_char && a.interpreter.reverse_video == in.reverse_video &&
         a.interpreter.saved_x == in.saved_x && a.interpreter.saved_y == in.saved_y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const console::WindowRect& w = windows[choice % std::size(windows)];
  const std::size_t piece = 1 + choice / std::size(windows) * 7;

  console::HeadlessBackend by_byte;
  start(w, by_byte);
  for (std::uint8_t b : bytes) ansi::interpret_byte(b);
  Snapshot want{console::text_console, ansi::interpreter};
  want.console.backend = nullptr;

  console::HeadlessBackend by_buffer;
  start(w, by_buffer);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    ansi::interpret_buffer(bytes.subspan(at, std::min(piece, bytes.size() - at)));
  }
  if (!same(want) || by_byte.tones != by_buffer.tones) {
    std::fprintf(stderr, "interpret_buffer (pieces of %zu) differs from interpret_byte\n", piece);
    std::abort();
  }
  console::text_console.backend = nullptr;
  return 0;
}
