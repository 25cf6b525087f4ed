#include "cell_pixels.h"

#include <algorithm>

#include "artview/png_picture.h"

namespace artview {

CellRect changed_cells(const console::Frame& a, const console::Frame& b) {
  CellRect r{console::screen_width, console::screen_height, 0, 0};
  for (int y = 0; y < console::screen_height; ++y) {
    const auto row = static_cast<std::size_t>(y * console::screen_width);
    for (int x = 0; x < console::screen_width; ++x) {
      if (a[row + static_cast<std::size_t>(x)] == b[row + static_cast<std::size_t>(x)]) continue;
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x + 1);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r.empty() ? CellRect{} : r;
}

void draw_cells(const console::Frame& frame, const CellRect& rect, const PixelLayout& layout,
                std::uint8_t* out, std::size_t stride) {
  // The frame's colours are resolved: the background is all four bits.
  PictureRules rules;
  rules.ice_colours = true;
  rules.nine_pixel_cells = layout.cell_width == 9;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int line = 0; line < glyph_height; ++line) {
      std::uint8_t* row = out + static_cast<std::size_t>((y - rect.top) * glyph_height + line) * stride;
      for (int x = rect.left; x < rect.right; ++x) {
        const console::ScreenCell& c = frame[static_cast<std::size_t>(y * console::screen_width + x)];
        const std::uint8_t bits = layout.font->glyphs[c.ch][static_cast<std::size_t>(line)];
        const int fg = c.attr & 0x0F;
        const int bg = c.attr >> 4;
        std::uint8_t* px = row + (x - rect.left) * layout.cell_width;
        for (int i = 0; i < 8; ++i) px[i] = static_cast<std::uint8_t>((bits >> (7 - i) & 1) != 0 ? fg : bg);
        if (layout.cell_width == 9) px[8] = static_cast<std::uint8_t>(cell_pixel(c, bits, 8, rules));
      }
    }
  }
}

}  // namespace artview
