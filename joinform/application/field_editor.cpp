#include "joinform/application/field_editor.h"

#include <cstdint>

#include "console/console.h"
#include "joinform/application/key_wait.h"

namespace joinform {

std::string edit_field(std::string initial, int max_length) {
  using console::ascii::bs;
  std::string text = std::move(initial);
  console::show_cursor();
  console::set_text_color(15);
  console::write_text(text);
  for (;;) {
    wait_key_animated();
    const std::uint8_t k = console::read_key();
    if (k == console::key::enter) break;
    if (k == console::key::backspace) {
      if (!text.empty()) {
        console::write_char(bs);
        console::write_char(console::ascii::space);
        console::write_char(bs);
        text.pop_back();
      }
    } else if (k >= console::ascii::space && static_cast<int>(text.size()) < max_length) {
      console::write_char(k);
      text.push_back(static_cast<char>(k));
    }
  }
  console::hide_cursor();
  return text;
}

}  // namespace joinform
