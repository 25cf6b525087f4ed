// A frame's cells as pixels in the VGA font: one 0xRRGGBB colour a pixel
// (the VGA palette, or a cell's true colour), 8 or 9 pixels a cell across
// and 16 down.
#pragma once

#include <cstdint>

#include "artview/vga_font.h"
#include "show_clock.h"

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
  int cell_width = 8;                   // 9: the VGA's ninth column
  int columns = console::screen_width;  // the canvas's width in cells
  int width() const { return columns * cell_width; }
  int height() const { return console::screen_height * glyph_height; }
};

// The cells where two frames of the same width differ (glyph, colour or
// true colour), as the smallest rectangle holding them all.
CellRect changed_cells(const ShowFrame& a, const ShowFrame& b);

// Draws the rectangle's cells of a frame into pixels, stride pixels a row,
// with the rectangle's top left cell at out[0].
void draw_cells(const ShowFrame& frame, const CellRect& rect, const PixelLayout& layout, std::uint32_t* out,
                std::size_t stride);

}  // namespace artview
