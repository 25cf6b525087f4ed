// Small pictures in the binary and text formats, written the way their
// drawing programs write them, for the format tests, the benchmarks and the
// render checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct CellPair {
  std::uint8_t glyph = ' ';
  std::uint8_t attr = 0x07;
};

inline void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32be(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put_text(Bytes& out, std::string_view s) {
  for (const char c : s) out.push_back(static_cast<std::uint8_t>(c));
}

// A picture that uses many glyphs and attributes, with runs of each kind
// (same glyph, same attribute, same cell) for the compressors to find.
inline std::vector<CellPair> pattern_cells(int width, int height) {
  std::vector<CellPair> cells;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int band = (c / 7 + r) % 4;
      std::uint8_t glyph = static_cast<std::uint8_t>(0xB0 + r % 3);
      std::uint8_t attr = static_cast<std::uint8_t>((r * 16 + c) & 0xFF);
      if (band == 1) attr = static_cast<std::uint8_t>(0x1E + r);
      if (band == 2) glyph = static_cast<std::uint8_t>('A' + (c + r) % 26), attr = 0x4F;
      if (band == 3) glyph = 0xDB, attr = 0x0C;
      cells.push_back({glyph, attr});
    }
  }
  return cells;
}

// A palette of 6-bit values, each entry different.
inline Bytes dac_palette(int entries, int seed = 0) {
  Bytes out;
  for (int i = 0; i < entries; ++i) {
    out.push_back(static_cast<std::uint8_t>((i * 4 + seed) & 0x3F));
    out.push_back(static_cast<std::uint8_t>((63 - i * 3 + seed) & 0x3F));
    out.push_back(static_cast<std::uint8_t>((i * 7 + 5 + seed) & 0x3F));
  }
  return out;
}

// A font of glyphs glyphs of height rows, each glyph's rows telling it
// apart from the others.
inline Bytes font_rows(int glyphs, int height) {
  Bytes out;
  for (int g = 0; g < glyphs; ++g) {
    for (int r = 0; r < height; ++r)
      out.push_back(static_cast<std::uint8_t>(((g * 37 + r * 11) ^ (g >> 8) * 0x5A) & 0xFF));
  }
  return out;
}

// XBin runs: 0 none, 1 glyph repeated, 2 attribute repeated, 3 both.
inline void xbin_compress(Bytes& out, const std::vector<CellPair>& cells, int kind) {
  std::size_t i = 0;
  while (i < cells.size()) {
    std::size_t n = 1;
    while (n < 64 && i + n < cells.size()) {
      const CellPair& a = cells[i];
      const CellPair& b = cells[i + n];
      const bool fits = kind == 0 || (kind == 1 && a.glyph == b.glyph) || (kind == 2 && a.attr == b.attr) ||
                        (kind == 3 && a.glyph == b.glyph && a.attr == b.attr);
      if (!fits) break;
      ++n;
    }
    out.push_back(static_cast<std::uint8_t>(static_cast<std::size_t>(kind) << 6 | (n - 1)));
    for (std::size_t k = 0; k < n; ++k) {
      const CellPair& c = cells[i + k];
      if (kind == 0) out.push_back(c.glyph), out.push_back(c.attr);
      if (kind == 1) {
        if (k == 0) out.push_back(c.glyph);
        out.push_back(c.attr);
      }
      if (kind == 2) {
        if (k == 0) out.push_back(c.attr);
        out.push_back(c.glyph);
      }
      if (kind == 3 && k == 0) out.push_back(c.glyph), out.push_back(c.attr);
    }
    i += n;
  }
}

struct XBinFields {
  unsigned width = 40, height = 6;
  unsigned font_height = 16;
  bool palette = false, font = false, ice = false, glyphs512 = false;
  int compression = -1;  // -1: none; 0 to 3: every run of that kind
};

inline Bytes xbin(const XBinFields& f, const std::vector<CellPair>& cells) {
  Bytes out;
  put_text(out, "XBIN\x1A");
  put16(out, f.width);
  put16(out, f.height);
  out.push_back(static_cast<std::uint8_t>(f.font_height));
  out.push_back(static_cast<std::uint8_t>((f.palette ? 1 : 0) | (f.font ? 2 : 0) |
                                          (f.compression >= 0 ? 4 : 0) | (f.ice ? 8 : 0) |
                                          (f.glyphs512 ? 16 : 0)));
  if (f.palette) {
    const Bytes p = dac_palette(16);
    out.insert(out.end(), p.begin(), p.end());
  }
  if (f.font) {
    const Bytes font = font_rows(f.glyphs512 ? 512 : 256, static_cast<int>(f.font_height));
    out.insert(out.end(), font.begin(), font.end());
  }
  if (f.compression < 0) {
    for (const auto& c : cells) out.push_back(c.glyph), out.push_back(c.attr);
  } else {
    xbin_compress(out, cells, f.compression);
  }
  return out;
}

inline Bytes bin_pairs(const std::vector<CellPair>& cells) {
  Bytes out;
  for (const auto& c : cells) out.push_back(c.glyph), out.push_back(c.attr);
  return out;
}

// ArtWorx: version 1, the 64-colour EGA palette, an 8 x 16 font, 80-column
// pairs.
inline Bytes artworx(const std::vector<CellPair>& cells) {
  Bytes out{1};
  const Bytes p = dac_palette(64);
  out.insert(out.end(), p.begin(), p.end());
  const Bytes font = font_rows(256, 16);
  out.insert(out.end(), font.begin(), font.end());
  const Bytes pairs = bin_pairs(cells);
  out.insert(out.end(), pairs.begin(), pairs.end());
  return out;
}

// iCE Draw: the header with its rectangle, runs of equal cells as the
// word 1, a count and the cell, then the font and the palette.
inline Bytes icedraw(unsigned width, const std::vector<CellPair>& cells, bool runs = true) {
  Bytes out{0x04, '1', '.', '4'};
  const auto rows = static_cast<unsigned>((cells.size() + width - 1) / width);
  put16(out, 0);
  put16(out, 0);
  put16(out, width - 1);
  put16(out, rows - 1);
  std::size_t i = 0;
  while (i < cells.size()) {
    std::size_t n = 1;
    while (runs && i + n < cells.size() && cells[i + n].glyph == cells[i].glyph &&
           cells[i + n].attr == cells[i].attr)
      ++n;
    if (n >= 3) {
      put16(out, 1);
      put16(out, static_cast<unsigned>(n));
      out.push_back(cells[i].glyph);
      out.push_back(cells[i].attr);
    } else {
      n = 1;
      out.push_back(cells[i].glyph);
      out.push_back(cells[i].attr);
    }
    i += n;
  }
  const Bytes font = font_rows(256, 16);
  out.insert(out.end(), font.begin(), font.end());
  const Bytes p = dac_palette(16, 9);
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes tundra_header() {
  Bytes out{24};
  put_text(out, "TUNDRA24");
  return out;
}
inline void tundra_position(Bytes& out, std::uint32_t row, std::uint32_t column) {
  out.push_back(1);
  put32be(out, row);
  put32be(out, column);
}
// A glyph with a new foreground, background or both (0xRRGGBB).
inline void tundra_glyph(Bytes& out, std::uint8_t glyph, int fg, int bg) {
  const std::uint8_t op = static_cast<std::uint8_t>((fg >= 0 ? 2 : 0) | (bg >= 0 ? 4 : 0));
  out.push_back(op);
  out.push_back(glyph);
  if (fg >= 0) put32be(out, static_cast<std::uint32_t>(fg));
  if (bg >= 0) put32be(out, static_cast<std::uint32_t>(bg));
}

// A SAUCE record (no comments) after the data and its end-of-file mark.
inline Bytes with_sauce(Bytes data, std::uint8_t data_type, std::uint8_t file_type, unsigned tinfo1 = 0,
                        unsigned tinfo2 = 0, std::uint8_t flags = 0) {
  data.push_back(0x1A);
  Bytes record(128, ' ');
  std::copy_n("SAUCE00", 7, record.begin());
  record[94] = data_type;
  record[95] = file_type;
  record[96] = static_cast<std::uint8_t>(tinfo1), record[97] = static_cast<std::uint8_t>(tinfo1 >> 8);
  record[98] = static_cast<std::uint8_t>(tinfo2), record[99] = static_cast<std::uint8_t>(tinfo2 >> 8);
  for (int i = 90; i < 94; ++i) record[static_cast<std::size_t>(i)] = 0;
  for (int i = 100; i < 105; ++i) record[static_cast<std::size_t>(i)] = 0;
  record[105] = flags;
  data.insert(data.end(), record.begin(), record.end());
  return data;
}

}  // namespace fixtures
