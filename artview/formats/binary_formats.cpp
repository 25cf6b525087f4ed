// The loaders of the binary formats: BIN, XBin, ArtWorx ADF, iCE Draw IDF
// and TundraDraw. Each checks a size before it reads what the size covers.
#include <algorithm>
#include <string_view>

#include "artview/formats/picture.h"

namespace artview::formats {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A refusal carries a reason and no picture, an accepted load a picture and an empty reason, so
// the picture is what tells the two apart.
Loaded refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

Loaded accept(Picture picture) { return {std::move(picture), {}}; }

// Low byte first; the caller must already know that at + 1 lies inside b, since nothing is checked
// here.
std::uint16_t le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// High byte first. Each byte is widened to 32 bits before its shift, because a byte of 128 or more
// moved up 24 places would not fit a signed int.
std::uint32_t be32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

bool starts_with(Bytes b, std::string_view id) {
  return b.size() >= id.size() && std::equal(id.begin(), id.end(), b.begin());
}

// A 6-bit VGA DAC value (0-63) as 8 bits, the top bits repeated below.
std::uint8_t dac8(std::uint8_t v) {
  v &= 0x3F;
  // The full value 63 becomes 252 | 3 = 255 and 0 stays 0, so the range is covered end to end; a
  // plain shift would stop at 252.
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

Rgb dac_rgb(Bytes b, std::size_t at) { return {dac8(b[at]), dac8(b[at + 1]), dac8(b[at + 2])}; }

Palette read_palette(Bytes b, std::size_t at) {
  Palette p;
  for (std::size_t i = 0; i < 16; ++i) p[i] = dac_rgb(b, at + 3 * i);
  return p;
}

// One byte holds one row of a glyph, so the font takes height * glyphs bytes: 16 * 256 = 4096. The
// rows are copied, and the caller must have checked that the range lies within b.
Font read_font(Bytes b, std::size_t at, int height, int glyphs) {
  Font f;
  f.height = height;
  f.glyph_count = glyphs;
  const auto size = static_cast<std::size_t>(height * glyphs);
  f.rows.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + size));
  return f;
}

// Returns the reason for refusing the width, or nothing when it is usable, so a set result means
// failure. The lower bound also keeps a zero out of the later divisions by the width.
std::optional<std::string> check_width(long width) {
  if (width <= 0) return "a width of 0 columns";
  if (width > max_columns)
    return "a width of " + std::to_string(width) + " columns (at most " + std::to_string(max_columns) + ")";
  return std::nullopt;
}

std::optional<std::string> check_height(long height) {
  if (height <= 0) return "a height of 0 rows";
  if (height > max_rows)
    return "a height of " + std::to_string(height) + " rows (at most " + std::to_string(max_rows) + ")";
  return std::nullopt;
}

// Character/attribute pairs, width cells a row; a last row cut short is
// filled with blanks. The caller has checked the width.
Loaded pairs_picture(Format format, Bytes pairs, int width) {
  // An odd last byte has no partner and is dropped.
  const std::size_t cells = pairs.size() / 2;
  if (cells == 0) return refuse("no picture data");
  // Rounded up: 161 cells at 80 columns give (161 + 79) / 80 = 3 rows, and the 79 cells left over
  // in the last row keep the default Cell.
  const std::size_t rows = (cells + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width);
  if (rows > static_cast<std::size_t>(max_rows)) {
    return refuse(std::to_string(rows) + " rows of " + std::to_string(width) + " columns (at most " +
                  std::to_string(max_rows) + ")");
  }
  Picture p;
  p.format = format;
  p.width = width;
  p.height = static_cast<int>(rows);
  p.cells.assign(rows * static_cast<std::size_t>(width), Cell{});
  for (std::size_t i = 0; i < cells; ++i) p.cells[i] = {pairs[2 * i], pairs[2 * i + 1]};
  return accept(std::move(p));
}

// The nearest of the 16 VGA colours, for a 24-bit colour's attribute.
std::uint8_t nearest_vga(Rgb c) {
  static constexpr std::array<Rgb, 16> vga{{{0, 0, 0},
                                            {0, 0, 170},
                                            {0, 170, 0},
                                            {0, 170, 170},
                                            {170, 0, 0},
                                            {170, 0, 170},
                                            {170, 85, 0},
                                            {170, 170, 170},
                                            {85, 85, 85},
                                            {85, 85, 255},
                                            {85, 255, 85},
                                            {85, 255, 255},
                                            {255, 85, 85},
                                            {255, 85, 255},
                                            {255, 255, 85},
                                            {255, 255, 255}}};
  std::uint8_t best = 0;
  long best_distance = -1;
  for (std::uint8_t i = 0; i < 16; ++i) {
    const long dr = c.r - vga[i].r, dg = c.g - vga[i].g, db = c.b - vga[i].b;
    const long d = dr * dr + dg * dg + db * db;
    // Squared distance over red, green and blue; the strict comparison leaves a tie with the lower
    // index. A grey of 100, 100, 100 is 675 from entry 8 and 14700 from entry 7, so it becomes 8.
    if (best_distance < 0 || d < best_distance) best_distance = d, best = i;
  }
  return best;
}

}  // namespace

Loaded load_bin(Bytes data, const std::optional<SauceHints>& sauce) {
  int width = 160;
  // For this data type the SAUCE file type holds half the width: 80 means 160 columns, and 0
  // yields a width that check_width refuses.
  if (sauce && sauce->data_type == 5) width = 2 * sauce->file_type;
  if (auto bad = check_width(width)) return refuse(*bad);
  auto loaded = pairs_picture(Format::bin, data, width);
  if (loaded.picture) loaded.picture->ice = sauce && (sauce->flags & 0x01) != 0;
  return loaded;
}

Loaded load_xbin(Bytes data) {
  constexpr std::size_t header = 11;
  if (data.size() < header) return refuse("shorter than an XBin header");
  if (!starts_with(data, "XBIN\x1A")) return refuse("no XBin header");
  const int width = le16(data, 5);
  const int height = le16(data, 7);
  const int font_height = data[9];
  const std::uint8_t flags = data[10];
  if (auto bad = check_width(width)) return refuse(*bad);
  if (auto bad = check_height(height)) return refuse(*bad);
  const bool has_palette = (flags & 0x01) != 0;
  const bool has_font = (flags & 0x02) != 0;
  const bool compressed = (flags & 0x04) != 0;
  const bool ice = (flags & 0x08) != 0;
  const bool glyphs512 = (flags & 0x10) != 0;
  Picture p;
  p.format = Format::xbin;
  p.width = width;
  p.height = height;
  p.ice = ice;
  std::size_t at = header;
  if (has_palette) {
    // Here at cannot exceed data.size(), so the subtraction does not wrap; the same holds for the
    // font below, because at moves only past a block that was found to fit.
    if (data.size() - at < 48) return refuse("the palette runs past the end of the file");
    p.palette = read_palette(data, at);
    at += 48;
  }
  if (has_font) {
    if (font_height == 0) return refuse("a font height of 0");
    if (font_height > 32) return refuse("a font height of " + std::to_string(font_height) + " (at most 32)");
    const int glyphs = glyphs512 ? 512 : 256;
    const auto size = static_cast<std::size_t>(font_height * glyphs);
    if (data.size() - at < size) return refuse("the font runs past the end of the file");
    p.font = read_font(data, at, font_height, glyphs);
    // Set only along with a font from the file: the 512-glyph flag on its own changes nothing.
    p.high_glyphs = glyphs512;
    at += size;
  }
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const Bytes image = data.subspan(at);
  if (!compressed) {
    if (image.size() / 2 < cells) {
      return refuse("a height of " + std::to_string(height) + " rows beyond the data (" +
                    std::to_string(image.size() / 2 / static_cast<std::size_t>(width)) + " rows there)");
    }
    p.cells.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) p.cells[i] = {image[2 * i], image[2 * i + 1]};
    return accept(std::move(p));
  }
  // Runs of 1 to 64 cells: a count byte whose top two bits say what
  // repeats (nothing, the glyph, the attribute, both), then the bytes.
  p.cells.resize(cells);
  std::size_t cell = 0;
  std::size_t i = 0;
  while (cell < cells) {
    if (i >= image.size()) {
      return refuse("the compressed data ends at row " +
                    std::to_string(cell / static_cast<std::size_t>(width) + 1) + " of " +
                    std::to_string(height));
    }
    const std::uint8_t head = image[i++];
    const std::size_t count = (head & 0x3F) + 1u;
    const int kind = head >> 6;
    // A run may cross from one row into the next but not past the last cell, since the writes
    // below index p.cells without a check of their own.
    if (count > cells - cell) return refuse("a compressed run past the end of the picture");
    // The bytes after the count byte: kind 0 has a pair for each cell, kinds 1 and 2 one shared
    // byte and count others, kind 3 a single pair. A head of 0x42 is kind 1 with a count of 3, so
    // 4 bytes follow: the glyph, then three attributes.
    const std::size_t needs = kind == 0 ? 2 * count : kind == 3 ? 2 : 1 + count;
    if (image.size() - i < needs) return refuse("a compressed run past the end of the data");
    for (std::size_t k = 0; k < count; ++k) {
      Cell& c = p.cells[cell + k];
      switch (kind) {
        case 0: c = {image[i + 2 * k], image[i + 2 * k + 1]}; break;
        case 1: c = {image[i], image[i + 1 + k]}; break;
        case 2: c = {image[i + 1 + k], image[i]}; break;
        default: c = {image[i], image[i + 1]}; break;
      }
    }
    i += needs;
    cell += count;
  }
  return accept(std::move(p));
}

Loaded load_artworx(Bytes data) {
  // A version byte, the 64 colours of the EGA palette, a 256-glyph 8 x 16
  // font, then 80-column BIN data.
  constexpr std::size_t palette_at = 1, font_at = 1 + 192, data_at = 1 + 192 + 4096;
  if (data.size() < data_at) return refuse("shorter than an ArtWorx palette and font");
  // The EGA palette entries the 16 text colours show.
  static constexpr std::array<std::size_t, 16> ega{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  Palette palette;
  // Text colour 6 is entry 20, read from 1 + 3 * 20 = 61; colours 8 to 15 are entries 56 to 63.
  for (std::size_t i = 0; i < 16; ++i) palette[i] = dac_rgb(data, palette_at + 3 * ega[i]);
  auto loaded = pairs_picture(Format::artworx, data.subspan(data_at), 80);
  if (!loaded.picture) return loaded;
  loaded.picture->palette = palette;
  loaded.picture->font = read_font(data, font_at, 16, 256);
  loaded.picture->ice = true;
  return loaded;
}

Loaded load_icedraw(Bytes data) {
  // A 12-byte header (an id and the picture's rectangle), the run-length
  // data, then a 256-glyph 8 x 16 font and the 16-colour palette.
  constexpr std::size_t header = 12, tail = 4096 + 48;
  // Must come before the subspan for body, whose length is a subtraction that would wrap on a
  // shorter file.
  if (data.size() < header + tail) return refuse("shorter than an iCE Draw header, font and palette");
  if (data[0] != 0x04 || data[1] != '1' || data[2] != '.' || (data[3] != '4' && data[3] != '3')) {
    return refuse("no iCE Draw header");
  }
  const int x1 = le16(data, 4), x2 = le16(data, 8);
  if (x2 < x1) return refuse("a rectangle that ends before it starts");
  const int width = x2 - x1 + 1;
  if (auto bad = check_width(width)) return refuse(*bad);
  const Bytes body = data.subspan(header, data.size() - header - tail);
  // The most cells the picture may hold. Six bytes of run can ask for 65535 cells, so this is
  // compared before cells are added, not after.
  const std::size_t most = static_cast<std::size_t>(width) * static_cast<std::size_t>(max_rows);
  std::vector<Cell> cells;
  std::size_t i = 0;
  while (i + 1 < body.size()) {
    // The pair of glyph 1 and attribute 0 marks a run, so a cell with those values can only be
    // stored as a run itself: 1 0 1 0 1 0 yields one such cell.
    if (body[i] == 1 && body[i + 1] == 0) {
      // A run: the word 1, a count, the glyph and the attribute.
      if (body.size() - i < 6) return refuse("a compressed run past the end of the data");
      const std::size_t count = le16(body, i + 2);
      if (count > most - cells.size()) return refuse("a compressed run past the end of the picture");
      cells.insert(cells.end(), count, Cell{body[i + 4], body[i + 5]});
      i += 6;
    } else {
      if (cells.size() >= most) return refuse("more than " + std::to_string(max_rows) + " rows");
      cells.push_back({body[i], body[i + 1]});
      i += 2;
    }
  }
  if (cells.empty()) return refuse("no picture data");
  Picture p;
  p.format = Format::icedraw;
  p.width = width;
  // The height comes from the number of cells, rounded up, and not from the rectangle; the resize
  // below fills the rest of the last row with default cells.
  p.height = static_cast<int>((cells.size() + static_cast<std::size_t>(width) - 1) /
                              static_cast<std::size_t>(width));
  cells.resize(static_cast<std::size_t>(p.height) * static_cast<std::size_t>(width));
  p.cells = std::move(cells);
  // The font and the palette are found by counting back from the end of data, so a SAUCE record
  // still attached would shift both.
  p.font = read_font(data, data.size() - tail, 16, 256);
  p.palette = read_palette(data, data.size() - 48);
  p.ice = true;
  return accept(std::move(p));
}

Loaded load_tundra(Bytes data) {
  constexpr std::size_t header = 9;
  if (data.size() < header || data[0] != 24 || !starts_with(data.subspan(1), "TUNDRA24")) {
    return refuse("no TundraDraw header");
  }
  constexpr int width = 80;
  Picture p;
  p.format = Format::tundra;
  p.width = width;
  TrueColour colour;
  std::uint8_t attr = 0x07;
  std::size_t column = 0, row = 0;
  const auto rgb = [&](std::size_t at) { return Rgb{data[at + 1], data[at + 2], data[at + 3]}; };
  std::size_t i = header;
  while (i < data.size()) {
    const std::uint8_t op = data[i];
    std::uint8_t glyph = op;
    if (op == 1) {
      // A position: row and column, each four bytes, most significant first.
      if (data.size() - i < 9) return refuse("a position command past the end of the data");
      const std::uint32_t r = be32(data, i + 1), c = be32(data, i + 5);
      if (r >= static_cast<std::uint32_t>(max_rows))
        return refuse("a position at row " + std::to_string(std::uint64_t{r} + 1) + " (at most " +
                      std::to_string(max_rows) + ")");
      if (c >= static_cast<std::uint32_t>(width))
        return refuse("a position at column " + std::to_string(std::uint64_t{c} + 1) + " (at most 80)");
      // Moves only the writing position; the picture grows when a glyph is written there, so a
      // position at the end of the file adds no rows.
      row = r, column = c;
      i += 9;
      continue;
    }
    if (op == 2 || op == 4 || op == 6) {
      // A glyph with a new foreground (2), background (4) or both (6),
      // each colour four bytes (0, red, green, blue).
      const std::size_t size = op == 6 ? 10 : 6;
      if (data.size() - i < size) return refuse("a colour command past the end of the data");
      glyph = data[i + 1];
      if (op == 2 || op == 6) colour.fg = rgb(i + 2);
      if (op == 4) colour.bg = rgb(i + 2);
      if (op == 6) colour.bg = rgb(i + 6);
      // The nearest 16-colour attribute goes beside the exact colours. Both outlast this command,
      // so a plain glyph byte after it is drawn in the colours last set.
      attr = static_cast<std::uint8_t>(nearest_vga(colour.bg) << 4 | nearest_vga(colour.fg));
      i += size;
    } else {
      ++i;
    }
    // The wrap waits for the next glyph, so a last row filled exactly to column 80 adds no empty
    // row after it.
    if (column == width) column = 0, ++row;
    if (row >= static_cast<std::size_t>(max_rows))
      return refuse("more than " + std::to_string(max_rows) + " rows");
    const std::size_t at = row * width + column;
    // The cells grow by whole rows and true_colours with them, so both share one index and the
    // height below is an exact division. With nothing drawn yet, a glyph at row 4, column 10,
    // counted from 0, is cell 330 and makes 5 rows of 400 cells; those not written keep their
    // default values.
    if (at >= p.cells.size()) {
      p.cells.resize((row + 1) * width);
      p.true_colours.resize((row + 1) * width);
    }
    p.cells[at] = {glyph, attr};
    p.true_colours[at] = colour;
    ++column;
  }
  if (p.cells.empty()) return refuse("no picture data");
  p.height = static_cast<int>(p.cells.size() / width);
  // nearest_vga can give a background of 8 to 15, which sets the attribute's top bit; this flag
  // makes that bit a bright background instead of blinking.
  p.ice = true;
  return accept(std::move(p));
}

}  // namespace artview::formats
