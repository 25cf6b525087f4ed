#include "joinform/screens.h"

#include <algorithm>
#include <functional>

namespace joinform {

namespace {

constexpr std::size_t screen_cells_count = console::screen_size;
constexpr std::size_t row_cells = console::screen_width;

// Where the decoder stands, as cell indexes into screen_cells. Cells that
// would land at or past its end are dropped; the positions stop at the end,
// so no image can make them overflow, and a row advance still goes on from
// the row start.
struct DecodeState {
  std::uint8_t attr = 0;
  std::size_t position = 0;
  std::size_t row_start = 0;
};

void put_cells(DecodeState& s, std::uint8_t ch, std::size_t count) {
  auto& cells = console::text_console.screen_cells;
  for (std::size_t i = 0; i < count && s.position < screen_cells_count; ++i) {
    cells[s.position++] = console::ScreenCell{ch, s.attr};
  }
}

}  // namespace

void decode_crunched_screen(std::span<const std::uint8_t> image, std::size_t length,
                            console::ScreenCell* destination) {
  const console::ScreenCell* first = console::text_console.screen_cells.data();
  const console::ScreenCell* end = first + screen_cells_count;
  const std::less<const console::ScreenCell*> before;
  if (destination == nullptr || before(destination, first) || !before(destination, end)) return;

  const std::span<const std::uint8_t> bytes = image.first(std::min(length, image.size()));
  DecodeState s;
  s.position = s.row_start = static_cast<std::size_t>(destination - first);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b <= crunch::last_foreground) {
      s.attr = static_cast<std::uint8_t>((s.attr & 0xF0) | b);
    } else if (b <= crunch::last_background) {
      s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((b - crunch::first_background) << 4));
    } else if (b == crunch::row_advance) {
      // Always the row below where this row began, wherever writing got to.
      s.row_start = std::min(s.row_start + row_cells, screen_cells_count);
      s.position = s.row_start;
    } else if (b == crunch::blank_run) {
      if (i + 1 >= bytes.size()) break;
      put_cells(s, console::ascii::space, std::size_t{bytes[++i]} + 1);
    } else if (b == crunch::char_run) {
      if (i + 2 >= bytes.size()) break;
      const std::size_t count = std::size_t{bytes[i + 1]} + 1;
      put_cells(s, bytes[i + 2], count);
      i += 2;
    } else if (b == crunch::blink_toggle) {
      s.attr ^= 0x80;
    } else if (b >= crunch::first_char) {
      put_cells(s, b, 1);
    }
    // 28-31 mean nothing.
  }
}

void show_screen(const CrunchedScreen& image) {
  console::set_text_background(0);
  console::clear_window();
  decode_crunched_screen(image.bytes, image.bytes.size(), console::text_console.screen_cells.data());
}

void draw_personal_screen() { show_screen(personal_screen); }
void draw_skill_screen() { show_screen(skill_screen); }
void draw_menu_screen() { show_screen(menu_screen); }

}  // namespace joinform
