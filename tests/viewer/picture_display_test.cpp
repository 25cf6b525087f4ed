// The other picture formats in the viewer: shown paced a cell or a byte at
// a time, with their own colours in the console's true-colour layer, the
// view keys at the prompt, and the one-line reason for a refused file.
#include <algorithm>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "artview/archive.h"
#include "artview/display.h"
#include "artview/picture_file.h"
#include "console/canvas.h"
#include "support/text_format_fixtures.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using artview::PaceMode;
using console::cell_at;
using console::text_console;
using fixtures::Bytes;
using fixtures::CellPair;

namespace {

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Widens a 6-bit palette value to 8 bits by repeating its top two bits at the bottom, so 63
// becomes 252 | 3 = 255 and 42 becomes 168 | 2 = 170. It expects 0 to 63; the cast drops higher
// bits.
std::uint8_t dac8(std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

class PictureDisplay : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  void SetUp() override {
    InScratchDir::SetUp();
    console::start_console(hb);
    ansi::start_ansi_engine();
    // The viewer state is a global that tests change through view_speed, so each test starts from
    // a fresh one.
    artview::viewer = artview::ViewerState{};
  }
  void TearDown() override {
    artview::remove_archive_scratch_dir();
    InScratchDir::TearDown();
  }

  // What the screen held when the prompt first waited, and the keys typed
  // there then (Enter last).
  struct AtPrompt {
    std::int64_t ms = -1;
    std::vector<console::ScreenCell> cells;
    std::vector<console::CellColours> colours;  // empty without a layer
    std::string row25;
  };
  // Runs one display to its end and returns a snapshot for each wait at the prompt. The snapshot
  // is taken before the next key goes in, so entry 0 is the untouched view and entry k the view
  // after k keys; n scans give n + 1 entries.
  std::vector<AtPrompt> show(std::string_view name, PaceMode mode, std::vector<std::uint8_t> scans = {}) {
    std::vector<AtPrompt> seen;
    // Times are taken relative to this start, so a second show in the same test does not count the
    // first one's time.
    const std::int64_t start = hb.now_ms();
    hb.on_wait = [&](console::HeadlessBackend& b) {
      AtPrompt at;
      at.ms = b.now_ms() - start;
      at.cells.assign(text_console.screen_cells.begin(), text_console.screen_cells.end());
      if (const auto* layer = text_console.screen_cells.colours())
        at.colours.assign(layer, layer + console::screen_size);
      at.row25 = console::row_text(text_console, 25);
      seen.push_back(at);
      // The size already includes this snapshot. With two scans, waits 1 and 2 send scans[0] and
      // scans[1], and wait 3 sends the Enter that ends the prompt.
      if (seen.size() <= scans.size()) {
        b.press_extended(scans[seen.size() - 1]);
      } else {
        b.type("\r");
      }
    };
    artview::show_ansi_file(name, mode);
    // The handler holds references to locals of this function, so it must be gone before they are.
    hb.on_wait = nullptr;
    return seen;
  }
};

// The screen cell (x, y) at a prompt against the picture's cell.
void expect_shows(const std::vector<console::ScreenCell>& screen, int x, int y, CellPair want,
                  const std::string& what) {
  // Screen places count from 1 and the cells from 0, row by row: column 1 of row 24 is cell 23 *
  // 80 = 1840.
  const console::ScreenCell got = screen[static_cast<std::size_t>((y - 1) * 80 + x - 1)];
  EXPECT_EQ(got.ch, want.glyph) << what << " at " << x << "," << y;
  EXPECT_EQ(got.attr, want.attr) << what << " at " << x << "," << y;
}

struct FormatCase {
  const char* file;
  std::function<Bytes()> make;
  int width, height;
  bool own_font;
};

// Every binary format: the last 24 rows of the picture on rows 1 to 24,
// its first 80 columns, the prompt's note where it has its own font.
TEST_F(PictureDisplay, EachBinaryFormatShowsItsCellsAndTheFontNote) {
  // The sizes cover wider than the screen, taller than the 24 picture rows, and shorter. WIDE.BIN
  // carries no width of its own here, so the 160 columns have to come from the viewer's default.
  const std::vector<FormatCase> cases{
      {"WIDE.BIN", [] { return fixtures::bin_pairs(fixtures::pattern_cells(160, 30)); }, 160, 30, false},
      {"PIECE.XB",
       [] {
         fixtures::XBinFields f;
         f.width = 100, f.height = 10, f.compression = 1, f.font = true, f.palette = true;
         return fixtures::xbin(f, fixtures::pattern_cells(100, 10));
       },
       100, 10, true},
      {"OLD.ADF", [] { return fixtures::artworx(fixtures::pattern_cells(80, 40)); }, 80, 40, true},
      {"ICE.IDF", [] { return fixtures::icedraw(80, fixtures::pattern_cells(80, 12)); }, 80, 12, true},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(dir / c.file, as_text(c.make()));
    artview::viewer.view_speed = 4;
    const auto seen = show(c.file, PaceMode::jittered);
    ASSERT_EQ(seen.size(), 1u);
    const auto cells = fixtures::pattern_cells(c.width, c.height);
    // A 30-row picture starts at its row index 6 and a 40-row one at 16; the 10- and 12-row ones
    // start at 0.
    const int top = std::max(0, c.height - 24);
    for (int y = 1; y <= std::min(24, c.height); ++y) {
      for (const int x : {1, 2, 40, 80}) {
        // The picture index steps by the picture's own width, not by 80: the top left of WIDE.BIN
        // is cell 6 * 160 = 960.
        expect_shows(seen[0].cells, x, y, cells[static_cast<std::size_t>((top + y - 1) * c.width + x - 1)],
                     c.file);
      }
    }
    EXPECT_TRUE(seen[0].row25.starts_with("Press [Enter] :")) << seen[0].row25;
    // Compared both ways, so WIDE.BIN also fails if the note turns up without a font.
    EXPECT_EQ(seen[0].row25.find("own font: shown in the PNG render") != std::string::npos, c.own_font)
        << seen[0].row25;
    EXPECT_FALSE(text_console.screen_cells.has_colours()) << "the layer stays after the display";
    EXPECT_FALSE(text_console.ice_colours);
  }
}

// A piece with its own palette shows those colours in the true-colour
// layer, iCE backgrounds included.
TEST_F(PictureDisplay, APaletteGoesToTheTrueColourLayer) {
  fixtures::XBinFields f;
  f.width = 80, f.height = 3, f.palette = true, f.ice = true;
  const auto cells = fixtures::pattern_cells(80, 3);
  write_file(dir / "PAL.XB", as_text(fixtures::xbin(f, cells)));
  const auto seen = show("PAL.XB", PaceMode::steady);
  ASSERT_EQ(seen.size(), 1u);
  // The colours are copied only when a layer exists, so this size check proves the layer and
  // guards the indexing below.
  ASSERT_EQ(seen[0].colours.size(), console::screen_size);
  const Bytes dac = fixtures::dac_palette(16);
  const auto colour = [&](int index) {
    const auto i = static_cast<std::size_t>(index) * 3;
    return console::make_true_colour(dac8(dac[i]), dac8(dac[i + 1]), dac8(dac[i + 2]));
  };
  // The picture is as wide as the screen and fits on it, so one index serves both.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(seen[0].colours[i].fg, colour(cells[i].attr & 0x0F)) << i;
    // With iCE colours all four high bits pick the background: attribute 0x9F means colour 9, not
    // colour 1 blinking.
    EXPECT_EQ(seen[0].colours[i].bg, colour(cells[i].attr >> 4)) << i;
  }
}

// Paced a cell at a time: steady level 1 waits 4 ms a shown cell, and the
// cells beyond the 80 shown columns cost nothing.
TEST_F(PictureDisplay, PacedACellAtATimeOverTheShownColumns) {
  struct Case {
    const char* file;
    int width, rows;
  };
  for (const Case& c : {Case{"NARROW.BIN", 80, 3}, Case{"WIDE.BIN", 160, 3}, Case{"SMALL.BIN", 40, 2}}) {
    SCOPED_TRACE(c.file);
    const auto cells = fixtures::pattern_cells(c.width, c.rows);
    // The SAUCE record for this type gives the width as half the columns, so 160 is stored as 80.
    // Without it the 80- and 40-column files would be read at the default width.
    write_file(dir / c.file, as_text(fixtures::with_sauce(fixtures::bin_pairs(cells), 5,
                                                          static_cast<std::uint8_t>(c.width / 2))));
    artview::viewer.view_speed = 1;
    const auto seen = show(c.file, PaceMode::steady);
    ASSERT_EQ(seen.size(), 1u);
    // 80 by 3 and 160 by 3 both take 4 * 80 * 3 = 960 ms, and 40 by 2 takes 320 ms.
    EXPECT_EQ(seen[0].ms, 4 * std::min(c.width, 80) * c.rows);
  }
}

// Paced a byte at a time for the text formats; Esc draws the rest at once.
TEST_F(PictureDisplay, TextFormatsArePacedAByteAtATimeAndEscDrawsTheRest) {
  const std::string pcb = "@X1FHello@X4E world\r\n@POS:20@there";
  write_file(dir / "BBS.PCB", pcb);
  artview::viewer.view_speed = 1;
  const auto seen = show("BBS.PCB", PaceMode::steady);
  ASSERT_EQ(seen.size(), 1u);
  // Colour and position codes cost time like the text: 34 bytes make 136 ms.
  EXPECT_EQ(seen[0].ms, 4 * static_cast<std::int64_t>(pcb.size()));
  expect_shows(seen[0].cells, 1, 1, {'H', 0x1F}, "pcb");
  expect_shows(seen[0].cells, 7, 1, {'w', 0x4E}, "pcb");
  // @POS:20@ moves to column 20, and the colour set on the first line carries over the line break.
  expect_shows(seen[0].cells, 20, 2, {'t', 0x4E}, "pcb");

  // The colour bytes run from 1 to 15, so some equal a line feed or carriage return and must be
  // taken as the colour, not as a line end.
  std::string avt;
  for (int i = 0; i < 60; ++i)
    avt += "\x16\x01" + std::string(1, static_cast<char>(1 + i % 15)) + "row " + std::to_string(i) + "\r\n";
  write_file(dir / "LONG.AVT", avt);
  // The first show moved the clock on, so it goes back to zero before the Esc is queued at 100.
  hb.clock_ns = 0;
  hb.press(console::Key{console::ascii::esc, 0}, 100);
  const auto rest = show("LONG.AVT", PaceMode::steady);
  ASSERT_EQ(rest.size(), 1u);
  // At 4 ms a byte the 650 bytes would take 2600 ms, so a time under 200 shows that Esc ended the
  // pacing.
  EXPECT_LT(rest[0].ms, 200);
  // The last of the 60 rows on row 24, in its colour.
  expect_shows(rest[0].cells, 1, 24, {'r', static_cast<std::uint8_t>(1 + 59 % 15)}, "avt");
  // At full speed too, the view ends on the last rows.
  artview::viewer.view_speed = 4;
  const auto fast = show("LONG.AVT", PaceMode::jittered);
  ASSERT_EQ(fast.size(), 1u);
  expect_shows(fast[0].cells, 1, 24, {'r', static_cast<std::uint8_t>(1 + 59 % 15)}, "avt at full speed");
  // The top row is 60 - 24 = 36, so column 5 holds the 3 of "row 36" in colour 7.
  expect_shows(fast[0].cells, 5, 1, {'3', static_cast<std::uint8_t>(1 + 36 % 15)}, "avt at full speed");
}

// The view keys move over the whole picture at the prompt.
TEST_F(PictureDisplay, TheViewScrollsAndPansAtThePrompt) {
  const auto cells = fixtures::pattern_cells(160, 30);
  write_file(dir / "WIDE.BIN", as_text(fixtures::bin_pairs(cells)));
  artview::viewer.view_speed = 4;
  const std::vector<std::uint8_t> keys{0x47, 0x4D, 0x4D,
                                       0x50, 0x4F, 0x4B};  // Home, Right twice, Down, End, Left
  const auto seen = show("WIDE.BIN", PaceMode::jittered, keys);
  ASSERT_EQ(seen.size(), keys.size() + 1);
  struct Place {
    int top, left;
  };
  // The view opens at the bottom, 30 - 24 = 6. Right and Left move 8 columns, and Home and End
  // change the row but keep the column.
  const std::vector<Place> places{{6, 0}, {0, 0}, {0, 8}, {0, 16}, {1, 16}, {6, 16}, {6, 8}};
  for (std::size_t k = 0; k < places.size(); ++k) {
    // The four corners are enough to catch an error in either the scroll or the pan.
    for (const int y : {1, 24}) {
      for (const int x : {1, 80}) {
        const auto at = static_cast<std::size_t>((places[k].top + y - 1) * 160 + places[k].left + x - 1);
        expect_shows(seen[k].cells, x, y, cells[at], "after key " + std::to_string(k));
      }
    }
  }
}

TEST(ViewPlace, KeysStayInsideThePicture) {
  using artview::view_place_after;
  using artview::ViewPlace;
  struct Case {
    ViewPlace from;
    int width, rows;
    std::uint8_t scan;
    ViewPlace want;
  };
  // Top stays within 0 and rows - 24, left within 0 and width - 80, both 0 for a smaller picture.
  // Page Down from 90 of 100 rows is pulled back to 76, Right from 76 stops at 80, and a key that
  // is no view key leaves the place alone.
  const std::vector<Case> cases{
      {{0, 0}, 160, 30, 0x48, {0, 0}},    {{0, 0}, 160, 30, 0x50, {1, 0}},
      {{6, 0}, 160, 30, 0x50, {6, 0}},    {{0, 0}, 160, 100, 0x51, {24, 0}},
      {{90, 0}, 160, 100, 0x51, {76, 0}}, {{50, 0}, 160, 100, 0x49, {26, 0}},
      {{50, 8}, 160, 100, 0x47, {0, 8}},  {{0, 0}, 160, 100, 0x4F, {76, 0}},
      {{0, 76}, 160, 10, 0x4D, {0, 80}},  {{0, 80}, 160, 10, 0x4D, {0, 80}},
      {{0, 4}, 160, 10, 0x4B, {0, 0}},    {{0, 0}, 80, 10, 0x4D, {0, 0}},
      {{0, 0}, 40, 10, 0x50, {0, 0}},     {{3, 3}, 160, 30, 0x3B, {3, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_place_after(c.from, c.width, c.rows, c.scan), c.want)
        << c.from.top << "," << c.from.left << " key " << int{c.scan};
  }
}

TEST_F(PictureDisplay, ARefusedFileGivesItsReasonInOneLine) {
  struct Case {
    const char* file;
    Bytes bytes;
    const char* line;
  };
  fixtures::XBinFields f;
  f.width = 0;
  Bytes zero_width = fixtures::xbin(f, {});
  f.width = 8, f.height = 50;
  // The header claims 50 rows of 8, but only 16 cells follow, which gives the 2 rows named in the
  // message.
  Bytes too_tall = fixtures::xbin(f, fixtures::pattern_cells(8, 2));
  const std::vector<Case> cases{
      {"ZERO.XB", zero_width, "Cannot show ZERO.XB: a width of 0 columns"},
      {"TALL.XB", too_tall, "Cannot show TALL.XB: a height of 50 rows beyond the data (2 rows there)"},
      {"NONE.TND", fixtures::tundra_header(), "Cannot show NONE.TND: no picture data"}};
  for (const Case& c : cases) {
    write_file(dir / c.file, as_text(c.bytes));
    const auto seen = show(c.file, PaceMode::steady);
    // A refusal still stops at the prompt once, so its reason can be read.
    ASSERT_EQ(seen.size(), 1u);
    std::string row1;
    for (int x = 0; x < 80; ++x)
      row1.push_back(static_cast<char>(seen[0].cells[static_cast<std::size_t>(x)].ch));
    // Trailing blanks are cut before comparing. On a blank row npos + 1 wraps to 0, giving an
    // empty string and a plain mismatch.
    EXPECT_EQ(row1.substr(0, row1.find_last_not_of(' ') + 1), c.line);
  }
}

// Through Temp.Dat (command 6), the member's own name tells the format.
TEST_F(PictureDisplay, TheNameGivenTellsTheFormatOfTempDat) {
  const auto cells = fixtures::pattern_cells(80, 3);
  fixtures::XBinFields f;
  f.width = 80, f.height = 3;
  write_file(dir / "Temp.Dat", as_text(fixtures::xbin(f, cells)));
  std::vector<console::ScreenCell> shown;
  // The show helper passes no member name, so this test sets its own handler, which keeps the
  // screen and answers with Enter.
  hb.on_wait = [&](console::HeadlessBackend& b) {
    shown.assign(text_console.screen_cells.begin(), text_console.screen_cells.end());
    b.type("\r");
  };
  artview::show_ansi_file("Temp.Dat", PaceMode::steady, "PIECE.XB");
  hb.on_wait = nullptr;
  // Still empty if the prompt was never reached, and the indexing below would then be out of
  // range.
  ASSERT_FALSE(shown.empty());
  for (const int x : {1, 33, 80})
    expect_shows(shown, x, 2, cells[static_cast<std::size_t>(80 + x - 1)], "Temp.Dat");
}

}  // namespace
