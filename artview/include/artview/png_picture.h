// The PNG pictures of --render: rows of 80 cells drawn in the VGA font and
// the 16 VGA colours, as a 16-colour palette image.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "artview/vga_font.h"
#include "console/canvas.h"
#include "console/console.h"

namespace artview {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the VGA text modes, in attribute order (brown is not
// dark yellow: its green is halved).
// clang-format off
inline constexpr std::array<Rgb, 16> vga_palette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

struct PictureRules {
  // Bit 7 of an attribute: a bright background (iCE colours), or blink,
  // drawn in its visible phase (the foreground shown).
  bool ice_colours = false;
  // 9-pixel cells: the line-drawing characters 0xC0 to 0xDF repeat their
  // eighth column, the others get a blank ninth, as the VGA draws them.
  bool nine_pixel_cells = false;
  // Rows 1.35 times as tall, as a 4:3 monitor showed the 640 x 400 mode.
  bool crt_aspect = false;
};

// The CRT's stretch: 27 picture rows for every 20 scanlines.
inline constexpr int crt_aspect_num = 27;
inline constexpr int crt_aspect_den = 20;

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
PictureSize picture_size(const console::Canvas& canvas, const PictureRules& rules);

// The palette index of pixel column px (0 to 7, or 8 for the ninth) of
// glyph row `bits` in a cell.
int cell_pixel(const console::ScreenCell& cell, std::uint8_t bits, int px, const PictureRules& rules);

// Writes a canvas to path as a PNG: a 16-colour palette image (the
// canvas's palette or the VGA one), or 24-bit RGB where the canvas has true
// colours. Ends the program through console::fail_io when the file cannot
// be written.
void write_png(const std::string& path, const console::Canvas& canvas, const VgaFont& font,
               const PictureRules& rules);
// Writes the cells (80 a row, row after row) to path as a PNG. Ends the
// program through console::fail_io when the file cannot be written.
void write_png(const std::string& path, std::span<const console::ScreenCell> cells, const VgaFont& font,
               const PictureRules& rules);

}  // namespace artview
