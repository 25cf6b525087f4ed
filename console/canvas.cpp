/*
 * Keeps a picture as one row-major run of cells that grows downwards at a fixed width, with a
 * layer of true colours beside it. The layer stays empty until a cell needs a colour other than
 * the default; from then on it has one entry a cell, and the functions that add rows lengthen both
 * together. Screen rows are copied in through append_screen_rows, which hands each one to
 * append_canvas_row.
 */
#include "console/canvas.h"

#include <algorithm>
#include <limits>

namespace console {

int nearest_palette_index(std::uint32_t rgb, const Palette& palette) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = r - static_cast<int>((palette[i] >> 16) & 0xFF);
    const int dg = g - static_cast<int>((palette[i] >> 8) & 0xFF);
    const int db = b - static_cast<int>(palette[i] & 0xFF);
    // Squared differences weighted 3, 4 and 2 for red, green and blue: a grey 0x101010 is 9 * 256
    // = 2304 from black.
    const long distance = 3L * dr * dr + 4L * dg * dg + 2L * db * db;
    // Strictly less, so of equally near entries the lowest index wins.
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

Canvas make_canvas(int width, int rows) {
  Canvas c;
  // At least one column, so a canvas made here has a width that row counts can be divided by.
  c.width = std::clamp(width, 1, max_canvas_width);
  grow_canvas(c, rows);
  return c;
}

int canvas_rows(const Canvas& canvas) {
  return canvas.width > 0 ? static_cast<int>(canvas.cells.size() / static_cast<std::size_t>(canvas.width))
                          : 0;
}

void grow_canvas(Canvas& canvas, int rows) {
  if (rows <= canvas_rows(canvas)) return;
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(canvas.width);
  // The width does not change, so existing cells keep their places and only blank rows are added
  // at the end.
  canvas.cells.resize(cells, ScreenCell{});
  if (!canvas.colours.empty()) canvas.colours.resize(cells, CellColours{});
}

CellColours canvas_colours(const Canvas& c, int x, int y) {
  if (c.colours.empty()) return {};
  return c
      .colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
}

void set_canvas_colours(Canvas& c, int x, int y, CellColours colours) {
  if (c.colours.empty()) {
    // Setting the default on a canvas without a layer changes nothing, so no layer is made for it.
    if (colours == CellColours{}) return;
    c.colours.assign(c.cells.size(), CellColours{});
  }
  c.colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)] =
      colours;
}

std::span<const ScreenCell> canvas_row(const Canvas& c, int y) {
  return std::span<const ScreenCell>(c.cells).subspan(
      static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width), static_cast<std::size_t>(c.width));
}

std::span<const CellColours> canvas_row_colours(const Canvas& c, int y) {
  if (c.colours.empty()) return {};
  return std::span<const CellColours>(c.colours).subspan(
      static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width), static_cast<std::size_t>(c.width));
}

// A short row is filled up with default cells and a long one cut at the canvas width. The spans
// must not point into this canvas, since the resize may move its storage.
void append_canvas_row(Canvas& c, std::span<const ScreenCell> cells, std::span<const CellColours> colours) {
  const auto width = static_cast<std::size_t>(c.width);
  const std::size_t start = c.cells.size();
  c.cells.resize(start + width, ScreenCell{});
  std::copy_n(cells.begin(), std::min(cells.size(), width),
              c.cells.begin() + static_cast<std::ptrdiff_t>(start));
  const bool any =
      std::any_of(colours.begin(), colours.end(), [](CellColours k) { return k != CellColours{}; });
  if (c.colours.empty() && !any) return;
  // Gives the earlier rows default colours when the layer starts here: at width 80 after three
  // rows it grows to 240 entries, then to 320 for the new row. An existing layer already has this
  // size.
  c.colours.resize(start, CellColours{});
  c.colours.resize(start + width, CellColours{});
  std::copy_n(colours.begin(), std::min(colours.size(), width),
              c.colours.begin() + static_cast<std::ptrdiff_t>(start));
}

void append_screen_rows(Canvas& c, const TextConsole& con, int first_row, int last_row) {
  const ScreenCells& screen = con.screen_cells;
  const auto w = static_cast<std::size_t>(screen.width());
  // Rows count from 1 and both ends are included; rows outside the screen are skipped, and a
  // reversed range adds nothing.
  for (int y = std::max(first_row, 1); y <= std::min(last_row, screen_height); ++y) {
    const std::size_t at = static_cast<std::size_t>(y - 1) * w;
    const std::span<const ScreenCell> cells(screen.data() + at, w);
    std::span<const CellColours> colours;
    if (screen.has_colours()) colours = std::span<const CellColours>(screen.colours() + at, w);
    append_canvas_row(c, cells, colours);
  }
}

}  // namespace console
