/*
 * Feeds short PCBoard and Avatar inputs to load_picture and compares the 80-column picture with
 * expected rows and single cells. Each table case then runs again through start_text_reader,
 * read_text_byte and finish_text, which must build the same cells, so an open command has to
 * survive from one byte to the next. A separate test covers empty input and the row limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artview/formats/picture.h"

using namespace artview::formats;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds the row from glyphs alone and cuts the blanks at its end, so expected rows need no
// padding to 80 and a blank row compares as an empty string.
std::string row_text(const Picture& p, int row) {
  std::string s;
  for (int c = 0; c < p.width; ++c) s.push_back(static_cast<char>(p.at(c, row).glyph));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A cell the case checks: where, which glyph, which attribute.
struct Spot {
  int column, row;
  char glyph;
  std::uint8_t attr;
};

struct TextCase {
  const char* name;
  Format format;
  std::string input;
  std::vector<std::string> rows;  // the picture's rows, trailing blanks cut
  std::vector<Spot> spots;
};

class TextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTable, GivesTheRowsAndColours) {
  const TextCase& c = GetParam();
  const Loaded loaded = load_picture(c.format, bytes(c.input), std::nullopt);
  // ASSERT rather than EXPECT, because the next line dereferences the picture.
  ASSERT_TRUE(loaded.picture) << loaded.reason;
  const Picture& p = *loaded.picture;
  EXPECT_EQ(p.format, c.format);
  EXPECT_EQ(p.width, 80);
  // The loop below indexes c.rows by picture row, so a different height has to stop the test here.
  ASSERT_EQ(p.height, static_cast<int>(c.rows.size()));
  for (int r = 0; r < p.height; ++r)
    EXPECT_EQ(row_text(p, r), c.rows[static_cast<std::size_t>(r)]) << "row " << r;
  for (const Spot& s : c.spots) {
    EXPECT_EQ(p.at(s.column, s.row).glyph, static_cast<std::uint8_t>(s.glyph)) << s.column << "," << s.row;
    EXPECT_EQ(p.at(s.column, s.row).attr, s.attr) << s.column << "," << s.row;
  }
  // The same bytes a byte at a time give the same picture.
  TextReader reader = start_text_reader(c.format);
  Grid grid;
  for (const char ch : c.input) read_text_byte(reader, grid, static_cast<std::uint8_t>(ch));
  // Must follow the last byte, since a command still open at the end is settled here. The table
  // wants an unfinished @X1 shown as text but a lone \x16 dropped.
  finish_text(reader, grid);
  // An empty grid counts as one blank row of 80 in the comparison.
  if (grid.cells.empty()) grid.cells.resize(80);
  EXPECT_EQ(grid.cells, p.cells);
}

// Opens the Avatar attribute command. The byte after it is the colour with bit 7 masked off, so
// \x9E gives 0x1E; blink needs its own command, \x16\x02, which turns that into 0x9E.
const std::string avt_attr = "\x16\x01";

// Positions in the inputs count from 1 and those in the spots from 0. In pcb_pos, @POS:10@ puts c
// at index 9 and @POS:1@ lets d overwrite a; in avt_goto the bytes 3 and 5 are row then column,
// giving cell (4, 2). Literals are split where a hex escape meets a hex digit, as \x9E before A,
// because the escape would otherwise take the letter in.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextTable,
    ::testing::Values(
        TextCase{"pcb_colours",
                 Format::pcboard,
                 "@X1FHi@X4Eyo\r\nx",
                 {"Hiyo", "x"},
                 {{0, 0, 'H', 0x1F}, {1, 0, 'i', 0x1F}, {2, 0, 'y', 0x4E}, {0, 1, 'x', 0x4E}}},
        TextCase{"pcb_lower_hex", Format::pcboard, "@X0aA", {"A"}, {{0, 0, 'A', 0x0A}}},
        TextCase{"pcb_cls", Format::pcboard, "old\r\nrows\r\n@CLS@new", {"new"}, {{0, 0, 'n', 0x07}}},
        TextCase{"pcb_pos", Format::pcboard, "ab@POS:10@c@POS:1@d", {"db       c"}, {{9, 0, 'c', 0x07}}},
        TextCase{"pcb_pos_past_width", Format::pcboard, "@POS:999@z", {std::string(79, ' ') + "z"}, {}},
        TextCase{"pcb_other_codes_as_they_are",
                 Format::pcboard,
                 "@USER@ @X@ @XG1 @POS:@ @POS:1234@ @CL@",
                 {"@USER@ @X@ @XG1 @POS:@ @POS:1234@ @CL@"},
                 {}},
        TextCase{"pcb_at_before_a_code",
                 Format::pcboard,
                 "@@X1Fa",
                 {"@a"},
                 {{0, 0, '@', 0x07}, {1, 0, 'a', 0x1F}}},
        TextCase{"pcb_open_code_at_the_end", Format::pcboard, "x@X1", {"x@X1"}, {}},
        TextCase{"pcb_ends_at_eof_mark",
                 Format::pcboard,
                 "a\x1A"
                 "b",
                 {"a"},
                 {}},
        TextCase{"pcb_wraps", Format::pcboard, std::string(81, 'w'), {std::string(80, 'w'), "w"}, {}},
        TextCase{"pcb_tab", Format::pcboard, "a\tb", {"a       b"}, {}},
        TextCase{"avt_attribute_masks_blink",
                 Format::avatar,
                 avt_attr + "\x9E"
                            "A"
                            "\x16\x02"
                            "B",
                 {"AB"},
                 {{0, 0, 'A', 0x1E}, {1, 0, 'B', 0x9E}}},
        TextCase{"avt_repeat",
                 Format::avatar,
                 "x\x19"
                 "="
                 "\x05"
                 "y",
                 {"x=====y"},
                 {{3, 0, '=', 0x07}}},
        TextCase{"avt_clear_sets_cyan",
                 Format::avatar,
                 "old\r\n\x0C"
                 "new",
                 {"new"},
                 {{0, 0, 'n', 0x03}}},
        TextCase{"avt_goto",
                 Format::avatar,
                 "a\x16\x08\x03\x05"
                 "b",
                 {"a", "", "    b"},
                 {{4, 2, 'b', 0x07}}},
        TextCase{"avt_moves",
                 Format::avatar,
                 "ab\x16\x05"
                 "c\x16\x04"
                 "d\x16\x03\x16\x03"
                 "e\x16\x06\x16\x06"
                 "f",
                 {"ac e  f", "  d"},
                 {}},
        TextCase{"avt_clear_to_end_of_line",
                 Format::avatar,
                 "abcdef\x16\x08\x01\x03" + avt_attr + "\x20\x16\x07",
                 {"ab"},
                 {{2, 0, ' ', 0x20}, {79, 0, ' ', 0x20}, {1, 0, 'b', 0x07}}},
        TextCase{"avt_unknown_command_passed_over",
                 Format::avatar,
                 "a\x16\x09"
                 "b",
                 {"ab"},
                 {}},
        TextCase{"avt_open_command_at_the_end", Format::avatar, "a\x16", {"a"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TextFormats, RefuseNothingAndStopAtTheTallestPicture) {
  for (const Format f : {Format::pcboard, Format::avatar}) {
    EXPECT_EQ(load_picture(f, {}, std::nullopt).reason, "no picture data");
    // max_rows - 1 line feeds put z on the last permitted row; one more makes the load fail
    // instead of cutting the picture short.
    const std::string many(static_cast<std::size_t>(max_rows - 1), '\n');
    const Loaded fits = load_picture(f, bytes(many + "z"), std::nullopt);
    ASSERT_TRUE(fits.picture) << fits.reason;
    EXPECT_EQ(fits.picture->height, max_rows);
    EXPECT_EQ(load_picture(f, bytes(many + "\nz"), std::nullopt).reason, "more than 4096 rows");
  }
  // A repeat and a goto cannot reach past the last row either.
  const Loaded far =
      load_avatar(bytes("\x16\x08\xFF\xFF"
                        "z"));
  ASSERT_TRUE(far.picture);
  // A row byte cannot exceed 255, which is below the limit and gives index 254; column 255 is held
  // to the last column, index 79.
  EXPECT_EQ(far.picture->height, 255);
  EXPECT_EQ(far.picture->at(79, 254).glyph, 'z');
}

}  // namespace
