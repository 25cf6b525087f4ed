// draw_picture in each graphics mode, read back as a terminal would: the
// symbols through libvterm cell by cell, the sixel and kitty streams
// decoded to pixels by the small decoders here, the iTerm2 image's frame.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pictures/pictures.h"

namespace {

using pictures::DrawTarget;
using pictures::Graphics;
using pictures::Picture;
using Rgb = std::array<int, 3>;

// A picture of blocks_x x blocks_y flat blocks, each of block_w x block_h
// pixels, in the given colours row by row.
Picture blocks(int blocks_x, int blocks_y, int block_w, int block_h, const std::vector<Rgb>& colours) {
  // The pixel buffer starts empty and is filled in row order below, four bytes a pixel, so it ends
  // with exactly width * height * 4 bytes.
  Picture p{blocks_x * block_w, blocks_y * block_h, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Integer division finds the block: with three blocks across of 40 x 30 pixels, pixel (85,
      // 35) gives 1 * 3 + 2 = 5. The modulo starts the list again when it has fewer colours than
      // there are blocks, so the list must not be empty.
      const Rgb& c =
          colours[static_cast<std::size_t>((y / block_h) * blocks_x + x / block_w) % colours.size()];
      // Alpha is 255 throughout, so the colours expected later need no blending with a background.
      p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                   static_cast<std::uint8_t>(c[2]), 255});
    }
  }
  return p;
}

// --- the symbols, through libvterm ---

struct Cell {
  // Zero stands for a cell nothing was written to; shown() treats it like a space, and the check
  // outside the target relies on it.
  char32_t ch = 0;
  VTermColor fg{}, bg{};
};

// The cells are a copy, row by row, but vt is still owned by libvterm's allocator. Copying a
// Screen copies only that pointer, so one ScreenFree per terminal must release it.
struct Screen {
  int columns, rows;
  std::vector<Cell> cells;
  VTerm* vt;
  VTermScreen* screen;
  // Both positions count from 0 and neither is checked, so callers must stay within columns and
  // rows.
  const Cell& at(int column, int row) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
};

// Feeds the bytes to a new terminal of the given size and copies out its cells. The terminal is
// still allocated on return, and the caller has to free it.
Screen read_back(const std::string& bytes, int columns, int rows) {
  // vterm_new takes rows before columns, the other way round from this struct and from the
  // function's own parameters.
  Screen s{columns, rows, {}, vterm_new(rows, columns), nullptr};
  // This has to come before any input: the block symbols are multi-byte UTF-8, and without it
  // their bytes would be read as separate characters.
  vterm_set_utf8(s.vt, 1);
  s.screen = vterm_obtain_screen(s.vt);
  // The screen layer has to be reset before use; the hard reset also gives the test a blank screen
  // to start from.
  vterm_screen_reset(s.screen, 1);
  vterm_input_write(s.vt, bytes.data(), bytes.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(s.screen, VTermPos{r, c}, &cell);
      // Only the first code point of a cell is kept, which is enough for symbols that carry no
      // combining marks. The order of the two loops is what makes the index in Screen::at correct.
      s.cells.push_back({cell.chars[0], cell.fg, cell.bg});
    }
  }
  return s;
}

// Frees the terminal when the scope ends, which includes the early return of a failed ASSERT. It
// holds a reference, so it must be declared after its Screen and in the same or an inner scope.
struct ScreenFree {
  Screen& s;
  ~ScreenFree() { vterm_free(s.vt); }
};

constexpr char32_t full_block = 0x2588;

// The one colour a cell shows, when it shows one: a space its background,
// a full block its foreground, any other symbol only when both are alike.
std::optional<VTermColor> shown(const Cell& c) {
  // An indexed colour and an RGB colour count as different even if they would look alike, because
  // the colour modes under test differ in exactly that.
  auto same = [](const VTermColor& a, const VTermColor& b) {
    if (VTERM_COLOR_IS_INDEXED(&a) && VTERM_COLOR_IS_INDEXED(&b)) return a.indexed.idx == b.indexed.idx;
    return VTERM_COLOR_IS_RGB(&a) && VTERM_COLOR_IS_RGB(&b) && a.rgb.red == b.rgb.red &&
           a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
  };
  if (c.ch == ' ' || c.ch == 0) return c.bg;
  if (c.ch == full_block || same(c.fg, c.bg)) return c.fg;
  // Two different colours share the cell, so there is no single answer; the test reports such a
  // cell as a mixed symbol.
  return std::nullopt;
}

// The xterm 256-colour cube's levels.
constexpr std::array<int, 6> cube{0, 95, 135, 175, 215, 255};

// One run of the Symbols test. The palette is drawn in batches, and the index handed to matches is
// the position in the whole palette, not in the batch.
struct SymbolCase {
  const char* name;
  console::ColourMode colours;
  std::vector<Rgb> palette;
  // What a cell must hold for colour i of the palette.
  bool (*matches)(const VTermColor&, const Rgb&, std::size_t index);
};

// The cell must hold a direct RGB colour, so an indexed one fails whatever it looks like. Each
// channel may be off by up to 2: for a wanted 200, 198 to 202 pass.
bool direct_match(const VTermColor& c, const Rgb& want, std::size_t) {
  return VTERM_COLOR_IS_RGB(&c) && std::abs(c.rgb.red - want[0]) <= 2 &&
         std::abs(c.rgb.green - want[1]) <= 2 && std::abs(c.rgb.blue - want[2]) <= 2;
}

bool cube_match(const VTermColor& c, const Rgb& want, std::size_t) {
  // Finds the position of an exact cube level, so 135 gives 2. The -1 for other values is not
  // caught below and would only shift the index, so a palette used with cube_match must be built
  // from the cube's levels.
  auto level = [](int v) {
    for (std::size_t i = 0; i < cube.size(); ++i) {
      if (cube[i] == v) return static_cast<int>(i);
    }
    return -1;
  };
  // The cube starts at index 16, with red stepping by 36, green by 6 and blue by 1. For {95, 135,
  // 215} the levels are 1, 2 and 4, giving 16 + 36 + 12 + 4 = 68.
  const int index = 16 + 36 * level(want[0]) + 6 * level(want[1]) + level(want[2]);
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index;
}

// The sixteen colours are the terminal's own: chafa matches a picture's
// colours to the PC's sixteen (the dark ones at half intensity, dark grey
// below that), and each of those comes out as its own index.
struct AnsiColour {
  Rgb rgb;
  int index;
};
// Index 4 has no entry, so from the fifth entry on the position and the index differ: position 4
// expects index 5. That is why each entry spells out its index.
const std::vector<AnsiColour> ansi16_colours{
    {{0, 0, 0}, 0},      {{128, 0, 0}, 1},    {{0, 128, 0}, 2},      {{128, 128, 0}, 3},
    {{128, 0, 128}, 5},  {{0, 128, 128}, 6},  {{192, 192, 192}, 7},  {{96, 96, 96}, 8},
    {{255, 0, 0}, 9},    {{0, 255, 0}, 10},   {{255, 255, 0}, 11},   {{0, 0, 255}, 12},
    {{255, 0, 255}, 13}, {{0, 255, 255}, 14}, {{255, 255, 255}, 15},
};

// Keeps the order of the table, because ansi_match looks the expected index up by palette
// position.
std::vector<Rgb> ansi16_palette() {
  std::vector<Rgb> out;
  for (const AnsiColour& c : ansi16_colours) out.push_back(c.rgb);
  return out;
}

// The wanted RGB is ignored, since the terminal decides how its sixteen colours look; only the
// index can be checked.
bool ansi_match(const VTermColor& c, const Rgb&, std::size_t index) {
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == ansi16_colours[index].index;
}

class Symbols : public testing::TestWithParam<SymbolCase> {};

// GoogleTest builds test names from this, so every case name has to be unique and made of letters,
// digits or underscores.
std::string symbol_case_name(const testing::TestParamInfo<SymbolCase>& i) { return i.param.name; }

TEST_P(Symbols, EachBlockShowsItsColourInEveryCellInsideIt) {
  const SymbolCase& sc = GetParam();
  // 4 x 2 blocks, each 6 x 5 cells of 8 x 16 pixels: the picture fills the
  // 24 x 10 target exactly, and the cells inside a block are flat.
  constexpr int bx = 4, by = 2, cw = 6, ch = 5;
  // Each pass draws up to eight colours, one per block. The fifteen ANSI colours take passes of 8
  // and 7, the 27 cube colours passes of 8, 8, 8 and 3; std::min keeps the last pass inside the
  // palette.
  for (std::size_t first = 0; first < sc.palette.size(); first += bx * by) {
    std::vector<Rgb> colours(
        sc.palette.begin() + static_cast<std::ptrdiff_t>(first),
        sc.palette.begin() + static_cast<std::ptrdiff_t>(std::min(first + bx * by, sc.palette.size())));
    // The 8 and 16 must agree with the cell size in the target below: 4 * 6 * 8 by 2 * 5 * 16 is
    // 192 x 160 pixels, exactly 24 x 10 cells. The placement assertions stop the test if that no
    // longer holds, as the cell arithmetic further down depends on it.
    const Picture p = blocks(bx, by, cw * 8, ch * 16, colours);
    const DrawTarget target{bx * cw, by * ch, 8, 16, Graphics::symbols, sc.colours};
    const pictures::Placement place = pictures::place_picture(p.width, p.height, target);
    ASSERT_EQ(place.columns, target.columns);
    ASSERT_EQ(place.rows, target.rows);
    const std::string out = pictures::draw_picture(p, target);
    // The terminal is larger than the target, so a line running past the right edge lands in cells
    // that are read back instead of wrapping.
    Screen screen = read_back(out, target.columns + 2, target.rows + 2);
    ScreenFree free_it{screen};
    for (int row = 0; row < target.rows; ++row) {
      for (int col = 0; col < target.columns; ++col) {
        // Only the cells away from a block's edge: chafa smooths edges.
        if (col % cw == 0 || col % cw == cw - 1 || row % ch == 0 || row % ch == ch - 1) continue;
        // The same row-by-row numbering as in blocks(): column 14, row 7 is in block 1 * 4 + 2 =
        // 6.
        const std::size_t block = static_cast<std::size_t>((row / ch) * bx + col / cw);
        // In a short last pass the remaining blocks repeat colours from the start of the batch,
        // and first + block would point past the end of the palette.
        if (block >= colours.size()) continue;
        const std::optional<VTermColor> c = shown(screen.at(col, row));
        // This has to be fatal, because the optional is dereferenced next.
        ASSERT_TRUE(c) << "cell " << col << "," << row << " shows a mixed symbol U+" << std::hex
                       << static_cast<unsigned>(screen.at(col, row).ch);
        EXPECT_TRUE(sc.matches(*c, colours[block], first + block))
            << sc.name << ": cell " << col << "," << row << " of colour " << first + block << " shows "
            << (VTERM_COLOR_IS_INDEXED(&*c)
                    ? "index " + std::to_string(c->indexed.idx)
                    : "rgb " + std::to_string(c->rgb.red) + "," + std::to_string(c->rgb.green) + "," +
                          std::to_string(c->rgb.blue));
      }
    }
    // Nothing is drawn outside the target.
    for (int row = 0; row < target.rows + 2; ++row) {
      // Zero means never written. A space would read as 0x20 and count as drawing.
      for (int col = target.columns; col < target.columns + 2; ++col) EXPECT_EQ(screen.at(col, row).ch, 0u);
    }
  }
}

// Three levels per channel give 27 colours, and between them the channels use all six levels of
// the cube.
std::vector<Rgb> cube_colours() {
  std::vector<Rgb> out;
  for (int r : {0, 95, 255}) {
    for (int g : {0, 135, 255}) {
      for (int b : {0, 175, 215}) out.push_back({r, g, b});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Symbols,
    testing::Values(SymbolCase{"direct",
                               console::ColourMode::direct,
                               {{0, 0, 0},
                                {255, 0, 0},
                                {12, 200, 40},
                                {30, 60, 250},
                                {255, 255, 255},
                                {128, 128, 128},
                                {250, 170, 10},
                                {90, 0, 140}},
                               direct_match},
                    SymbolCase{"indexed256", console::ColourMode::indexed256, cube_colours(), cube_match},
                    SymbolCase{"ansi16", console::ColourMode::ansi16, ansi16_palette(), ansi_match}),
    symbol_case_name);

// --- the pixel modes ---

std::string base64_decode(std::string_view text) {
  std::string out;
  // Only the lowest bits not yet written out matter; older ones are masked off below and finally
  // shift out of the top, which is well defined for unsigned.
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    // Anything outside the alphabet is skipped, including the '=' padding and line breaks.
    if (v < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    // A byte comes out as soon as eight bits are waiting. For "TW" the values 19 and 22 make 1238
    // in twelve bits; shifted right by 4 that is 77, 'M', and four bits wait for the next
    // character. Bits left over at the end are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

// Pixels row by row from the top. A decoder that fails leaves the width at 0 or the list empty,
// and expect_blocks checks both before it calls at(), which does no checking itself.
struct Pixels {
  int width = 0, height = 0;
  std::vector<Rgb> rgb;
  Rgb at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

// A DCS sixel image: colour registers in RGB percentages, '!' repeats,
// '$' and '-' for carriage return and the next band of six rows.
Pixels decode_sixel(std::string_view s) {
  Pixels p;
  const std::size_t start = s.find("\x1bP");
  // A search that starts at npos returns npos, so the three searches can be chained and tested
  // together afterwards.
  const std::size_t q = s.find('q', start);
  const std::size_t end = s.find("\x1b\\", q);
  if (start == std::string_view::npos || q == std::string_view::npos || end == std::string_view::npos)
    return p;
  std::string_view body = s.substr(q + 1, end - q - 1);
  std::map<int, Rgb> registers;
  // Dots are gathered by position first, because the colours of a band are laid over one another
  // in separate passes; a later dot replaces an earlier one at the same place.
  std::map<std::pair<int, int>, Rgb> dots;
  int x = 0, y = 0, colour = 0;
  std::size_t i = 0;
  // Reads from the shared position i and leaves it on the first character that is not a digit.
  // With no digit at all it gives 0, so an omitted parameter counts as 0.
  auto number = [&]() {
    int v = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') v = v * 10 + (body[i++] - '0');
    return v;
  };
  auto numbers = [&]() {
    std::vector<int> v{number()};
    while (i < body.size() && body[i] == ';') {
      ++i;
      v.push_back(number());
    }
    return v;
  };
  while (i < body.size()) {
    const char c = body[i++];
    if (c == '"') {
      const std::vector<int> v = numbers();
      // Raster attributes: the first two numbers are the pixel aspect ratio, the next two the
      // width and height of the image.
      if (v.size() >= 4) {
        p.width = v[2];
        p.height = v[3];
      }
    } else if (c == '#') {
      const std::vector<int> v = numbers();
      colour = v[0];
      // A '#' with one number only selects a register. With five, and 2 for RGB as the second, it
      // defines the register too, and the register stays selected.
      if (v.size() >= 5 && v[1] == 2) {
        // Percent to 0 to 255, rounded by the added 50. A channel of 200 is sent as 78 percent and
        // comes back as (78 * 255 + 50) / 100 = 199, so comparisons need some tolerance.
        registers[colour] = {(v[2] * 255 + 50) / 100, (v[3] * 255 + 50) / 100, (v[4] * 255 + 50) / 100};
      }
    } else if (c == '$') {
      // The row stays the same, so the next colour is drawn over the same band.
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else {
      int repeat = 1;
      char d = c;
      if (c == '!') {
        repeat = number();
        // After the count comes the one character to repeat: "!12~" is twelve full columns.
        d = body[i++];
      }
      if (d < '?' || d > '~') continue;
      // Six dots in one character, the lowest bit at the top: 'A' is 65 - 63 = 2, so only the
      // second row of the band is set.
      const int bits = d - '?';
      for (int k = 0; k < repeat; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (bits & (1 << b)) dots[{x, y + b}] = registers[colour];
        }
      }
    }
  }
  // A pixel no sixel has set keeps -1, which is outside the range of a drawn channel.
  p.rgb.assign(static_cast<std::size_t>(p.width * p.height), Rgb{-1, -1, -1});
  for (const auto& [xy, rgb] : dots) {
    // Dots beyond the declared size are dropped, as they would index outside the buffer or wrap
    // into the next row.
    if (xy.first < p.width && xy.second < p.height)
      p.rgb[static_cast<std::size_t>(xy.second * p.width + xy.first)] = rgb;
  }
  return p;
}

struct Kitty {
  std::map<std::string, std::string> keys;
  // A missing key gives -1, so it cannot be mistaken for a key sent as 0.
  int number(const std::string& key) const {
    const auto it = keys.find(key);
    return it == keys.end() ? -1 : std::atoi(it->second.c_str());
  }
  Pixels pixels;
};

// Kitty's graphics: an APC with the image's keys, then chunks of base64
// RGBA (f=32) or RGB (f=24).
Kitty decode_kitty(std::string_view s) {
  Kitty k;
  std::string payload;
  std::size_t at = 0;
  bool first = true;
  // Each pass handles one escape sequence: 3 skips its opening, and the search goes on 2 past the
  // end to clear the terminator.
  while ((at = s.find("\x1b_G", at)) != std::string_view::npos) {
    const std::size_t end = s.find("\x1b\\", at);
    if (end == std::string_view::npos) break;
    std::string_view apc = s.substr(at + 3, end - at - 3);
    const std::size_t semi = apc.find(';');
    // Without a ';' semi is npos, and substr then takes the whole sequence as keys.
    std::string_view control = apc.substr(0, semi);
    // Only the first chunk describes the image; the keys of later chunks are left out so they
    // cannot replace it.
    if (first) {
      while (!control.empty()) {
        const std::size_t comma = control.find(',');
        std::string_view kv = control.substr(0, comma);
        const std::size_t eq = kv.find('=');
        k.keys[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
        if (comma == std::string_view::npos) break;
        control.remove_prefix(comma + 1);
      }
      first = false;
    }
    // Every chunk is decoded on its own, which needs each one but the last to hold a multiple of
    // four characters, since the decoder drops leftover bits at the end of a call.
    if (semi != std::string_view::npos) payload += base64_decode(apc.substr(semi + 1));
    at = end + 2;
  }
  const std::string& raw = payload;
  const int bpp = k.number("f") == 24 ? 3 : 4;
  k.pixels.width = k.number("s");
  k.pixels.height = k.number("v");
  // With the wrong number of bytes the pixels stay empty while the width and height are kept, and
  // the size assertion in expect_blocks then fails.
  if (raw.size() != static_cast<std::size_t>(k.pixels.width * k.pixels.height * bpp)) return k;
  for (std::size_t i = 0; i + static_cast<std::size_t>(bpp) <= raw.size();
       i += static_cast<std::size_t>(bpp)) {
    // The cast goes through unsigned char because char may be signed: a channel of 200 would
    // otherwise become -56. Alpha, if sent, is stepped over.
    k.pixels.rgb.push_back({static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                            static_cast<unsigned char>(raw[i + 2])});
  }
  return k;
}

const std::vector<Rgb> six_colours{{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                   {255, 255, 255}, {0, 0, 0},   {200, 120, 40}};

// Each block's middle in the decoded pixels shows its colour; blocks of
// the picture map to image areas by the same proportion.
void expect_blocks(const Pixels& got, int bx, int by, const std::vector<Rgb>& colours, int tolerance) {
  // These two must pass before at() is called. A failure leaves only this helper, and the calling
  // test goes on.
  ASSERT_GT(got.width, 0);
  ASSERT_EQ(got.rgb.size(), static_cast<std::size_t>(got.width * got.height));
  for (int j = 0; j < by; ++j) {
    for (int i = 0; i < bx; ++i) {
      // The middle as a fraction of the image, multiplied before dividing to keep precision: 200
      // pixels over three blocks give x = 33, 100 and 166. Middles stay clear of the edges, where
      // scaling blends neighbours.
      const int x = (2 * i + 1) * got.width / (2 * bx), y = (2 * j + 1) * got.height / (2 * by);
      const Rgb c = got.at(x, y);
      const Rgb& want = colours[static_cast<std::size_t>(j * bx + i)];
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(c[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], tolerance)
            << "block " << i << "," << j << " at " << x << "," << y;
      }
    }
  }
}

TEST(DrawPicture, SixelsShowTheBlocksAtTheCellsPixelSize) {
  const Picture p = blocks(3, 2, 40, 30, six_colours);
  const DrawTarget target{20, 10, 10, 20, Graphics::sixel, console::ColourMode::direct};
  const pictures::Placement place = pictures::place_picture(p.width, p.height, target);
  const std::string out = pictures::draw_picture(p, target);
  // rfind from position 0 matches only at the very start, so the output has to open with the
  // cursor move. Terminal positions count from 1, the placement from 0.
  EXPECT_EQ(
      out.rfind("\x1b[" + std::to_string(place.row + 1) + ";" + std::to_string(place.column + 1) + "H", 0),
      0u);
  // The cursor stays beside the image while it is drawn, and the mode is
  // set back after it.
  const std::size_t image = out.find("\x1bP");
  // If the sequence is missing, find gives npos, the largest value, and the comparison fails too.
  EXPECT_LT(out.find("\x1b[?8452h"), image);
  EXPECT_GT(out.find("\x1b[?8452l"), out.find("\x1b\\", image));
  const Pixels got = decode_sixel(out);
  EXPECT_EQ(got.width, place.columns * target.cell_width_px);
  // Sixels come in bands of six rows: the image is the bands that fit.
  EXPECT_LE(got.height, place.rows * target.cell_height_px);
  // For a placement 100 pixels high, sixteen whole bands make 96, which is above the limit of 94;
  // one band fewer, 90, would fail.
  EXPECT_GT(got.height, place.rows * target.cell_height_px - 6);
  expect_blocks(got, 3, 2, six_colours, 4);
}

TEST(DrawPicture, KittyCarriesThePixelsForTheCells) {
  const Picture p = blocks(3, 2, 40, 30, six_colours);
  const DrawTarget target{30, 12, 9, 18, Graphics::kitty, console::ColourMode::direct};
  const pictures::Placement place = pictures::place_picture(p.width, p.height, target);
  const std::string out = pictures::draw_picture(p, target);
  const Kitty k = decode_kitty(out);
  // at() throws when the key is missing, which fails the test at once.
  EXPECT_EQ(k.keys.at("a"), "T");  // transmit and show
  EXPECT_EQ(k.keys.at("C"), "1");  // the cursor stays: a full-height picture does not scroll
  EXPECT_TRUE(k.number("f") == 32 || k.number("f") == 24);
  // The size is given in cells here and in pixels below. When the two agree, the terminal has no
  // scaling left to do.
  EXPECT_EQ(k.number("c"), place.columns);
  EXPECT_EQ(k.number("r"), place.rows);
  EXPECT_EQ(k.pixels.width, place.columns * target.cell_width_px);
  EXPECT_EQ(k.pixels.height, place.rows * target.cell_height_px);
  expect_blocks(k.pixels, 3, 2, six_colours, 2);
}

TEST(DrawPicture, ItermSendsAnImageFileSizedInCells) {
  const Picture p = blocks(3, 2, 40, 30, six_colours);
  const DrawTarget target{30, 12, 9, 18, Graphics::iterm, console::ColourMode::direct};
  const pictures::Placement place = pictures::place_picture(p.width, p.height, target);
  const std::string out = pictures::draw_picture(p, target);
  // Plain numbers are cells in this protocol. The closing ';' keeps a height of 1 from matching a
  // height of 12.
  const std::string head = "\x1b]1337;File=inline=1;width=" + std::to_string(place.columns) +
                           ";height=" + std::to_string(place.rows) + ";";
  const std::size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos);
  // The first colon after the arguments starts the base64 data, which the bell ends; neither
  // character is in the base64 alphabet.
  const std::size_t colon = out.find(':', at);
  EXPECT_NE(out.substr(at, colon - at).find(";doNotMoveCursor=1"), std::string::npos);
  const std::size_t bell = out.find('\a', colon);
  ASSERT_NE(bell, std::string::npos);
  const std::string file = base64_decode(std::string_view(out).substr(colon + 1, bell - colon - 1));
  // A TIFF (little-endian) at least as large as its pixels.
  EXPECT_EQ(file.substr(0, 4), std::string("II*\0", 4));
  // A lower bound at three bytes a pixel, so a header, tags or an alpha channel may add to it.
  EXPECT_GE(file.size(), static_cast<std::size_t>(place.columns * target.cell_width_px * place.rows *
                                                  target.cell_height_px * 3));
}

TEST(PlacePicture, KeepsTheShapeItWasSeenInAndCentres) {
  struct Case {
    int width, height;
    double shown_aspect;  // width over height as it was seen
  };
  // The first five are expected at 4:3 whatever their pixel ratio: 320 x 200 is 1.6 by its pixels.
  // 321 x 200 is one column off and keeps its own ratio, so near misses must not be corrected.
  const Case cases[] = {
      {320, 200, 4.0 / 3}, {640, 400, 4.0 / 3}, {640, 350, 4.0 / 3},
      {640, 480, 4.0 / 3}, {320, 240, 4.0 / 3}, {100, 100, 1.0},
      {1000, 100, 10.0},   {10, 1000, 0.01},    {321, 200, 321.0 / 200},
  };
  // Cells twice as high as wide and square ones, so the test fails if the shape is worked out in
  // cells instead of pixels.
  const DrawTarget targets[] = {{80, 25, 8, 16, Graphics::symbols, console::ColourMode::direct},
                                {200, 60, 10, 20, Graphics::kitty, console::ColourMode::direct},
                                {40, 40, 8, 8, Graphics::sixel, console::ColourMode::direct}};
  for (const DrawTarget& t : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " +
                   std::to_string(t.columns) + " x " + std::to_string(t.rows));
      const pictures::Placement p = pictures::place_picture(c.width, c.height, t);
      ASSERT_GE(p.columns, 1);
      ASSERT_GE(p.rows, 1);
      EXPECT_LE(p.column + p.columns, t.columns);
      EXPECT_LE(p.row + p.rows, t.rows);
      // It fills one way of the target, and is centred the other.
      EXPECT_TRUE(p.columns == t.columns || p.rows == t.rows);
      // The difference between the two margins, in whole numbers: 75 columns of 80 placed at
      // column 2 give 4 + 75 - 80 = -1. One is allowed because an odd remainder cannot be split
      // evenly.
      EXPECT_LE(std::abs(2 * p.column + p.columns - t.columns), 1);
      EXPECT_LE(std::abs(2 * p.row + p.rows - t.rows), 1);
      // Its shape in pixels is the one it was seen in, to within a cell
      // (unless it is squeezed to a single cell across).
      const double w = p.columns * t.cell_width_px, h = p.rows * t.cell_height_px;
      if (p.columns > 1 && p.rows > 1) {
        // Rounding to whole cells may change each side by up to a cell, and the two relative
        // errors add up. For 320 x 200 at 67 x 25 cells of 8 x 16, w / h is 536 / 400 = 1.34, and
        // the tolerance is about 0.07.
        EXPECT_NEAR(w / h, c.shown_aspect, c.shown_aspect * (t.cell_width_px / w + t.cell_height_px / h));
      }
    }
  }
}

TEST(DrawPicture, DrawsNothingForAnEmptyPictureOrTarget) {
  const Picture p = blocks(1, 1, 4, 4, six_colours);
  EXPECT_TRUE(
      pictures::draw_picture(Picture{}, {80, 25, 8, 16, Graphics::symbols, console::ColourMode::direct})
          .empty());
  EXPECT_TRUE(
      pictures::draw_picture(p, {0, 25, 8, 16, Graphics::symbols, console::ColourMode::direct}).empty());
  EXPECT_TRUE(
      pictures::draw_picture(p, {80, 25, 0, 16, Graphics::kitty, console::ColourMode::direct}).empty());
  Picture short_pixels = p;
  // One byte short of 4 * 4 * 4 = 64: the size no longer fits the buffer, and drawing it would
  // read past the end.
  short_pixels.rgba.pop_back();
  EXPECT_TRUE(
      pictures::draw_picture(short_pixels, {80, 25, 8, 16, Graphics::sixel, console::ColourMode::direct})
          .empty());
}

}  // namespace
