#include "artview/picture_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/program.h"
#include "console/safe_file.h"

namespace artview {

formats::SauceHints sauce_hints(const Sauce& s) {
  return formats::SauceHints{s.data_type, s.file_type, s.tinfo1, s.tinfo2, s.flags};
}

formats::Format picture_format(std::string_view name, const std::optional<Sauce>& sauce) {
  std::optional<formats::SauceHints> hints;
  if (sauce) hints = sauce_hints(*sauce);
  return formats::choose_format(name, hints);
}

bool read_picture_bytes(int fd, std::vector<std::uint8_t>& bytes, std::string& reason) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_picture_file_size) {
    reason = "larger than " + std::to_string(max_picture_file_size >> 20) + " MiB";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

formats::Loaded load_picture_bytes(std::span<const std::uint8_t> bytes, formats::Format format,
                                   const std::optional<Sauce>& sauce) {
  std::optional<formats::SauceHints> hints;
  if (sauce) hints = sauce_hints(*sauce);
  return formats::load_picture(format, formats::without_sauce(bytes), hints);
}

formats::Loaded load_picture_file(int fd, formats::Format format, const std::optional<Sauce>& sauce) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_picture_bytes(fd, bytes, reason)) return {std::nullopt, reason};
  return load_picture_bytes(bytes, format, sauce);
}

namespace {

Rgb rgb_of(formats::Rgb c) { return {c.r, c.g, c.b}; }

}  // namespace

namespace {

struct PictureRows {
  const formats::Picture* picture = nullptr;
  const VgaFont* vga = nullptr;
  PictureRules rules;
  int first_row = 0;
  int cell_width = 8;
  int line_height = 16;
  bool indexed = true;  // 16 palette entries, two pixels a byte; else RGB
};

// What one cell draws on one of its lines: its glyph row, and the colour
// of a set and of a clear pixel (palette indexes, or RGB).
struct CellLine {
  std::uint8_t bits = 0;
  bool ninth = false;  // the ninth column repeats the eighth
  int fg = 0, bg = 0;
  Rgb fg_rgb, bg_rgb;
};

CellLine cell_line(const PictureRows& s, std::size_t at, int line) {
  const formats::Picture& p = *s.picture;
  const formats::Cell cell = p.cells[at];
  CellLine out;
  int glyph = cell.glyph;
  out.fg = cell.attr & 0x0F;
  if (p.high_glyphs && p.font && p.font->glyph_count == 512) {
    if ((out.fg & 0x08) != 0) glyph += 256;
    out.fg &= 0x07;
  }
  out.bg = s.rules.ice_colours ? cell.attr >> 4 : (cell.attr >> 4) & 0x07;
  if (p.font) {
    out.bits = line < p.font->height ? p.font->glyph(glyph)[static_cast<std::size_t>(line)] : 0;
  } else if (line < glyph_height) {
    out.bits = s.vga->glyphs[static_cast<std::size_t>(glyph & 0xFF)][static_cast<std::size_t>(line)];
  }
  out.ninth = glyph >= 0xC0 && glyph <= 0xDF && (out.bits & 0x01) != 0;
  if (!p.true_colours.empty()) {
    out.fg_rgb = rgb_of(p.true_colours[at].fg);
    out.bg_rgb = rgb_of(p.true_colours[at].bg);
  }
  return out;
}

void draw_picture_scanline(const PictureRows& s, int y, std::uint8_t* out) {
  const int row = s.first_row + y / s.line_height;
  const int line = y % s.line_height;
  const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(s.picture->width);
  int at = 0;  // pixels written
  for (int column = 0; column < s.picture->width; ++column) {
    const CellLine c = cell_line(s, first + static_cast<std::size_t>(column), line);
    for (int px = 0; px < s.cell_width; ++px, ++at) {
      const bool on = px == 8 ? c.ninth : (c.bits >> (7 - px) & 1) != 0;
      if (s.indexed) {
        const auto index = static_cast<std::uint8_t>(on ? c.fg : c.bg);
        std::uint8_t& byte = out[at / 2];
        byte = at % 2 == 0 ? static_cast<std::uint8_t>(index << 4) : static_cast<std::uint8_t>(byte | index);
      } else {
        const Rgb& colour = on ? c.fg_rgb : c.bg_rgb;
        out[3 * at] = colour.r;
        out[3 * at + 1] = colour.g;
        out[3 * at + 2] = colour.b;
      }
    }
  }
}

// libpng reports errors by longjmp: nothing with a destructor lives here.
bool write_picture_rows(std::FILE* f, const PictureRows& s, std::uint8_t* row, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               s.indexed ? 4 : 8, s.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s.indexed) {
    png_color colours[16];
    for (std::size_t i = 0; i < 16; ++i) {
      const Rgb c = s.picture->palette ? rgb_of((*s.picture->palette)[i]) : vga_palette[i];
      colours[i] = png_color{c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, colours, 16);
    // Palette pictures compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    draw_picture_scanline(s, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_picture_png(const std::string& path, const formats::Picture& picture, int first_row, int rows,
                       const VgaFont& vga_font, const PictureRules& rules) {
  PictureRows s;
  s.picture = &picture;
  s.vga = &vga_font;
  s.rules = rules;
  s.first_row = first_row;
  s.cell_width = rules.nine_pixel_cells ? 9 : 8;
  s.line_height = picture.font ? picture.font->height : glyph_height;
  s.indexed = picture.true_colours.empty();
  const int width = picture.width * s.cell_width;
  const int height = rows * s.line_height;
  std::vector<std::uint8_t> row(s.indexed ? static_cast<std::size_t>(width + 1) / 2
                                          : static_cast<std::size_t>(width) * 3);
  std::FILE* f = console::create_plain_stream(path);
  errno = 0;
  const bool written = write_picture_rows(f, s, row.data(), width, height);
  const int write_errno = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    console::fail_io("write", path, write_errno, true);
  }
}

}  // namespace artview
