/*
 * Checks the decoder for crunched screens, the routine that shows them, and the four stored
 * images. Small byte sequences first pin down what each code does, including at the ends of the
 * data and of the screen. The images are then decoded and compared cell by cell with the text
 * sources they are built from. The layout tests last hold fixed the areas that menus, forms and
 * animations write into, so a redrawn image that breaks those positions fails here.
 */
#include "joinform/screens.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "crunch/screen_source.h"
#include "support.h"

using console::ScreenCell;

namespace {

// Cells the decoder did not touch keep this.
constexpr ScreenCell kUntouched{'.', 0x4E};

// The screen is filled with a marker cell before decoding, so a cell that the decoder skipped can
// be told from one it wrote as a blank.
class DecoderTest : public jtest::JoinformTest {
 protected:
  void SetUp() override {
    JoinformTest::SetUp();
    fill_screen(kUntouched);
  }
  static void decode(const std::vector<std::uint8_t>& bytes) {
    joinform::decode_crunched_screen(bytes, bytes.size(), text_console.screen_cells.data());
  }
};

// Columns and rows count from 1, as in cell().
struct ExpectedCell {
  int x, y;
  ScreenCell cell;
};

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<ExpectedCell> expected;  // cells to check, written or untouched
};

TEST_F(DecoderTest, BytesMeanWhatTheTableSays) {
  // Codes below 16 set the foreground and 16 to 23 the background, each leaving the other part
  // alone: 14 then 17 gives 0x1E, and a later 20 gives 0x4E. Run counts are stored less one, so
  // 25, 255 writes 256 blanks: three rows of 80 and 16 cells of the fourth. Code 24 moves to the
  // row below the one where the current row began, not below where the writing stopped. That is
  // why a 100-cell run from row 1 is followed by y at the start of row 2, over cells already
  // written.
  const DecodeCase cases[] = {
      {"black on black before the first colour byte", {'A'}, {{1, 1, {'A', 0x00}}, {2, 1, kUntouched}}},
      {"foreground then background", {14, 17, 'B', 20, 'C'}, {{1, 1, {'B', 0x1E}}, {2, 1, {'C', 0x4E}}}},
      {"foreground keeps background", {19, 3, 'a', 12, 'b'}, {{1, 1, {'a', 0x33}}, {2, 1, {'b', 0x3C}}}},
      {"blank run of one", {25, 0}, {{1, 1, {' ', 0x00}}, {2, 1, kUntouched}}},
      {"blank run of 256 runs on over the rows",
       {9, 25, 255},
       {{1, 1, {' ', 0x09}},
        {80, 1, {' ', 0x09}},
        {1, 4, {' ', 0x09}},
        {16, 4, {' ', 0x09}},
        {17, 4, kUntouched}}},
      {"character run", {26, 2, 'x'}, {{1, 1, {'x', 0}}, {3, 1, {'x', 0}}, {4, 1, kUntouched}}},
      {"byte 25 inside a run is a character",
       {26, 0, 25, 'z'},
       {{1, 1, {25, 0}}, {2, 1, {'z', 0}}, {3, 1, kUntouched}}},
      {"control characters in runs",
       {26, 1, 24, 26, 0, 0},
       {{1, 1, {24, 0}}, {2, 1, {24, 0}}, {3, 1, {0, 0}}}},
      {"blink toggle", {27, 'a'}, {{1, 1, {'a', 0x80}}}},
      {"two toggles cancel", {27, 27, 'a'}, {{1, 1, {'a', 0x00}}}},
      {"foreground after a toggle keeps blink",
       {27, 12, 'a', 16, 'b'},
       {{1, 1, {'a', 0x8C}}, {2, 1, {'b', 0x8C}}}},
      {"bytes 28 to 31 write nothing", {28, 29, 30, 31, 'a'}, {{1, 1, {'a', 0}}, {2, 1, kUntouched}}},
      {"row advance after exactly 80 cells",
       {26, 79, 'x', 24, 'y'},
       {{80, 1, {'x', 0}}, {1, 2, {'y', 0}}, {2, 2, kUntouched}}},
      {"short row leaves the rest",
       {'a', 24, 'b'},
       {{1, 1, {'a', 0}}, {2, 1, kUntouched}, {1, 2, {'b', 0}}, {2, 2, kUntouched}}},
      {"row advance goes below where the row began",
       {26, 99, 'x', 24, 'y'},
       {{20, 2, {'x', 0}}, {1, 2, {'y', 0}}, {21, 2, kUntouched}, {1, 3, kUntouched}}},
      {"every row advance moves one row",
       {24, 24, 'c'},
       {{1, 1, kUntouched}, {1, 2, kUntouched}, {1, 3, {'c', 0}}}},
      {"characters 32 to 255 stand for themselves",
       {' ', 0xDB, 0xFF},
       {{1, 1, {' ', 0}}, {2, 1, {0xDB, 0}}, {3, 1, {0xFF, 0}}}},
      {"run cut off by the end: blank", {'a', 25}, {{1, 1, {'a', 0}}, {2, 1, kUntouched}}},
      {"run cut off by the end: character", {'a', 26, 5}, {{1, 1, {'a', 0}}, {2, 1, kUntouched}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp filled the screen once only, so each case has to wipe out the cells of the one before.
    fill_screen(kUntouched);
    decode(c.bytes);
    for (const auto& e : c.expected) EXPECT_EQ(cell(e.x, e.y), e.cell) << "at " << e.x << "," << e.y;
  }
}

TEST_F(DecoderTest, DataPastTheScreenIsDropped) {
  std::vector<std::uint8_t> bytes = {5};
  // Nine runs of 256 make 2304 cells, 304 more than the 2000 on the screen. The row advances and
  // the last run then start beyond the end, where an r on the screen would show that the position
  // had wrapped round.
  for (int i = 0; i < 9; ++i) bytes.insert(bytes.end(), {26, 255, 'q'});  // 2304 cells
  for (int i = 0; i < 40; ++i) bytes.push_back(24);
  bytes.insert(bytes.end(), {26, 255, 'r'});
  // The fields compared below belong to the same object as the cells, so a write running past the
  // array could show up in them.
  const auto console_before = text_console;
  decode(bytes);
  for (const auto& c : text_console.screen_cells) ASSERT_EQ(c, (ScreenCell{'q', 0x05}));
  // Nothing past the cells changed either.
  EXPECT_EQ(text_console.text_attr, console_before.text_attr);
  EXPECT_EQ(text_console.window_rect, console_before.window_rect);
  EXPECT_EQ(text_console.key_count, console_before.key_count);
}

TEST_F(DecoderTest, DestinationFurtherDownStopsAtTheLastCell) {
  const std::vector<std::uint8_t> bytes = {26, 255, 'x', 24, 'y'};
  // From column 11 only 70 cells remain on the last row, so the other 186 of the run are dropped.
  // The limit is the end of the screen, not 2000 cells from the destination.
  joinform::decode_crunched_screen(bytes, bytes.size(), &console::cell_at(11, 25));
  EXPECT_EQ(cell(10, 25), kUntouched);
  EXPECT_EQ(cell(11, 25), (ScreenCell{'x', 0}));
  EXPECT_EQ(cell(80, 25), (ScreenCell{'x', 0}));
  EXPECT_EQ(cell(80, 24), kUntouched);
}

TEST_F(DecoderTest, DecodesOnlyTheGivenLength) {
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
  joinform::decode_crunched_screen(bytes, 2, text_console.screen_cells.data());
  // The dot is the filler cell, which shows that c was not decoded.
  EXPECT_EQ(text(1, 3, 1), "ab.");
  fill_screen(kUntouched);
  joinform::decode_crunched_screen(bytes, 0, text_console.screen_cells.data());
  EXPECT_EQ(cell(1, 1), kUntouched);
  // A length beyond the image reads no further than the image.
  const std::vector<std::uint8_t> one = {'z'};
  // The length exceeds the span's single byte, so the smaller of the two has to bound the reading.
  joinform::decode_crunched_screen(std::span(one), 500, text_console.screen_cells.data());
  EXPECT_EQ(text(1, 2, 1), "z.");
}

TEST_F(DecoderTest, MovesNoCursorAndKeepsTheTextColour) {
  console::goto_xy(12, 7);
  text_console.text_attr = 0x3A;
  // Colours, blink and a row advance are all used here, since these are the codes that could
  // disturb the console's own cursor or attribute.
  decode({4, 17, 27, 'a', 'b', 24, 'c'});
  EXPECT_EQ(console::where_x(), 12);
  EXPECT_EQ(console::where_y(), 7);
  EXPECT_EQ(text_console.text_attr, 0x3A);
}

class ShowScreenTest : public jtest::JoinformTest {};

TEST_F(ShowScreenTest, BlanksToBlackAndKeepsForegroundAndBlink) {
  fill_screen({'#', 0x4E});
  console::goto_xy(40, 20);
  text_console.text_attr = 0x9C;
  const std::vector<std::uint8_t> bytes = {15, 'a', 24, 'b'};
  joinform::show_screen(joinform::CrunchedScreen{bytes});
  // Only the background bits are cleared: 0x9C is blink, background 1 and foreground 12, and 0x8C
  // keeps the blink and the foreground. The blanked cells take this value, while the image begins
  // with its own colour.
  EXPECT_EQ(text_console.text_attr, 0x8C);
  EXPECT_EQ(cell(1, 1), (ScreenCell{'a', 0x0F}));
  EXPECT_EQ(cell(1, 2), (ScreenCell{'b', 0x0F}));
  EXPECT_EQ(cell(2, 1), (ScreenCell{' ', 0x8C}));
  EXPECT_EQ(cell(80, 25), (ScreenCell{' ', 0x8C}));
  EXPECT_EQ(console::where_x(), 1);
  EXPECT_EQ(console::where_y(), 1);
}

// The stored images against the sources they were crunched from.
struct Image {
  const char* source;
  const joinform::CrunchedScreen* image;
  void (*draw)();
};

// The title is drawn through a lambda without captures, which converts to the plain function
// pointer that the table holds.
const Image images[] = {
    {"title.screen", &joinform::title_screen, [] { joinform::show_screen(joinform::title_screen); }},
    {"menu.screen", &joinform::menu_screen, joinform::draw_menu_screen},
    {"personal.screen", &joinform::personal_screen, joinform::draw_personal_screen},
    {"skill.screen", &joinform::skill_screen, joinform::draw_skill_screen},
};

cruncher::SourceScreen load_source(const char* name) {
  // Binary mode keeps the bytes as they are stored, without any newline translation.
  std::ifstream in(std::string(QZ_SCREEN_SOURCES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = cruncher::parse_screen_source(text.str());
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // instead and an empty screen returned, so the caller can go on.
  if (!parsed.screen) ADD_FAILURE() << name << ": " << parsed.error;
  return parsed.screen.value_or(cruncher::SourceScreen{});
}

TEST_F(ShowScreenTest, EachImageDecodesToItsSource) {
  for (const Image& im : images) {
    SCOPED_TRACE(im.source);
    const cruncher::SourceScreen source = load_source(im.source);
    // The filler differs from the blank expected in unwritten cells, so a draw function that
    // failed to clear the screen first is caught.
    fill_screen({'#', 0x4E});
    text_console.text_attr = 0x07;
    im.draw();
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        const cruncher::SourceCell& s = source.at(x, y);
        // Cells the source leaves open show the clearing blank, which takes the text attribute
        // 0x07 set above; its background is already black.
        const ScreenCell expected = s.written ? ScreenCell{s.ch, s.attr} : ScreenCell{' ', 0x07};
        ASSERT_EQ(cell(x, y), expected) << "column " << x << ", row " << y;
      }
    }
  }
}

TEST_F(ShowScreenTest, ImagesStayWellBelowAFullScreenOfCells) {
  for (const Image& im : images) {
    SCOPED_TRACE(im.source);
    // The screen has 80 by 25, or 2000, cells, so the image must take less than one byte per cell.
    // Its last byte, 24, is the row advance that closes the final row.
    EXPECT_LT(im.image->bytes.size(), 2000u);
    EXPECT_EQ(im.image->bytes.back(), 24);
  }
}

// Layouts that the menus and forms write into.
class LayoutTest : public jtest::JoinformTest {
 protected:
  // The foreground is ignored because it does not show on a blank, and the mask also leaves out
  // the blink bit.
  static bool blank_black(int x, int y) { return cell(x, y).ch == ' ' && (cell(x, y).attr & 0x70) == 0; }
  static bool grey_blank(int x, int y) { return cell(x, y).ch == ' ' && (cell(x, y).attr & 0x70) == 0x70; }
  // The frames are drawn in two shades, 0x01 and 0x09, and either one may stand at a given place.
  static bool frame_colour(int x, int y) { return cell(x, y).attr == 0x01 || cell(x, y).attr == 0x09; }
};

// Labels start at column 6, so the marker's column follows from the length: Alias has 5 letters,
// fills 6 to 10 and has its marker at 11. The input area begins right after the marker.
struct FieldLabel {
  int row;
  std::string label;
  int marker;
  int field_end;
};

TEST_F(LayoutTest, PersonalScreenLabelsMarkersAndFreeFields) {
  joinform::draw_personal_screen();
  const FieldLabel labels[] = {
      {10, "Alias", 11, 36},
      {11, "Real Name", 15, 36},
      {12, "Date of Birth", 19, 36},
      {13, "Phone", 11, 36},
      {14, "Data/BBS", 14, 36},
      {18, "Address", 13, 75},
      {19, "City State", 16, 75},
      {20, "Do you run a BBS?", 23, 75},
      {21, "If so, list the name & number", 35, 75},
      {22, "How long have you been BBSing?", 36, 75},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.label);
    const int n = static_cast<int>(l.label.size());
    // Guards the table itself, so that a label edited without its marker stops the test before the
    // cell checks mislead.
    ASSERT_EQ(l.marker, 6 + n);
    EXPECT_EQ(text(6, 5 + n, l.row), l.label);
    // The first letter is dark, the second lighter and the rest bright, all on grey. Blanks inside
    // a label are left out of the check below, as their foreground does not show.
    EXPECT_EQ(cell(6, l.row).attr, 0x71);
    EXPECT_EQ(cell(7, l.row).attr, 0x79);
    for (int x = 8; x < l.marker; ++x) {
      if (cell(x, l.row).ch != ' ') {
        EXPECT_EQ(cell(x, l.row).attr, 0x7F) << "column " << x;
      }
    }
    EXPECT_EQ(cell(l.marker, l.row), (ScreenCell{0xFA, 0x78}));
    // Two more columns than field_end must be grey blanks, so for Alias the check runs from 12 to
    // 38.
    for (int x = l.marker + 1; x <= l.field_end + 2; ++x) EXPECT_TRUE(grey_blank(x, l.row)) << "column " << x;
  }
}

TEST_F(LayoutTest, PersonalScreenTitlesHelpPanelAndFrame) {
  joinform::draw_personal_screen();
  for (int x = 1; x <= 80; ++x) EXPECT_TRUE(blank_black(x, 1)) << "row 1, column " << x;
  EXPECT_EQ(text(18, 36, 9), "[Personal Infoform]");
  EXPECT_EQ(attrs(19, 35, 9), same("7F", 17));
  EXPECT_EQ(text(57, 62, 9), "[Help]");
  const char* help[] = {"Use the Arrow Keys [↓/↑] to", "move back and forth between",
                        "fields, <ENTER> to edit, and", "<ESC> to exit to the main menu.",
                        "Please fill all sections!"};
  for (int i = 0; i < 5; ++i) {
    const std::string line = help[i];
    // An arrow takes several bytes in the string but one cell on the screen, so the byte length
    // would give a wrong last column.
    const int n = static_cast<int>(jtest::cp(line).size());
    EXPECT_EQ(text(45, 44 + n, 10 + i), line);
    for (int x = 42; x <= 78; ++x) EXPECT_EQ(cell(x, 10 + i).attr & 0x70, 0x70) << "column " << x;
    for (int x = 45; x < 45 + n; ++x) {
      if (cell(x, 10 + i).ch != ' ') {
        EXPECT_EQ(cell(x, 10 + i).attr, 0x7F) << "column " << x;
      }
    }
  }
  // The arrows are the control glyphs 25 and 24.
  EXPECT_EQ(cell(65, 10).ch, 25);
  EXPECT_EQ(cell(67, 10).ch, 24);
  for (int y = 9; y <= 15; ++y) {
    for (int x : {2, 41, 80}) EXPECT_TRUE(frame_colour(x, y)) << x << "," << y;
  }
}

// The logo lies in columns 4 to 34 of rows 2 to 6. The rest of the band must be black blanks, so
// that shifting the band moves no foreign cells into view.
TEST_F(LayoutTest, FormLogoBandSlidesWithoutSmearing) {
  for (auto draw : {joinform::draw_personal_screen, joinform::draw_skill_screen}) {
    draw();
    for (int y = 2; y <= 6; ++y) {
      for (int x = 3; x <= 77; ++x) {
        const ScreenCell& c = cell(x, y);
        if (x < 4 || x > 34) {
          EXPECT_TRUE(blank_black(x, y)) << x << "," << y;
        } else if (c.ch != ' ') {
          EXPECT_TRUE(frame_colour(x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(LayoutTest, SkillScreenPanelsAndFreeTextMarkers) {
  joinform::draw_skill_screen();
  for (int x = 1; x <= 80; ++x) EXPECT_TRUE(blank_black(x, 1));
  EXPECT_EQ(text(18, 33, 9), "[Skill Infoform]");
  EXPECT_EQ(attrs(19, 32, 9), same("7F", 14));
  // These rows must be empty grey, since whatever the image held here would show between texts
  // written later.
  for (int y = 10; y <= 15; ++y) {
    for (int x = 6; x <= 75; ++x) EXPECT_TRUE(grey_blank(x, y)) << x << "," << y;
  }
  for (int x = 6; x <= 77; ++x) EXPECT_TRUE(grey_blank(x, 19)) << x;
  for (int y = 20; y <= 23; ++y) {
    // The four free-text lines have their marker at column 6 with no label before it, which leaves
    // 7 to 75 for input.
    EXPECT_EQ(cell(6, y), (ScreenCell{0xFA, 0x78})) << "row " << y;
    for (int x = 7; x <= 75; ++x) EXPECT_TRUE(grey_blank(x, y)) << x << "," << y;
  }
  for (int y = 9; y <= 24; ++y) {
    for (int x : {2, 80}) EXPECT_TRUE(frame_colour(x, y)) << x << "," << y;
  }
}

TEST_F(LayoutTest, MenuScreenLeavesThePanelAreaBlack) {
  joinform::draw_menu_screen();
  // The panel, its entries and the status lines are written over this area, so anything drawn here
  // by the image would show through around them.
  for (int y = 10; y <= 22; ++y) {
    for (int x = 29; x <= 80; ++x) ASSERT_TRUE(blank_black(x, y)) << x << "," << y;
  }
  const std::string generator = "GENERATOR";
  // The nine letters stand 8 columns apart, from 8 to 72. The menu tests use the G at column 8 to
  // recognise this screen.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(cell(8 + 8 * i, 8).ch, generator[static_cast<std::size_t>(i)]);
  for (int x = 30; x <= 78; ++x) {
    EXPECT_TRUE(cell(x, 9).attr == 0x05 || cell(x, 9).attr == 0x0D) << "row 9, column " << x;
  }
  for (int x = 30; x <= 79; ++x) {
    EXPECT_EQ(cell(x, 23).ch, 0xC4) << x;
    EXPECT_TRUE(cell(x, 23).attr == 0x05 || cell(x, 23).attr == 0x0D) << "row 23, column " << x;
  }
  EXPECT_EQ(row(24), "");
  const std::string credit = row(25);
  // Index 19 is column 20, so the credit has to lie within columns 20 to 60.
  EXPECT_GE(credit.find_first_not_of(' '), 19u);
  EXPECT_LE(credit.size(), 60u);
  int logo_cells = 0;
  for (int y = 10; y <= 22; ++y) {
    for (int x = 2; x <= 28; ++x) logo_cells += cell(x, y).ch != ' ';
  }
  // A lower bound is enough to show that a logo is there, without fixing its drawing.
  EXPECT_GT(logo_cells, 50);
}

TEST_F(LayoutTest, TitleScreenPanelBoxesAndCreditBand) {
  fill_screen({'#', 0x4E});
  joinform::show_screen(joinform::title_screen);
  for (int y : {1, 2, 3, 22, 23, 24, 25}) EXPECT_EQ(row(y), "") << "row " << y;
  // Rows 4 to 11 of this panel are the ones the marquee turns, in these same columns 2 to 79.
  for (int y = 4; y <= 13; ++y) {
    for (int x = 2; x <= 79; ++x) EXPECT_EQ(cell(x, y).attr & 0x70, 0x10) << x << "," << y;
  }
  int logo_cells = 0;
  for (int y = 5; y <= 11; ++y) {
    for (int x = 2; x <= 79; ++x) logo_cells += cell(x, y).ch != ' ';
  }
  EXPECT_GT(logo_cells, 150);
  EXPECT_EQ(text(2, 16, 14), "┌─────────────┐");
  EXPECT_EQ(text(2, 16, 16), "└─────────────┘");
  EXPECT_EQ(text(64, 79, 14), "┌──────────────┐");
  EXPECT_EQ(text(64, 79, 16), "└──────────────┘");
  for (int y = 17; y <= 21; ++y) {
    for (int x = 2; x <= 79; ++x) EXPECT_EQ(cell(x, y).attr & 0x70, 0x70) << x << "," << y;
  }
  for (int y = 18; y <= 20; ++y) {
    const std::string line = text(2, 79, y);
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos) << "row " << y;
    const auto right = line.size() - 1 - last;
    // The blanks left and right may differ by one, as an odd remainder cannot be split evenly: 71
    // characters in 78 columns leave 3 and 4. The larger is reduced by the smaller because the
    // values are unsigned.
    EXPECT_LE(first > right ? first - right : right - first, 1u) << "row " << y << " is not centred";
  }
}

}  // namespace
