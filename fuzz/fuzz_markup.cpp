// The colour markup writer on arbitrary text in an arbitrary window: it
// never shows the escape byte, keeps the cursor inside the window, ends
// the program only for the end code and then with exit code 0, and writes
// a text without escape bytes exactly as write_text would.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "joinform/markup.h"

namespace {

// Whether the walk of the text meets the end code, as the writer pairs
// escape bytes with their code characters.
bool has_end_code(const std::string& text) {
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (static_cast<std::uint8_t>(text[p]) != joinform::markup_escape) continue;
    if (++p < text.size() && static_cast<std::uint8_t>(text[p]) == 0xFE) return true;
  }
  return false;
}

void set_window_from(const std::uint8_t* d) {
  const int x1 = 1 + d[0] % 80;
  const int y1 = 1 + d[1] % 25;
  console::set_window(x1, y1, x1 + d[2] % (81 - x1), y1 + d[3] % (26 - y1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static console::HeadlessBackend hb;
  const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

  console::start_console(hb);
  set_window_from(data);
  console::text_console.text_attr = data[4];
  bool ended = false;
  try {
    joinform::write_markup(text);
  } catch (const console::ProgramExit& e) {
    if (e.code != 0) std::abort();
    ended = true;
  }
  if (ended != has_end_code(text)) std::abort();
  const console::TextConsole& con = console::text_console;
  const auto& w = con.window_rect;
  if (con.cursor_x < 1 || con.cursor_y < 1 || con.cursor_x > w.right - w.left + 1 ||
      con.cursor_y > w.bottom - w.top + 1) {
    std::abort();
  }
  for (const auto& c : con.screen_cells) {
    if (c.ch == joinform::markup_escape) std::abort();
  }

  if (text.find(static_cast<char>(joinform::markup_escape)) == std::string::npos) {
    const console::TextConsole marked = con;
    console::start_console(hb);
    set_window_from(data);
    console::text_console.text_attr = data[4];
    console::write_text(text);
    if (!(console::text_console.screen_cells == marked.screen_cells) ||
        console::text_console.cursor_x != marked.cursor_x ||
        console::text_console.cursor_y != marked.cursor_y ||
        console::text_console.text_attr != marked.text_attr) {
      std::abort();
    }
  }
  return 0;
}
