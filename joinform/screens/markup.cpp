#include "joinform/markup.h"

#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"

namespace joinform {

using namespace cp437::literals;

namespace {

constexpr int blink = 16;  // added to a foreground colour after "Θ!"

// One code character; blink_offset lives for one call of write_markup.
void apply_code(std::uint8_t code, int& blink_offset) {
  if (code >= '0' && code <= '9') {
    console::set_text_color(blink_offset + (code - '0'));
  } else if (code >= 'A' && code <= 'F') {
    console::set_text_color(blink_offset + 10 + (code - 'A'));
  } else if (code >= 'a' && code <= 'h') {
    console::set_text_background(code - 'a');
  } else {
    switch (code) {
      case '!': blink_offset = blink; break;
      case 0xAD:  // "¡"
        blink_offset = 0;
        break;
      case '>': console::write_line(); break;
      case '<': console::write_char(console::ascii::bs); break;
      case '*': console::clear_window(); break;
      case 0xFE:  // "■"
        console::end_program(0);
      default: break;  // unknown codes are consumed and show nothing
    }
  }
}

}  // namespace

void write_markup(std::string text) {
  int blink_offset = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto b = static_cast<std::uint8_t>(text[p]);
    if (b != markup_escape) {
      console::write_char(b);
      continue;
    }
    // An escape byte at the very end has no code character and is dropped.
    if (++p == text.size()) break;
    apply_code(static_cast<std::uint8_t>(text[p]), blink_offset);
  }
}

void write_status_line(int column, std::string_view text) {
  console::goto_xy(45, 23);
  write_markup(std::string("Θ5─────────────────────────────────"_cp437));
  console::goto_xy(column, 23);
  write_markup(std::string(text));
}

}  // namespace joinform
