/*
 * Feeds built files to the loaders of XBin, bin, ArtWorx, iCE Draw and Tundra pictures and checks
 * the Picture or the refusal that comes back. The fixtures turn a known pattern of cells into
 * bytes of a format, a loader reads them, and the helpers compare cells and palette with that
 * pattern. Damaged files take a second path: a good file is patched, cut or extended, load_any
 * picks the loader from its first byte, and the reason must match word for word. The remaining
 * tests cover what one format does alone, such as the width of a bin file or Tundra's running
 * colours.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "artview/formats/picture.h"
#include "support/text_format_fixtures.h"

using namespace artview::formats;
using fixtures::Bytes;
using fixtures::CellPair;

namespace {

// Widens a six-bit DAC level to eight bits by repeating its top two bits at the bottom, so both
// ends of the range are reached: 63 gives 252 | 3 = 255, 42 gives 168 | 2 = 170, and 0 stays 0.
std::uint8_t dac8(std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

// Compares only as many cells as the caller lists, so a picture may hold more; the test of the
// short last row relies on that. A failed ASSERT leaves this helper but not the test that called
// it.
void expect_cells(const Picture& p, const std::vector<CellPair>& want, const std::string& what) {
  ASSERT_GE(p.cells.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(p.cells[i].glyph, want[i].glyph) << what << ": cell " << i;
    ASSERT_EQ(p.cells[i].attr, want[i].attr) << what << ": cell " << i;
  }
}

// With no entries, colour i is DAC entry i. Otherwise entries[i] names the DAC entry that colour i
// must come from, and the list needs 16 of them. An entry is three bytes, red, green and blue, so
// entry 20 starts at byte 60.
void expect_palette(const Picture& p, const Bytes& dac, const std::vector<std::size_t>& entries) {
  ASSERT_TRUE(p.palette.has_value());
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t e = entries.empty() ? i : entries[i];
    EXPECT_EQ((*p.palette)[i], (Rgb{dac8(dac[3 * e]), dac8(dac[3 * e + 1]), dac8(dac[3 * e + 2])}))
        << "entry " << i;
  }
}

// The fields do double duty: the fixture builds the file from them, and the test takes its
// expected values from them.
struct XBinCase {
  const char* name;
  fixtures::XBinFields fields;
};

class XBinTable : public ::testing::TestWithParam<XBinCase> {};

TEST_P(XBinTable, ReadsTheHeaderTheBlocksAndTheCells) {
  const auto& f = GetParam().fields;
  // The same pattern is expected whatever the compression, since that may change the bytes but not
  // the cells.
  const auto cells = fixtures::pattern_cells(static_cast<int>(f.width), static_cast<int>(f.height));
  const Loaded loaded = load_xbin(fixtures::xbin(f, cells));
  // Has to stop the test here, because the next line dereferences the picture.
  ASSERT_TRUE(loaded.picture) << loaded.reason;
  const Picture& p = *loaded.picture;
  EXPECT_EQ(p.format, Format::xbin);
  EXPECT_EQ(p.width, static_cast<int>(f.width));
  EXPECT_EQ(p.height, static_cast<int>(f.height));
  EXPECT_EQ(p.ice, f.ice);
  // The exact count is checked here because expect_cells lets surplus cells pass.
  EXPECT_EQ(p.cells.size(), cells.size());
  expect_cells(p, cells, GetParam().name);
  EXPECT_EQ(p.palette.has_value(), f.palette);
  if (f.palette) expect_palette(p, fixtures::dac_palette(16), {});
  // An ASSERT, unlike the palette's check above, since the block below reads through p.font.
  ASSERT_EQ(p.font.has_value(), f.font);
  if (f.font) {
    const int glyphs = f.glyphs512 ? 512 : 256;
    EXPECT_EQ(p.font->glyph_count, glyphs);
    EXPECT_EQ(p.font->height, static_cast<int>(f.font_height));
    EXPECT_EQ(p.font->rows, fixtures::font_rows(glyphs, static_cast<int>(f.font_height)));
    // A font of 512 glyphs must also set high_glyphs, and one of 256 must leave it clear.
    EXPECT_EQ(p.high_glyphs, f.glyphs512);
  }
}

// Compression -1 stores the cells plain, while 0 to 3 choose the kind of run, so 0 does not mean
// uncompressed.
fixtures::XBinFields xb(unsigned w, unsigned h, int compression, bool palette = false, bool font = false,
                        unsigned font_height = 16, bool ice = false, bool glyphs512 = false) {
  fixtures::XBinFields f;
  f.width = w, f.height = h, f.compression = compression, f.palette = palette, f.font = font;
  f.font_height = font_height, f.ice = ice, f.glyphs512 = glyphs512;
  return f;
}

// The sizes sit on the limits the loader must still accept: font heights 1 and 32, a single cell,
// and 1024 columns. GoogleTest builds test names from the case names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, XBinTable,
    ::testing::Values(XBinCase{"plain", xb(80, 4, -1)}, XBinCase{"runs_of_pairs", xb(80, 5, 0)},
                      XBinCase{"runs_of_a_glyph", xb(90, 5, 1)},
                      XBinCase{"runs_of_an_attribute", xb(90, 5, 2)},
                      XBinCase{"runs_of_a_cell", xb(160, 7, 3)}, XBinCase{"palette", xb(40, 3, -1, true)},
                      XBinCase{"font_8", xb(40, 3, 3, false, true, 8)},
                      XBinCase{"palette_font_ice", xb(132, 3, 1, true, true, 16, true)},
                      XBinCase{"font_512", xb(80, 2, 2, true, true, 16, false, true)},
                      XBinCase{"font_height_1", xb(8, 2, -1, false, true, 1)},
                      XBinCase{"font_height_32", xb(8, 2, -1, false, true, 32)},
                      XBinCase{"one_cell", xb(1, 1, 3)}, XBinCase{"widest", xb(1024, 2, 0)}),
    [](const auto& test) { return std::string(test.param.name); });

// A damaged or lying file, made from a good one, and the reason it is
// refused with.
struct Damage {
  const char* name;
  std::function<Bytes()> make;
  const char* reason;
};

class Refused : public ::testing::TestWithParam<Damage> {};

// Picks the loader by the first byte, so a damaged file must keep that byte to reach the loader it
// is meant for; the cases with a wrong identifier patch a later byte. The size checks keep very
// short input from a loader. Whatever matches nothing, empty input included, goes to load_bin, as
// that format has no header to recognise.
Loaded load_any(const Bytes& b) {
  if (b.size() >= 5 && b[0] == 'X') return load_xbin(b);
  if (b.size() >= 9 && b[0] == 24) return load_tundra(b);
  if (b.size() >= 4 && b[0] == 4) return load_icedraw(b);
  if (!b.empty() && b[0] == 1) return load_artworx(b);
  return load_bin(b, std::nullopt);
}

TEST_P(Refused, WithItsReason) {
  const Bytes bytes = GetParam().make();
  const Loaded loaded = load_any(bytes);
  EXPECT_FALSE(loaded.picture);
  // Compares the whole text, numbers included, so rewording a loader's message means changing the
  // table too.
  EXPECT_EQ(loaded.reason, GetParam().reason);
}

Bytes good_xbin(fixtures::XBinFields f) {
  return fixtures::xbin(f, fixtures::pattern_cells(static_cast<int>(f.width), static_cast<int>(f.height)));
}

// Overwrites bytes in place and never grows the file, so at plus the number of new bytes must stay
// within b. The parameter is a copy, which leaves the caller's bytes as they were.
Bytes patched(Bytes b, std::size_t at, std::vector<std::uint8_t> with) {
  std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// Drops bytes from the end; by must not exceed the size, or the subtraction wraps round. An 8 by 2
// plain XBin ends in 32 bytes of cells, so cutting 61 takes those and 29 of the palette's 48
// bytes.
Bytes cut(Bytes b, std::size_t by) {
  b.resize(b.size() - by);
  return b;
}

Bytes tundra_with(const std::function<void(Bytes&)>& body) {
  Bytes b = fixtures::tundra_header();
  body(b);
  return b;
}

// Positions in a Tundra file count from 0 but the reasons count from 1: column 80 is reported as
// 81, and row 0xFFFFFFFF as 4294967296, a sum that no longer fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, Refused,
    ::testing::Values(
        Damage{"xbin_short", [] { return Bytes{'X', 'B', 'I', 'N', 0x1A, 1}; },
               "shorter than an XBin header"},
        Damage{"xbin_id", [] { return patched(good_xbin(xb(8, 2, -1)), 3, {'X'}); }, "no XBin header"},
        Damage{"xbin_width_0",
               [] {
                 // The width is two bytes at offset 5, low byte first; the height follows at
                 // offset 7 in the same order.
                 return patched(good_xbin(xb(8, 2, -1)), 5, {0, 0});
               },
               "a width of 0 columns"},
        Damage{"xbin_width_65535",
               [] {
                 return patched(good_xbin(xb(8, 2, -1)), 5, {0xFF, 0xFF});
               },
               "a width of 65535 columns (at most 1024)"},
        Damage{"xbin_height_0",
               [] {
                 return patched(good_xbin(xb(8, 2, -1)), 7, {0, 0});
               },
               "a height of 0 rows"},
        Damage{"xbin_height_65535",
               [] {
                 return patched(good_xbin(xb(8, 2, -1)), 7, {0xFF, 0xFF});
               },
               "a height of 65535 rows (at most 4096)"},
        Damage{"xbin_height_beyond_data",
               [] {
                 // Three rows of eight cells need 48 bytes, but the file still holds the 32 bytes
                 // of two rows.
                 return patched(good_xbin(xb(8, 2, -1)), 7, {3, 0});
               },
               "a height of 3 rows beyond the data (2 rows there)"},
        Damage{"xbin_font_height_0", [] { return good_xbin(xb(8, 2, -1, false, true, 0)); },
               "a font height of 0"},
        Damage{"xbin_font_height_33",
               [] { return patched(good_xbin(xb(8, 2, -1, false, true, 32)), 9, {33}); },
               "a font height of 33 (at most 32)"},
        Damage{"xbin_font_past_end", [] { return cut(good_xbin(xb(8, 2, -1, false, true, 16)), 32 + 100); },
               "the font runs past the end of the file"},
        Damage{"xbin_palette_past_end", [] { return cut(good_xbin(xb(8, 2, -1, true)), 61); },
               "the palette runs past the end of the file"},
        Damage{"xbin_run_past_picture",
               [] {
                 Bytes b = good_xbin(xb(4, 1, 3));
                 // Keeps just the 11 header bytes, so that the run added next is the entire
                 // picture data.
                 b.resize(11);
                 // The top two bits give the kind of run, here 3, one cell repeated; the low six
                 // hold the count less one, so 4 means five.
                 b.insert(b.end(), {0xC0 | 4, 'A', 7});  // five cells in a picture of four
                 return b;
               },
               "a compressed run past the end of the picture"},
        Damage{"xbin_run_past_data",
               [] {
                 Bytes b = good_xbin(xb(4, 1, 0));
                 b.resize(11);
                 // Kind 0 with a count byte of 3 needs eight bytes after it, and three follow.
                 b.insert(b.end(), {0x03, 'A', 7, 'B'});  // four pairs announced, one and a half there
                 return b;
               },
               "a compressed run past the end of the data"},
        Damage{"xbin_data_ends_early", [] { return cut(good_xbin(xb(80, 5, 3)), 3); },
               "the compressed data ends at row 5 of 5"},
        Damage{"bin_empty", [] { return Bytes{}; }, "no picture data"},
        Damage{"bin_too_tall", [] { return Bytes(160 * 2 * 4097, 0x20); },
               "4097 rows of 160 columns (at most 4096)"},
        Damage{"adf_short", [] { return Bytes(1 + 192 + 100, 1); },
               "shorter than an ArtWorx palette and font"},
        Damage{"adf_no_data", [] { return fixtures::artworx({}); }, "no picture data"},
        Damage{"idf_short", [] { return Bytes{4, '1', '.', '4', 0, 0}; },
               "shorter than an iCE Draw header, font and palette"},
        Damage{"idf_id",
               [] { return patched(fixtures::icedraw(80, fixtures::pattern_cells(80, 2)), 1, {'2'}); },
               "no iCE Draw header"},
        Damage{"idf_rectangle",
               [] {
                 // Moves the left column to 100 while the right one stays at 79.
                 return patched(fixtures::icedraw(80, fixtures::pattern_cells(80, 2)), 4, {100, 0});
               },
               "a rectangle that ends before it starts"},
        Damage{"idf_width_65535",
               [] {
                 // The right column becomes 0xFFFE, 65534; both edges belong to the picture, so
                 // 65534 - 0 + 1 gives 65535 columns.
                 return patched(fixtures::icedraw(80, fixtures::pattern_cells(80, 2)), 8, {0xFE, 0xFF});
               },
               "a width of 65535 columns (at most 1024)"},
        Damage{"idf_run_past_data",
               [] {
                 // Twelve header bytes, one plain cell, then the run mark 1, 0 with a single byte
                 // after it where a two-byte count, a glyph and an attribute belong.
                 Bytes b{4, '1', '.', '4', 0, 0, 0, 0, 79, 0, 0, 0, 'A', 7, 1, 0, 9};
                 // Font and palette are found from the end of the file, so they must be present in
                 // full for the loader to get as far as the broken run.
                 const Bytes tail = fixtures::font_rows(256, 16);
                 b.insert(b.end(), tail.begin(), tail.end());
                 b.resize(b.size() + 48);
                 return b;
               },
               "a compressed run past the end of the data"},
        Damage{"idf_run_past_picture",
               [] {
                 Bytes b{4, '1', '.', '4', 0, 0, 0, 0, 0xFF, 0x03, 0, 0};  // 1024 columns
                 // Each run repeats a cell 65535 times. Seventy make 4,587,450 cells, more than
                 // the 4,194,304 that 1024 columns by 4096 rows can hold.
                 for (int i = 0; i < 70; ++i) b.insert(b.end(), {1, 0, 0xFF, 0xFF, 'A', 7});
                 const Bytes tail = fixtures::font_rows(256, 16);
                 b.insert(b.end(), tail.begin(), tail.end());
                 b.resize(b.size() + 48);
                 return b;
               },
               "a compressed run past the end of the picture"},
        Damage{"tnd_header",
               [] { return patched(tundra_with([](Bytes& b) { b.push_back('A'); }), 1, {'t'}); },
               "no TundraDraw header"},
        Damage{"tnd_position_cut",
               [] { return cut(tundra_with([](Bytes& b) { fixtures::tundra_position(b, 1, 2); }), 1); },
               "a position command past the end of the data"},
        Damage{"tnd_colour_cut",
               [] {
                 return cut(tundra_with([](Bytes& b) { fixtures::tundra_glyph(b, 'A', 0x102030, 0x405060); }),
                            2);
               },
               "a colour command past the end of the data"},
        Damage{"tnd_column_80",
               [] { return tundra_with([](Bytes& b) { fixtures::tundra_position(b, 0, 80); }); },
               "a position at column 81 (at most 80)"},
        Damage{"tnd_row_huge",
               [] { return tundra_with([](Bytes& b) { fixtures::tundra_position(b, 0xFFFFFFFF, 0); }); },
               "a position at row 4294967296 (at most 4096)"},
        Damage{"tnd_empty", [] { return fixtures::tundra_header(); }, "no picture data"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Bin, WidthComesFromSauceElse160AndIceFromItsFlag) {
  struct Case {
    std::optional<SauceHints> sauce;
    int width;
    bool ice;
  };
  // With a first number of 5 the second is half the width: 66 gives 132, and 255 gives 510. The
  // last case has another first number, so its 80 columns are ignored and 160 stands. The final 1
  // is the flag that turns ice on.
  const std::vector<Case> cases{{std::nullopt, 160, false},
                                {SauceHints{5, 40, 0, 0, 0}, 80, false},
                                {SauceHints{5, 66, 0, 0, 1}, 132, true},
                                {SauceHints{5, 255, 0, 0, 1}, 510, true},
                                {SauceHints{1, 1, 80, 25, 0}, 160, false}};
  for (const Case& c : cases) {
    const auto cells = fixtures::pattern_cells(c.width, 3);
    const Loaded loaded = load_bin(fixtures::bin_pairs(cells), c.sauce);
    ASSERT_TRUE(loaded.picture) << loaded.reason;
    EXPECT_EQ(loaded.picture->width, c.width);
    EXPECT_EQ(loaded.picture->height, 3);
    EXPECT_EQ(loaded.picture->ice, c.ice);
    expect_cells(*loaded.picture, cells, "width " + std::to_string(c.width));
    EXPECT_FALSE(loaded.picture->palette);
    EXPECT_FALSE(loaded.picture->font);
  }
  EXPECT_EQ(load_bin(Bytes(40, 'x'), SauceHints{5, 0, 0, 0, 0}).reason, "a width of 0 columns");
}

TEST(Bin, ALastRowCutShortIsFilledWithBlanks) {
  auto cells = fixtures::pattern_cells(160, 2);
  // Leaves 170 cells, one full row and ten cells of the next, which still counts as a row.
  cells.resize(160 + 10);
  const Loaded loaded = load_bin(fixtures::bin_pairs(cells), std::nullopt);
  ASSERT_TRUE(loaded.picture);
  EXPECT_EQ(loaded.picture->height, 2);
  expect_cells(*loaded.picture, cells, "kept");
  // Column 10 is the first cell without data and column 159 the last of the row, so both ends of
  // the filling are checked.
  EXPECT_EQ(loaded.picture->at(10, 1), Cell{});
  EXPECT_EQ(loaded.picture->at(159, 1), Cell{});
}

TEST(Artworx, ThePaletteTakesTheTextColoursOfTheEgaPaletteAndTheFontIsKept) {
  const auto cells = fixtures::pattern_cells(80, 4);
  const Loaded loaded = load_artworx(fixtures::artworx(cells));
  ASSERT_TRUE(loaded.picture) << loaded.reason;
  const Picture& p = *loaded.picture;
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.height, 4);
  EXPECT_TRUE(p.ice);
  expect_cells(p, cells, "adf");
  // The file carries 64 palette entries and the picture wants 16. Colours 0 to 5 and 7 use the
  // entry of their own number, colour 6 uses entry 20, and colours 8 to 15 use 56 to 63.
  expect_palette(p, fixtures::dac_palette(64), {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63});
  ASSERT_TRUE(p.font);
  EXPECT_EQ(p.font->rows, fixtures::font_rows(256, 16));
}

TEST(IceDraw, RunsAndSingleCellsMakeTheSamePictureWithTheFontAndPaletteAtTheEnd) {
  for (const int width : {80, 45, 200}) {
    const auto cells = fixtures::pattern_cells(width, 5);
    for (const bool runs : {true, false}) {
      const Bytes file = fixtures::icedraw(static_cast<unsigned>(width), cells, runs);
      const Loaded loaded = load_icedraw(file);
      ASSERT_TRUE(loaded.picture) << loaded.reason;
      const Picture& p = *loaded.picture;
      EXPECT_EQ(p.width, width);
      EXPECT_EQ(p.height, 5);
      EXPECT_TRUE(p.ice);
      expect_cells(p, cells, "idf " + std::to_string(width) + (runs ? " runs" : " single"));
      expect_palette(p, fixtures::dac_palette(16, 9), {});
      ASSERT_TRUE(p.font);
      EXPECT_EQ(p.font->rows, fixtures::font_rows(256, 16));
      if (runs) {
        // Without runs the file would take two bytes a cell, 12 of header and 4144 of font (4096)
        // and palette (48). Being smaller proves that the fixture really wrote runs, so the two
        // passes test different input.
        EXPECT_LT(file.size(), cells.size() * 2 + 12 + 4144);
      }
    }
  }
}

TEST(Tundra, PositionsAndColourCommandsPlaceGlyphsWithTheirOwnColours) {
  Bytes b = fixtures::tundra_header();
  // A colour of -1 is left out of the command, and the one in force stays.
  fixtures::tundra_glyph(b, 'A', 0xFF0000, -1);  // red on the first black
  b.push_back('B');                              // the same colours
  fixtures::tundra_glyph(b, 'C', -1, 0x0000AA);  // now on blue
  // Row and column count from 0, so D lands in column 78, E in 79, the last, and F at the start of
  // the next row.
  fixtures::tundra_position(b, 2, 78);
  fixtures::tundra_glyph(b, 'D', 0x123456, 0xFEDCBA);  // both
  b.push_back('E');
  b.push_back('F');  // wraps to row 4
  const Loaded loaded = load_tundra(b);
  ASSERT_TRUE(loaded.picture) << loaded.reason;
  const Picture& p = *loaded.picture;
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.height, 4);
  ASSERT_EQ(p.true_colours.size(), p.cells.size());
  struct Want {
    int column, row;
    char glyph;
    Rgb fg, bg;
    std::uint8_t attr;
  };
  // The attribute holds the nearest of the 16 colours, background in the high half: 0x123456 comes
  // closest to dark grey, 8, and 0xFEDCBA to white, 15, which makes 0xF8. The exact colours are
  // kept beside it in true_colours under the same index.
  const std::vector<Want> wants{{0, 0, 'A', {255, 0, 0}, {0, 0, 0}, 0x04},
                                {1, 0, 'B', {255, 0, 0}, {0, 0, 0}, 0x04},
                                {2, 0, 'C', {255, 0, 0}, {0, 0, 170}, 0x14},
                                {78, 2, 'D', {0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}, 0xF8},
                                {79, 2, 'E', {0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}, 0xF8},
                                {0, 3, 'F', {0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}, 0xF8}};
  for (const Want& w : wants) {
    const std::size_t at = static_cast<std::size_t>(w.row * 80 + w.column);
    EXPECT_EQ(p.cells[at].glyph, w.glyph);
    EXPECT_EQ(p.cells[at].attr, w.attr) << w.glyph;
    EXPECT_EQ(p.true_colours[at].fg, w.fg) << w.glyph;
    EXPECT_EQ(p.true_colours[at].bg, w.bg) << w.glyph;
  }
  // One cell just after the glyphs of the first row and one in a row the position command skipped
  // must both stay blank.
  EXPECT_EQ(p.at(3, 0), Cell{});
  EXPECT_EQ(p.at(0, 1), Cell{});
}

}  // namespace
