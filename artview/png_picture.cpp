#include "artview/png_picture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "console/program.h"

namespace artview {

int cell_pixel(const console::ScreenCell& cell, std::uint8_t bits, int px, const PictureRules& rules) {
  const int foreground = cell.attr & 0x0F;
  const int background = rules.ice_colours ? cell.attr >> 4 : (cell.attr >> 4) & 0x07;
  if (px == 8) {
    const bool line_drawing = cell.ch >= 0xC0 && cell.ch <= 0xDF;
    return line_drawing && (bits & 0x01) != 0 ? foreground : background;
  }
  return (bits >> (7 - px) & 1) != 0 ? foreground : background;
}

namespace {

// libpng reports errors by longjmp: nothing with a destructor lives in
// this function, and the caller turns a false into the failure.
bool write_rows(std::FILE* f, const std::vector<std::uint8_t>& packed, std::size_t row_bytes, int width,
                int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (std::size_t i = 0; i < vga_palette.size(); ++i) {
    colours[i] = png_color{vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  }
  png_set_PLTE(png, info, colours, 16);
  // Palette pictures compress best unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, packed.data() + static_cast<std::size_t>(y) * row_bytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png(const std::string& path, std::span<const console::ScreenCell> cells, const VgaFont& font,
               const PictureRules& rules) {
  const int cell_width = rules.nine_pixel_cells ? 9 : 8;
  const int width = console::screen_width * cell_width;
  const int rows = static_cast<int>(cells.size() / console::screen_width);
  const std::size_t row_bytes = static_cast<std::size_t>(width + 1) / 2;  // two pixels a byte
  // All the picture's pixels, packed: a 25-row screen is 128 000 bytes, the
  // longest picture kept by --whole some 20 MB.
  std::vector<std::uint8_t> packed(row_bytes * glyph_height * static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    for (int line = 0; line < glyph_height; ++line) {
      std::uint8_t* out = packed.data() + (static_cast<std::size_t>(row) * glyph_height + line) * row_bytes;
      int px_total = 0;
      for (int x = 0; x < console::screen_width; ++x) {
        const console::ScreenCell& c = cells[static_cast<std::size_t>(row * console::screen_width + x)];
        const std::uint8_t bits = font.glyphs[c.ch][static_cast<std::size_t>(line)];
        for (int px = 0; px < cell_width; ++px, ++px_total) {
          const auto index = static_cast<std::uint8_t>(cell_pixel(c, bits, px, rules));
          std::uint8_t& byte = out[px_total / 2];
          byte = (px_total % 2 == 0) ? static_cast<std::uint8_t>(index << 4) : static_cast<std::uint8_t>(byte | index);
        }
      }
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) console::fail_io("create", path, errno, true);
  errno = 0;
  const bool written = write_rows(f, packed, row_bytes, width, rows * glyph_height);
  const int write_errno = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    console::fail_io("write", path, write_errno, true);
  }
}

}  // namespace artview
