// Pictures wider than the screen and colours beyond the 16 of the
// attribute: the cells of a whole piece (any width up to max_canvas_width,
// any number of rows), and the true-colour layer that a piece which names
// exact colours carries beside its cells.
//
// The 16-colour attribute of a cell is always what the interpreter or a
// loader computed; a true colour, where a cell has one, is shown instead of
// the attribute's foreground or background by whoever can show it (24-bit
// terminals, PNG) and is brought to the nearest palette colour by the rest.
// A piece without true colours has no layer at all, and costs nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/console.h"

namespace console {

inline constexpr int max_canvas_width = max_screen_columns;
inline constexpr CellColours no_cell_colours{};

// The 16 colours of the attribute as 0xRRGGBB, in attribute order.
using Palette = std::array<std::uint32_t, 16>;
inline constexpr Palette vga_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The palette entry nearest to an RGB colour (squared distance, weighted
// as the eye weighs red, green and blue); the lowest index on a tie.
int nearest_palette_index(std::uint32_t rgb, const Palette& palette = vga_colours);

// A whole piece: `width` cells a row, rows top to bottom. Loaders fill one;
// --render and the recorders read one. The true-colour layer is empty
// until a cell gets a true colour, then holds one entry a cell. A piece may
// bring its own 16 colours and its own font (`font_height` bytes a glyph,
// 256 glyphs, 8 pixels wide), else the VGA ones are meant.
struct Canvas {
  int width = screen_width;
  std::vector<ScreenCell> cells;
  std::vector<CellColours> colours;
  std::optional<Palette> palette;
  bool ice_colours = false;
  int font_height = 0;             // 0: the VGA font
  std::vector<std::uint8_t> font;  // 256 * font_height bytes when font_height > 0
};

// A canvas of `rows` blank rows (space on light grey, no true colours),
// width clamped to 1..max_canvas_width.
Canvas make_canvas(int width, int rows);

int canvas_rows(const Canvas& canvas);
// Adds blank rows at the bottom until the canvas has `rows` of them.
void grow_canvas(Canvas& canvas, int rows);

// 0-based column x and row y, inside the canvas.
inline ScreenCell& canvas_cell(Canvas& c, int x, int y) {
  return c
      .cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
}
inline const ScreenCell& canvas_cell(const Canvas& c, int x, int y) {
  return c
      .cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
}
// The true colours of a cell; none when the canvas has no layer.
CellColours canvas_colours(const Canvas& c, int x, int y);
// Gives a cell true colours, making the layer on first use.
void set_canvas_colours(Canvas& c, int x, int y, CellColours colours);
// One row's cells (width of them) and its true colours (empty without a layer).
std::span<const ScreenCell> canvas_row(const Canvas& c, int y);
std::span<const CellColours> canvas_row_colours(const Canvas& c, int y);
// Appends a row of width cells (and its true colours, or none) at the bottom.
void append_canvas_row(Canvas& c, std::span<const ScreenCell> cells,
                       std::span<const CellColours> colours = {});

// The console screen as a canvas row by row: the rows of the screen
// (screen_columns() wide) with their true colours, for callers that keep a
// picture whole.
void append_screen_rows(Canvas& c, const TextConsole& con, int first_row, int last_row);

}  // namespace console
