/*
 * Compares two frames cell by cell to find the area that changed, and paints such an area as RGB
 * pixels. Both read a cell's attribute together with its true colours, which take precedence over
 * the palette.
 */
#include "cell_pixels.h"

#include <algorithm>

#include "artview/png_picture.h"

namespace artview {

namespace {

std::uint32_t vga_rgb(int index) {
  const Rgb& c = vga_palette[static_cast<std::size_t>(index & 0x0F)];
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

std::uint32_t shown_rgb(console::TrueColour colour, int index) {
  return console::is_true_colour(colour) ? console::rgb_of(colour) : vga_rgb(index);
}

}  // namespace

CellRect changed_cells(const ShowFrame& a, const ShowFrame& b) {
  const int width = std::min(a.width, b.width);
  // Starts inside out, so the first difference sets all four edges and no difference leaves it
  // empty. Changes at (3,1) and (7,4) give left 3, top 1, right 8, bottom 5.
  CellRect r{width, console::screen_height, 0, 0};
  for (int y = 0; y < console::screen_height; ++y) {
    const auto row = static_cast<std::size_t>(y * width);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = row + static_cast<std::size_t>(x);
      if (a.cells[i] == b.cells[i] && frame_colours(a, i) == frame_colours(b, i)) continue;
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x + 1);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r.empty() ? CellRect{} : r;
}

void draw_cells(const ShowFrame& frame, const CellRect& rect, const PixelLayout& layout, std::uint32_t* out,
                std::size_t stride) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int line = 0; line < glyph_height; ++line) {
      std::uint32_t* row = out + static_cast<std::size_t>((y - rect.top) * glyph_height + line) * stride;
      for (int x = rect.left; x < rect.right; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * frame.width + x);
        const console::ScreenCell& c = frame.cells[i];
        const console::CellColours k = frame_colours(frame, i);
        const std::uint8_t bits = layout.font->glyphs[c.ch][static_cast<std::size_t>(line)];
        const std::uint32_t fg = shown_rgb(k.fg, c.attr & 0x0F);
        // All four high bits select the background, so bit 7 gives a bright colour here, not
        // blinking.
        const std::uint32_t bg = shown_rgb(k.bg, c.attr >> 4);
        std::uint32_t* px = row + (x - rect.left) * layout.cell_width;
        // The glyph's highest bit is its leftmost pixel.
        for (int b = 0; b < 8; ++b) px[b] = (bits >> (7 - b) & 1) != 0 ? fg : bg;
        // The ninth column: the eighth's again for the line-drawing glyphs.
        if (layout.cell_width == 9) px[8] = c.ch >= 0xC0 && c.ch <= 0xDF && (bits & 1) != 0 ? fg : bg;
      }
    }
  }
}

}  // namespace artview
