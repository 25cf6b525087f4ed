/*
 * Follows a screen from its text source to the console: parse_screen_source turns palette, glyph
 * and colour sections into cells, crunch_screen packs cells into bytes, and decode_crunched_screen
 * unpacks bytes into screen memory. A cell may be unwritten, in which case decoding leaves what
 * was on the screen. The helpers build complete 25-row sources, so a malformed case can differ
 * from a good one in a single point.
 */
#include <string>
#include <vector>

#include "crunch/screen_source.h"
#include "joinform/screens.h"
#include "support.h"

namespace {

// A source with the given rows; rows not given are blank black.
std::string source(const std::string& palette, std::vector<std::string> glyphs,
                   std::vector<std::string> colours) {
  std::string out = "# test screen\npalette\n" + palette + "glyphs\n";
  // Adds missing rows but leaves the given ones as they are, which lets a case pass a row that is
  // too short.
  glyphs.resize(25, std::string(80, ' '));
  colours.resize(25, std::string(80, ' '));
  for (const auto& g : glyphs) out += "|" + g + "|\n";
  out += "colours\n";
  for (const auto& c : colours) out += "|" + c + "|\n";
  return out;
}

// s (UTF-8) padded to 80 cells.
std::string padded(std::string s, char with = ' ') {
  std::size_t cells = 0;
  // Counts characters by skipping UTF-8 continuation bytes: A─·↓ is 9 bytes but 4 cells, so 76 are
  // added. The text must not exceed 80 cells, because the subtraction below is unsigned.
  for (const char c : s) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return s + std::string(80 - cells, with);
}

// The first entry's key is itself a blank, so colour rows filled with blanks mean attribute 0x00.
const std::string base_palette = "  00   black\nw 7F   white on light grey\nb 81   blinking blue\n";

TEST(ScreenSource, ReadsGlyphsColoursAndUnwrittenCells) {
  const auto parsed = cruncher::parse_screen_source(
      source(base_palette, {padded("A─·↓"), padded("")}, {padded("wwbw", '.'), padded("", '.')}));
  ASSERT_TRUE(parsed.screen) << parsed.error;
  const auto& s = *parsed.screen;
  EXPECT_EQ(s.at(1, 1), (cruncher::SourceCell{'A', 0x7F, true}));
  EXPECT_EQ(s.at(2, 1), (cruncher::SourceCell{0xC4, 0x7F, true}));
  EXPECT_EQ(s.at(3, 1), (cruncher::SourceCell{0xFA, 0x81, true}));
  EXPECT_EQ(s.at(4, 1), (cruncher::SourceCell{25, 0x7F, true}));
  // A dot in the colour row marks a cell as unwritten. Row 3 was not given at all, so it holds
  // written black blanks instead.
  EXPECT_FALSE(s.at(5, 1).written);
  EXPECT_FALSE(s.at(1, 2).written);
  EXPECT_EQ(s.at(1, 3), (cruncher::SourceCell{' ', 0x00, true}));
}

TEST(ScreenSource, RejectsMalformedSources) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Unwritten cells are accepted only at the end of a row and under a blank glyph. The case with
  // too few rows is spelled out by hand because source() fills up to 25.
  const Case cases[] = {
      {"short row", source(base_palette, {"abc"}, {})},
      {"unknown colour key", source(base_palette, {}, {padded("z")})},
      {"unwritten cell before a written one", source(base_palette, {}, {padded(". w")})},
      {"unwritten cell with a glyph", source(base_palette, {padded("x")}, {padded("", '.')})},
      {"key given twice", source(base_palette + "w 70   again\n", {}, {})},
      {"bad attribute", source("q 7G   no\n", {}, {})},
      {"glyph without a code page 437 byte", source(base_palette, {padded("€")}, {})},
      {"too few rows", "palette\n  00\nglyphs\n|" + padded("") + "|\ncolours\n|" + padded("") + "|\n"},
      {"text before the sections", "hello\n" + source(base_palette, {}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = cruncher::parse_screen_source(c.text);
    EXPECT_FALSE(parsed.screen);
    EXPECT_FALSE(parsed.error.empty());
  }
}

class CrunchTest : public jtest::JoinformTest {};

TEST_F(CrunchTest, CrunchedScreenDecodesToTheSameCells) {
  cruncher::SourceScreen screen;
  // Wraps after 255, so the pattern repeats. n / 3 keeps an attribute for at most three cells and
  // stays at 85 or less, without the blink bit.
  std::uint8_t n = 0;
  for (auto& c : screen.cells) {
    c = cruncher::SourceCell{static_cast<std::uint8_t>(n % 7 == 0 ? ' ' : 'A' + n % 26),
                             static_cast<std::uint8_t>(n / 3), true};
    ++n;
  }
  // Long runs, characters below 32, blink, short rows, an empty row.
  for (int x = 1; x <= 80; ++x) screen.cells[static_cast<std::size_t>(80 + x - 1)] = {0xDB, 0x9A, true};
  screen.cells[162] = {24, 0x07, true};
  screen.cells[163] = {25, 0x07, true};
  screen.cells[164] = {0, 0x07, true};
  // Row 5 ends after column 9 and row 7, next, has no written cell, so the decoder must pass over
  // cells without touching them.
  for (int x = 10; x <= 80; ++x) screen.cells[static_cast<std::size_t>(4 * 80 + x - 1)] = {' ', 0, false};
  for (int x = 1; x <= 80; ++x) screen.cells[static_cast<std::size_t>(6 * 80 + x - 1)] = {' ', 0, false};
  for (int i = 8 * 80; i < 12 * 80; ++i) screen.cells[static_cast<std::size_t>(i)] = {' ', 0x1F, true};

  const auto bytes = cruncher::crunch_screen(screen);
  // The pattern has no '#', so a cell that decoding skipped can be told from one it wrote.
  fill_screen({'#', 0x4E});
  joinform::decode_crunched_screen(bytes, bytes.size(), text_console.screen_cells.data());
  for (int i = 0; i < 2000; ++i) {
    const auto& s = screen.cells[static_cast<std::size_t>(i)];
    const ScreenCell expected = s.written ? ScreenCell{s.ch, s.attr} : ScreenCell{'#', 0x4E};
    ASSERT_EQ(text_console.screen_cells[static_cast<std::size_t>(i)], expected) << "cell " << i;
  }
}

TEST_F(CrunchTest, RunsKeepABlankScreenSmall) {
  cruncher::SourceScreen screen;
  for (auto& c : screen.cells) c = {' ', 0x70, true};
  // Per row: a run of 80 blanks and the row advance; the colour once.
  EXPECT_EQ(cruncher::crunch_screen(screen).size(), 1u + 25u * 3u);
}

}  // namespace
