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
  const console::Canvas* canvas = nullptr;
  const VgaFont* font = nullptr;
  PictureRules rules;
  int cell_width = 8;
  console::Palette palette = console::vga_colours;
};

// The source scanline of picture row y: with the CRT's aspect every 20
// scanlines become 27 (1.35 times as tall), each repeated by a fixed
// pattern (floor(y * 20 / 27)), so a picture keeps its sharp palette
// colours.
int source_line(int y, bool crt) { return crt ? y * crt_aspect_den / crt_aspect_num : y; }

// Pixel row y (source scanline) of the picture into out, two pixels a byte.
void draw_palette_scanline(const Scanlines& s, int y, std::uint8_t* out) {
  const int row = y / glyph_height;
  const auto line = static_cast<std::size_t>(y % glyph_height);
  int at = 0;
  const auto cells = console::canvas_row(*s.canvas, row);
  for (const console::ScreenCell& c : cells) {
    const std::uint8_t bits = s.font->glyphs[c.ch][line];
    for (int px = 0; px < s.cell_width; ++px, ++at) {
      const auto index = static_cast<std::uint8_t>(cell_pixel(c, bits, px, s.rules));
      std::uint8_t& byte = out[at / 2];
      byte = at % 2 == 0 ? static_cast<std::uint8_t>(index << 4) : static_cast<std::uint8_t>(byte | index);
    }
  }
}

// The same in 24-bit RGB, the true colours over the palette's.
void draw_rgb_scanline(const Scanlines& s, int y, std::uint8_t* out) {
  const int row = y / glyph_height;
  const auto line = static_cast<std::size_t>(y % glyph_height);
  const auto cells = console::canvas_row(*s.canvas, row);
  const auto colours = console::canvas_row_colours(*s.canvas, row);
  std::uint8_t* p = out;
  for (std::size_t x = 0; x < cells.size(); ++x) {
    const console::ScreenCell& c = cells[x];
    const console::CellColours k = colours.empty() ? console::CellColours{} : colours[x];
    const std::uint8_t bits = s.font->glyphs[c.ch][line];
    for (int px = 0; px < s.cell_width; ++px) {
      const int index = cell_pixel(c, bits, px, s.rules);
      // The glyph's own pixels (the ninth column of a line-drawing
      // character repeats the eighth) take the foreground.
      const bool lit = px < 8 ? (bits >> (7 - px) & 1) != 0 : c.ch >= 0xC0 && c.ch <= 0xDF && (bits & 1) != 0;
      const console::TrueColour exact = lit ? k.fg : k.bg;
      const std::uint32_t rgb = console::is_true_colour(exact) ? console::rgb_of(exact)
                                                               : s.palette[static_cast<std::size_t>(index)];
      *p++ = static_cast<std::uint8_t>(rgb >> 16);
      *p++ = static_cast<std::uint8_t>(rgb >> 8);
      *p++ = static_cast<std::uint8_t>(rgb);
    }
  }
}

// libpng reports errors by longjmp: nothing with a destructor lives in
// this function, and the caller turns a false into the failure.
bool write_rows(std::FILE* f, const Scanlines& s, std::uint8_t* row, int width, int height, bool rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rgb ? 8 : 4,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!rgb) {
    png_color colours[16];
    for (std::size_t i = 0; i < s.palette.size(); ++i) {
      colours[i] = png_color{static_cast<png_byte>(s.palette[i] >> 16),
                             static_cast<png_byte>(s.palette[i] >> 8), static_cast<png_byte>(s.palette[i])};
    }
    png_set_PLTE(png, info, colours, 16);
    // Palette pictures compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  int drawn = -1;
  for (int y = 0; y < height; ++y) {
    const int line = source_line(y, s.rules.crt_aspect);
    if (line != drawn) {
      rgb ? draw_rgb_scanline(s, line, row) : draw_palette_scanline(s, line, row);
      drawn = line;
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PictureSize picture_size(const console::Canvas& canvas, const PictureRules& rules) {
  const int cell_width = rules.nine_pixel_cells ? 9 : 8;
  const int lines = console::canvas_rows(canvas) * glyph_height;
  const int height =
      rules.crt_aspect ? (lines * crt_aspect_num + crt_aspect_den - 1) / crt_aspect_den : lines;
  return PictureSize{canvas.width * cell_width, height};
}

void write_png(const std::string& path, const console::Canvas& canvas, const VgaFont& font,
               const PictureRules& rules) {
  Scanlines s{&canvas, &font, rules, rules.nine_pixel_cells ? 9 : 8,
              canvas.palette.value_or(console::vga_colours)};
  const PictureSize size = picture_size(canvas, rules);
  const bool rgb = !canvas.colours.empty();
  std::vector<std::uint8_t> row(rgb ? static_cast<std::size_t>(size.width) * 3
                                    : static_cast<std::size_t>(size.width + 1) / 2);
  std::FILE* f = console::create_plain_stream(path);
  errno = 0;
  const bool written = write_rows(f, s, row.data(), size.width, size.height, rgb);
  const int write_errno = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    console::fail_io("write", path, write_errno, true);
  }
}

void write_png(const std::string& path, std::span<const console::ScreenCell> cells, const VgaFont& font,
               const PictureRules& rules) {
  console::Canvas canvas = console::make_canvas(console::screen_width, 0);
  canvas.cells.assign(cells.begin(), cells.end());
  write_png(path, canvas, font, rules);
}

}  // namespace artview
