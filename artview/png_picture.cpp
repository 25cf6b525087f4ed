#include "artview/png_picture.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "console/program.h"
#include "console/safe_file.h"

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

struct Scanlines {
  std::span<const console::ScreenCell> cells;
  const VgaFont* font = nullptr;
  PictureRules rules;
  int cell_width = 8;
};

// Pixel row y of the picture into out, two pixels a byte.
void draw_scanline(const Scanlines& s, int y, std::uint8_t* out) {
  const auto row = static_cast<std::size_t>(y / glyph_height);
  const auto line = static_cast<std::size_t>(y % glyph_height);
  int at = 0;
  for (std::size_t x = 0; x < console::screen_width; ++x) {
    const console::ScreenCell& c = s.cells[row * console::screen_width + x];
    const std::uint8_t bits = s.font->glyphs[c.ch][line];
    for (int px = 0; px < s.cell_width; ++px, ++at) {
      const auto index = static_cast<std::uint8_t>(cell_pixel(c, bits, px, s.rules));
      std::uint8_t& byte = out[at / 2];
      byte = at % 2 == 0 ? static_cast<std::uint8_t>(index << 4) : static_cast<std::uint8_t>(byte | index);
    }
  }
}

// libpng reports errors by longjmp: nothing with a destructor lives in
// this function, and the caller turns a false into the failure.
bool write_rows(std::FILE* f, const Scanlines& s, std::uint8_t* row, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (std::size_t i = 0; i < vga_palette.size(); ++i) {
    colours[i] = png_color{vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  }
  png_set_PLTE(png, info, colours, 16);
  // Palette pictures compress best unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    draw_scanline(s, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png(const std::string& path, std::span<const console::ScreenCell> cells, const VgaFont& font,
               const PictureRules& rules) {
  const Scanlines s{cells, &font, rules, rules.nine_pixel_cells ? 9 : 8};
  const int width = console::screen_width * s.cell_width;
  const int height = static_cast<int>(cells.size() / console::screen_width) * glyph_height;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width + 1) / 2);
  const console::PlainFile out = console::open_plain_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!out.ok()) console::fail_plain_file("create", path, out, true);
  std::FILE* f = ::fdopen(out.fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(out.fd);
    console::fail_io("create", path, err, true);
  }
  errno = 0;
  const bool written = write_rows(f, s, row.data(), width, height);
  const int write_errno = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    console::fail_io("write", path, write_errno, true);
  }
}

}  // namespace artview
