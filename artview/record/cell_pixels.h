// A frame's cells as pixels in the VGA font: one palette index (0 to 15) a
// pixel, 8 or 9 pixels a cell across and 16 down.
#pragma once

#include <cstdint>
#include <span>

#include "artview/vga_font.h"
#include "console/screen_diff.h"

namespace artview {

struct CellRect {  // 0-based cells, right and bottom exclusive
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

struct PixelLayout {
  const VgaFont* font = nullptr;
  int cell_width = 8;  // 9: the VGA's ninth column
  int width() const { return console::screen_width * cell_width; }
  int height() const { return console::screen_height * glyph_height; }
};

// The cells where two frames differ, as the smallest rectangle holding
// them all.
CellRect changed_cells(const console::Frame& a, const console::Frame& b);

// Draws the rectangle's cells of a frame (colours resolved: foreground in
// bits 0-3, background in 4-7) into pixels, stride bytes a row, with the
// rectangle's top left cell at out[0].
void draw_cells(const console::Frame& frame, const CellRect& rect, const PixelLayout& layout,
                std::uint8_t* out, std::size_t stride);

}  // namespace artview
