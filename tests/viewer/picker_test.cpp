/*
 * Drives the file picker on a headless console in a scratch folder: a test writes files, queues
 * keys or sets on_wait, calls pick_file and compares the screen cells and the name that comes
 * back. The on_wait hook runs each time the picker waits for a key, so the screen is checked from
 * inside the running call, and the hook also presses the key that ends it. Below that level, the
 * wildcard, sorting, listing and bar-movement functions are tested directly, without a screen.
 * Screen coordinates and name indexes count from 1, while listings count from 0.
 */
#include "artview/picker.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "console/cp437.h"
#include "dos/dos_names.h"
#include "music/minimod.h"
#include "support/dos_alias.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using console::cell_at;
using console::text_console;

namespace {

// The box is 12 columns wide, 36 to 47. With borders on rows 2 and 24 at its tallest, the list has
// rows 3 to 23, which is where the 21 names of a full box come from; row 25 stays free for the
// long name.
constexpr int left = 36, top = 2, lowest = 24;

std::string box_text(int y) { return console::cells_text(text_console, left, left + 11, y); }

// Zeros pad the number to three digits so that sorting by name gives the same order as counting: 7
// gives "ART007.QzN". The size check keeps the unsigned subtraction from wrapping for longer
// numbers. Up to 999 each name is ten bytes long, which the tests of the listing's bounds count
// on.
std::string name_for(int i) {
  std::string digits = std::to_string(i);
  return "ART" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits + ".QzN";
}

class PickerTest : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  // The base goes first, so that its folder is in place before a test writes files by relative
  // name.
  void SetUp() override {
    InScratchDir::SetUp();
    console::start_console(hb);
  }
  // Deletes whatever is in the current directory, subfolders with their contents too, so it must
  // not run before the base set-up.
  static void clear_dir() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  }
  // Marks every cell, so what the picker leaves alone shows.
  static void fill_screen() {
    for (auto& c : text_console.screen_cells) c = console::ScreenCell{'.', 0x4E};
  }
  // The numbers start at 1, so name_for(i) is also the i-th name of the sorted list.
  void make_files(int n) {
    for (int i = 1; i <= n; ++i) write_file(name_for(i), "x");
  }
  // The bar's row: the one whose list cells are black on light grey.
  int bar_row() {
    // Returns 0 when no bar is found, which is no row of the list. It goes on after the first hit
    // so that an old bar left undrawn shows up as a second one.
    int found = 0;
    for (int y = top + 1; y <= 24; ++y) {
      if (cell_at(left + 1, y).attr == 0x70) {
        EXPECT_EQ(found, 0) << "two bars";
        found = y;
      }
    }
    return found;
  }
  std::string pick(std::string_view mask = "*.QzN") {
    return artview::pick_file(mask, left, top, lowest, true);
  }
};

// The bottom border stands at top + 1 + files, at most at 24: one name gives row 4, 21 names give
// 24. With 22 or more the box can't grow, and "more" appears in the border.
struct BoxCase {
  int files;
  int bottom_row;
  bool more;
};

TEST_F(PickerTest, BoxGeometryFollowsTheNumberOfNames) {
  const BoxCase cases[] = {{1, 4, false}, {2, 5, false}, {21, 24, false}, {22, 24, true}, {300, 24, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    // Files of the case before would be counted into this box. The screen is filled after the
    // console is started anew, so the picker meets the marks.
    clear_dir();
    make_files(c.files);
    console::start_console(hb);
    fill_screen();
    hb.on_wait = [&](console::HeadlessBackend& b) {
      EXPECT_EQ(box_text(top), "╔══════════╗");
      for (int y = top + 1; y < c.bottom_row; ++y) {
        EXPECT_EQ(console::cells_text(text_console, left, left, y), "║");
        EXPECT_EQ(console::cells_text(text_console, left + 11, left + 11, y), "║");
      }
      EXPECT_EQ(box_text(c.bottom_row), c.more ? "╚════ more ╝" : "╚══════════╝");
      for (int x = left; x <= left + 11; ++x) {
        EXPECT_EQ(cell_at(x, top).attr, 0x1F);
        EXPECT_EQ(cell_at(x, c.bottom_row).attr, 0x1F);
      }
      // The names, cut before their dot, one per row from the top; the
      // first under the bar.
      const int shown = c.bottom_row - top - 1;
      // A list row is ten cells: a blank, the six characters before the dot and three blanks. With
      // the bottom border on row 5 there are two such rows.
      for (int i = 1; i <= shown; ++i) {
        EXPECT_EQ(console::cells_text(text_console, left + 1, left + 10, top + i),
                  " " + name_for(i).substr(0, 6) + "   ");
      }
      EXPECT_EQ(bar_row(), top + 1);
      // The long-name row: below the shadow, or the screen's bottom row
      // where the box reaches it, white on black across the screen.
      const int info = std::min(c.bottom_row + 2, 25);
      // One name puts the border on row 4 and the long name on row 6. A full box would need row
      // 26, so the long name goes to row 25 instead, directly under the border.
      EXPECT_EQ(row(info), name_for(1));
      for (int x = 1; x <= 80; ++x) EXPECT_EQ(cell_at(x, info).attr, 0x0F) << x;
      // Shadow: two columns right of the box and the row below it, offset
      // by one, in 0x07; the corner cells outside stay as they were.
      for (int y = top + 1; y <= std::min(c.bottom_row + 1, info - 1); ++y) {
        EXPECT_EQ(cell_at(left + 12, y).attr, 0x07);
        EXPECT_EQ(cell_at(left + 13, y).attr, 0x07);
      }
      // True when a row is left between the box and the long name; a full box has no shadow below
      // it.
      if (c.bottom_row + 1 < info) {
        for (int x = left + 1; x <= left + 13; ++x)
          EXPECT_EQ(cell_at(x, c.bottom_row + 1), (console::ScreenCell{' ', 0x07}));
        EXPECT_EQ(cell_at(left, c.bottom_row + 1), (console::ScreenCell{'.', 0x4E}));
      }
      EXPECT_EQ(cell_at(left + 12, top), (console::ScreenCell{'.', 0x4E}));
      EXPECT_EQ(cell_at(left + 14, top + 1), (console::ScreenCell{'.', 0x4E}));
      if (c.bottom_row + 3 <= 25) {
        EXPECT_EQ(cell_at(left + 5, c.bottom_row + 3), (console::ScreenCell{'.', 0x4E}));
      }
      EXPECT_FALSE(console::cursor_visible(text_console.cursor_shape));
      b.press(console::Key{console::ascii::cr, 0});
    };
    // The hook holds references to this iteration's case, which is fine because it runs only
    // inside this call and is replaced in the next round.
    EXPECT_EQ(pick(), name_for(1));
    EXPECT_TRUE(console::cursor_visible(text_console.cursor_shape));
    EXPECT_EQ(text_console.window_rect, (console::WindowRect{1, 1, 80, 25}));
    // The cursor and the window are back to normal after the call, but the text colour is left at
    // the picker's white on blue. A caller that wants another colour has to set it.
    EXPECT_EQ(text_console.text_attr, 0x1F);
  }
}

// Keys and where the bar ends: its row and the chosen name.
struct MoveCase {
  int files;
  std::vector<console::Key> keys;  // Enter is added at the end
  int bar_row;
  int chosen;
  int top_name;  // the name on the first list row at the end
};

// An extended key has character 0 and a scan code, a plain one a character. Down's code 80 is also
// the letter P and Up's 72 the letter H, and the picker takes the plain capitals as movement too.
const console::Key down{0, 80}, up{0, 72}, plain_p{'P', 0}, plain_h{'H', 0}, other{'x', 0};

std::vector<console::Key> repeat(console::Key k, int n) {
  return std::vector<console::Key>(static_cast<std::size_t>(n), k);
}
std::vector<console::Key> operator+(std::vector<console::Key> a, const std::vector<console::Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PickerTest, BarMovesScrollsAndStopsAtTheEnds) {
  // In each row the first name shown is chosen - (bar_row - 3). For 30 downs and 5 ups among 300:
  // 20 downs reach row 23 and name 21, ten more scroll to name 31 with 11 on top, and five ups
  // move the bar alone to row 18, name 26. The rows with 300 files also take the index past 255.
  const MoveCase cases[] = {
      {1, {down}, 3, 1, 1},
      {1, {up, up}, 3, 1, 1},
      {1, {plain_p, plain_h, other}, 3, 1, 1},
      {21, repeat(down, 20), 23, 21, 1},
      {21, repeat(down, 25), 23, 21, 1},
      {21, repeat(plain_p, 3) + repeat(plain_h, 1), 5, 3, 1},
      {22, repeat(down, 20), 23, 21, 1},
      {22, repeat(down, 21), 23, 22, 2},
      {22, repeat(down, 30), 23, 22, 2},
      {22, repeat(down, 21) + repeat(up, 20), 3, 2, 2},
      {22, repeat(down, 21) + repeat(up, 21), 3, 1, 1},
      {22, repeat(down, 21) + repeat(up, 40), 3, 1, 1},
      {300, repeat(down, 254), 23, 255, 235},
      {300, repeat(down, 300), 23, 300, 280},
      {300, repeat(down, 299) + repeat(down, 5), 23, 300, 280},
      {300, repeat(down, 30) + repeat(up, 5), 18, 26, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.keys.size()) + " keys");
    clear_dir();
    make_files(c.files);
    console::start_console(hb);
    for (const auto& k : c.keys) hb.press(k);
    hb.on_wait = [&](console::HeadlessBackend& b) {
      // The hook runs at each wait, also while queued keys remain; the checks have to hold off
      // until the last one has been handled.
      if (!b.script.empty()) return;
      EXPECT_EQ(bar_row(), c.bar_row);
      EXPECT_EQ(console::cells_text(text_console, left + 1, left + 10, c.bar_row),
                " " + name_for(c.chosen).substr(0, 6) + "   ");
      EXPECT_EQ(console::cells_text(text_console, left + 2, left + 7, top + 1),
                name_for(c.top_name).substr(0, 6));
      // The rows of the list stay in order, one name after the other.
      const int last = std::min(c.files, 21);
      for (int i = 0; i < last; ++i) {
        EXPECT_EQ(console::cells_text(text_console, left + 2, left + 7, top + 1 + i),
                  name_for(c.top_name + i).substr(0, 6));
      }
      b.press(console::Key{console::ascii::cr, 0});
    };
    EXPECT_EQ(pick(), name_for(c.chosen));
  }
}

TEST_F(PickerTest, ScrollingMovesTheListAreaByOneLine) {
  make_files(22);
  int waits = 0;
  // A mark in the list area outside any name: a redraw of the names would
  // leave it, the one-line scroll moves it up with the rest.
  hb.on_wait = [&](console::HeadlessBackend& b) {
    ++waits;
    // The bar starts on name 1, so at the 21st wait it stands on the list's last row and the next
    // Down must scroll. Column left + 10 is the last cell of the list, behind the names.
    if (waits == 21) cell_at(left + 10, 10).ch = '#';
    if (waits == 22) {
      EXPECT_EQ(cell_at(left + 10, 9).ch, '#');
      EXPECT_EQ(cell_at(left + 10, 9).attr, 0x1F);
      // The row that scrolling freed is blank there and carries the bar's colour, so the bar has
      // moved on to the new name.
      EXPECT_EQ(cell_at(left + 10, 23), (console::ScreenCell{' ', 0x70}));
      EXPECT_EQ(box_text(24), "╚════ more ╝");  // the mark stays after the end is in view
      b.press(console::Key{console::ascii::esc, 0});
      return;
    }
    b.press(down);
  };
  EXPECT_EQ(pick(), "");
  // Esc ends the call at once, with no further wait for a key.
  EXPECT_EQ(waits, 22);
}

TEST_F(PickerTest, EscReturnsEmptyEvenAfterMoving) {
  make_files(5);
  for (int i = 0; i < 3; ++i) hb.press(down);
  hb.press(console::Key{console::ascii::esc, 0});
  EXPECT_EQ(pick(), "");
  EXPECT_TRUE(console::cursor_visible(text_console.cursor_shape));
  // The next call starts afresh at the first name.
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick(), name_for(1));
}

TEST_F(PickerTest, NothingMatchingGivesQuestionMarkWithoutDrawing) {
  write_file("README.TXT", "x");
  console::set_text_color(7);
  console::goto_xy(5, 5);
  // A copy of the screen, compared after the call. Colour, cursor position and the count of waits
  // are checked as well, since the picker has to give up before it touches the console.
  const auto before = text_console.screen_cells;
  EXPECT_EQ(pick(), "?");
  EXPECT_EQ(text_console.screen_cells, before);
  EXPECT_EQ(text_console.text_attr, 0x07);
  EXPECT_EQ(console::where_x(), 5);
  EXPECT_TRUE(console::cursor_visible(text_console.cursor_shape));
  EXPECT_EQ(hb.waits, 0);
  // An empty mask matches nothing. The "?" lets a caller tell "no such files" from the empty
  // string that Esc returns.
  EXPECT_EQ(pick(""), "?");
}

TEST_F(PickerTest, HiddenFilesAndDirectoriesNeverAppear) {
  write_file(".hidden.QzN", "x");
  std::filesystem::create_directory("FOLDER.QzN");
  write_file("SHOWN.QzN", "x");
  // The link's target does not exist. All four names fit the mask, and "BROKEN" would sort ahead
  // of "SHOWN", so listing it would change both the first row and the height of the box.
  std::filesystem::create_symlink("nowhere", "BROKEN.QzN");
  hb.on_wait = [](console::HeadlessBackend& b) {
    EXPECT_EQ(box_text(4), "╚══════════╝");  // one name only
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, 3), "SHOWN");
    b.press(console::Key{console::ascii::cr, 0});
  };
  EXPECT_EQ(pick(), "SHOWN.QzN");
}

TEST_F(PickerTest, MaskIsCutToTwelveCharacters) {
  write_file("LONGNAME.ANS", "x");
  write_file("LONGNAME.ANSI", "x");
  hb.press(console::Key{console::ascii::cr, 0});
  // 13 characters: the search sees "LONGNAME.ANS".
  EXPECT_EQ(pick("LONGNAME.ANSI"), "LONGNAME.ANS");
}

// The module picker's mask, longer than a typed one, counts whole: every
// module format is listed, and nothing else.
TEST_F(PickerTest, TheModuleMaskListsEveryModuleFormat) {
  // The names mix upper and lower case, and I.MO and K.XMS are near misses, one letter short of
  // and one letter beyond a module ending.
  for (const char* name :
       {"A.MOD", "B.s3m", "C.XM", "D.It", "E.MTM", "F.669", "G.MED", "H.TXT", "I.MO", "J.ANS", "K.XMS"})
    write_file(name, "x");
  std::vector<std::string> listed;
  hb.on_wait = [&listed](console::HeadlessBackend& b) {
    // Eleven rows are enough even if each of the eleven files were wrongly listed. The loop
    // normally stops at the border, whose line character stands in the column where a name would
    // begin.
    for (int row = top + 1; row <= top + 11; ++row) {
      const std::string cell = console::cells_text(text_console, left + 2, left + 10, row);
      if (cell.starts_with("═")) break;  // the box's bottom
      if (cell.find_first_not_of(' ') != std::string::npos) listed.push_back(cell.substr(0, cell.find(' ')));
    }
    b.press(console::Key{console::ascii::esc, 0});
  };
  pick(minimod::module_mask);
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
}

TEST_F(PickerTest, LongNamesAreShownAndReturnedAsTheirDosNames) {
  using namespace cp437::literals;
  write_file("a-very-long-piece.by.someone.QzN", "long");
  write_file("Ünïcode.QzN", "fits");       // Ü and ï are CP437: an 8.3 name as it stands
  write_file("snow☃man.QzN", "snow");      // no CP437 glyph
  write_file("ctl\x01name.QzN", "ctl");    // a control byte
  write_file("Ørsted.QzN", "oe");          // Ø only looks like CP437's φ
  write_file("bad\xff\xfe.QzN", "bytes");  // not UTF-8
  // The aliases in their sorted order, and the long names the row shows.
  std::vector<std::pair<std::string, std::string>> expected;
  // Pairs of what the box lists and what the long-name row shows. The one name that is valid as it
  // stands is added below with its CP437 bytes for both.
  for (const char* host : {"a-very-long-piece.by.someone.QzN", "snow☃man.QzN", "ctl\x01name.QzN",
                           "Ørsted.QzN", "bad\xff\xfe.QzN"})
    expected.emplace_back(artview::dos_names({host})[0], artview::shown_host_name(host));
  expected.emplace_back(std::string("Ünïcode.QzN"_cp437), std::string("Ünïcode.QzN"_cp437));
  // The rows are compared by position, so the expected names need the same order the picker uses.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return artview::dos_name_less(a.first, b.first); });
  EXPECT_EQ(expected.front().first, test_support::expected_alias("a-very-long-piece.by.someone.QzN"));
  // Each of the two bytes that are not UTF-8 becomes one underscore, and the result is short
  // enough to need no further change.
  EXPECT_EQ(expected[1].second, "bad__.QzN");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string shown(artview::shown_name(expected[i].first));
      // Padding comes before the conversion to UTF-8: in CP437 one byte is one cell, while after
      // it a letter such as ü takes two bytes and the width would come out wrong.
      shown.resize(9, ' ');
      EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 3 + static_cast<int>(i)),
                cp437::to_utf8(shown));
    }
    // Six names put the border on row 9 and the long name two rows below, on 11.
    EXPECT_EQ(box_text(9), "╚══════════╝");
    EXPECT_EQ(row(11), "a-very-long-piece.by.someone.QzN");
    b.press(console::Key{console::ascii::cr, 0});
  };
  EXPECT_EQ(pick(), expected.front().first);
  // The hook would press Enter at the first wait and check the first screen again, so it has to go
  // before the scripted keys can run.
  hb.on_wait = nullptr;
  for (int i = 0; i < 5; ++i) hb.press(down);
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick(), expected[5].first);
  // The masks match the DOS names, not the host's.
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick("SN*.*"), artview::dos_names({"snow☃man.QzN"})[0]);
  // The file exists, but its DOS name no longer begins that way, so the mask finds nothing.
  EXPECT_EQ(pick("a-very-l*.*"), "?");
  // Every listed name leads back to its own file.
  std::pmr::monotonic_buffer_resource arena;
  // Each file holds a different word, so finding all six proves that no two DOS names lead to the
  // same file and that none is lost.
  std::set<std::string> contents;
  for (const auto& name : artview::list_dos_names("*.*", 255, &arena)) {
    const std::string host = artview::dos_host_path(name);
    ASSERT_TRUE(std::filesystem::is_regular_file(host)) << name;
    std::ifstream in(host, std::ios::binary);
    contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  EXPECT_EQ(contents, (std::set<std::string>{"long", "fits", "snow", "ctl", "oe", "bytes"}));
}

TEST_F(PickerTest, ListsEveryNameOfTheSortedOrder) {
  make_files(300);
  // The listing holds all 300 names, and the lower-case mask matches them too. list_dos_names
  // below is held to the count it is given, so the same folder yields 255.
  const artview::DosListing listing = artview::list_mask("*.qzn");
  ASSERT_EQ(listing.entries.size(), 300u);
  EXPECT_FALSE(listing.truncated);
  for (std::size_t i = 0; i < 300; ++i)
    EXPECT_EQ(artview::dos_name_at(listing, i), name_for(static_cast<int>(i) + 1));
  std::pmr::monotonic_buffer_resource arena;
  EXPECT_EQ(artview::list_dos_names("*.qzn", 255, &arena).size(), 255u);
}

// A folder past the listing's bounds lists what fits and says it was cut;
// what it lists keeps the sorted order and its aliases.
TEST_F(PickerTest, AListingStopsAtItsBoundsAndSaysSo) {
  make_files(30);
  // The limits are a number of names and a total of their bytes, and whichever is reached first
  // ends the listing. The 30 names have ten bytes each, so 300 bytes hold them exactly. A listing
  // that just fits is not marked as cut: 30 of 30 is complete, 29 of 30 is truncated.
  const struct {
    artview::FolderLimits limits;
    std::size_t listed;
    bool truncated;
  } cases[] = {
      {{30, 1000}, 30, false},     {{29, 1000}, 29, true},
      {{5, 1000}, 5, true},        {{100, 10 * 10}, 10, true},  // the names' bytes: ten names of ten
      {{100, 30 * 10}, 30, false},
  };
  for (const auto& c : cases) {
    const artview::DosListing listing = artview::list_folder(".", "*.QzN", c.limits);
    EXPECT_EQ(listing.entries.size(), c.listed) << c.limits.names << " " << c.limits.name_bytes;
    EXPECT_EQ(listing.truncated, c.truncated) << c.limits.names << " " << c.limits.name_bytes;
    // Starts at 1 because each name is compared with the one before it.
    for (std::size_t i = 1; i < listing.entries.size(); ++i)
      EXPECT_TRUE(
          artview::dos_name_less(artview::dos_name_at(listing, i - 1), artview::dos_name_at(listing, i)));
  }
}

TEST_F(PickerTest, MaskWithDirectoryPartListsThereAndReturnsTheBareName) {
  // Both ways of writing the separator must work. The name comes back without its folder, so a
  // caller has to keep the folder part of the mask to open the file.
  std::filesystem::create_directory("sub");
  write_file("sub/INNER.ANS", "x");
  write_file("OUTER.ANS", "x");
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick("sub\\*.ANS"), "INNER.ANS");
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick("sub/*.ans"), "INNER.ANS");
}

struct WildCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(DosWildcard, MatchesByTheDosRulesCaseBlind) {
  // Name and extension are matched separately, split at the last dot. A pattern without a dot asks
  // for no extension, so "*" takes README but not ART.ANS. What follows a star in the same part is
  // ignored: "A*Z" matches ABC. A question mark may stand for nothing at the end of a part, so
  // "A?" matches A, but in "A?S" against AS it uses up the S and the last letter finds nothing.
  const WildCase cases[] = {
      {"*.*", "ART.QZN", true},     {"*.*", "README", true},      {"*.QzN", "art.qzn", true},
      {"*.QzN", "art.QzNx", false}, {"*.QzN", "art.Qz", false},   {"*", "README", true},
      {"*", "ART.ANS", false},      {"*.", "README", true},       {"A?.ANS", "A.ANS", true},
      {"A?.ANS", "AB.ANS", true},   {"A?.ANS", "ABC.ANS", false}, {"*X.ANS", "ANY.ANS", true},
      {"A*Z.ANS", "ABC.ANS", true}, {"???.*", "ABCD.X", false},   {"ART.*", "ART", true},
      {"ART", "ART.ANS", false},    {"", "ART", false},           {"*.A?S", "X.ANS", true},
      {"*.A?S", "X.AS", false},     {"*.AN?", "X.AN", true},      {"*.ANS", "x.y.ANS", true},
      {"X.Y.*", "x.y.ANS", true},   {"*.ANS", "ANS", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(artview::dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
  // CP437 accented letters pair with their capitals.
  EXPECT_TRUE(artview::dos_wildcard_match("\x80.ANS", "\x87.ans"));
  // The literal is in two pieces because b and e are hex digits: written together, they would be
  // read as part of the escape.
  EXPECT_TRUE(artview::dos_wildcard_match("\x9A*.*",
                                          "\x81"
                                          "ber.x"));
}

TEST(DosWildcard, SeveralPatternsSeparatedBySemicolons) {
  // An empty pattern between or beside semicolons matches nothing and does not spoil its
  // neighbours. Parts are not mixed across patterns: AB.Y has the name of the first and the
  // extension of the second, and is refused. A semicolon in the file's name is an ordinary
  // character.
  const WildCase cases[] = {
      {"*.QzN;*.ANS", "ART.ANS", true}, {"*.QzN;*.ANS", "art.qzn", true}, {"*.QzN;*.ANS", "ART.GIF", false},
      {"*.QzN;*.ANS", "ANS", false},    {"*.ANS;", "ART.ANS", true},      {";*.ANS", "ART.ANS", true},
      {";", "README", false},           {"*.QzN;;", "README", false},     {"A?.X;B*.Y", "B1.Y", true},
      {"A?.X;B*.Y", "AB.Y", false},     {"*.*", "A;B.ANS", true},         {"ART", "ART", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(artview::mask_pattern_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST_F(PickerTest, ASemicolonMaskListsWhatEachOfItsPatternsMatches) {
  for (const char* name : {"ONE.ANS", "TWO.QzN", "three.ans", "FOUR.GIF", "FIVE.ZIP"}) write_file(name, "x");
  std::pmr::monotonic_buffer_resource arena;
  // The names are copied into strings of their own, so they don't depend on the arena's memory.
  std::vector<std::string> listed;
  for (const auto& name : artview::list_dos_names("*.QzN;*.ANS", 255, &arena)) listed.emplace_back(name);
  EXPECT_EQ(listed, (std::vector<std::string>{"ONE.ANS", "three.ans", "TWO.QzN"}));
  std::pmr::monotonic_buffer_resource arena2;
  EXPECT_TRUE(artview::list_dos_names(";", 255, &arena2).empty());
}

TEST(DosWildcard, SortsCaseBlindAndStably) {
  std::vector<std::string> names = {"b.ans", "A.ANS", "a.ans", "C.ANS", "ab.ans", "a"};
  // std::sort promises nothing about the order of equal elements, so "A.ANS" before "a.ans" can be
  // relied on only if dos_name_less itself tells the two apart.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return artview::dos_name_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A.ANS", "a.ans", "ab.ans", "b.ans", "C.ANS"}));
}

// A piece with a SAUCE record of title, author and group after its EOF mark.
std::string with_sauce(std::string art, const std::string& title, const std::string& author,
                       const std::string& group) {
  std::string out = std::move(art) + "\x1a" + "SAUCE00";
  // SAUCE fields have fixed widths and no separators. Text that is too long is cut and short text
  // padded with blanks, as one byte more or less would shift the fields behind it.
  const auto put = [&](const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    out += field;
  };
  put(title, 35);
  put(author, 20);
  put(group, 20);
  put("19940412", 8);
  out += std::string(4, '\0');  // file size
  out += "\x01\x01";            // character, ANSi
  // The lengths are given because the bytes include zeros, at which a plain literal would end. The
  // first two numbers are 80 columns and 25 lines, low byte first; the rest stays zero.
  out += std::string("\x50\x00\x19\x00", 4) + std::string(4, '\0') + std::string(2, '\0');
  // Fills the record up to its full 128 bytes: 106 stand before this, 22 follow.
  out += std::string(22, '\0');
  return out;
}

// 1,000 names that start with every letter in turn: the table's keys and
// where the bar ends, as index into the sorted names, bar row and the name
// on the first row.
class ThousandNames : public PickerTest {
 protected:
  std::vector<std::string> names;
  void SetUp() override {
    PickerTest::SetUp();
    // The letter repeats every 26 numbers: A0000, B0001 and so on to Z0025, then A0026. As 1000 is
    // 38 times 26 plus 12, the letters A to L get 39 names each and the others 38.
    for (int i = 0; i < 1000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%c%04d.ANS", 'A' + i % 26, i);
      names.push_back(name);
      write_file(name, "x");
    }
    // Plain byte order agrees with the picker's order here, because the names are all capitals of
    // one length.
    std::sort(names.begin(), names.end());
  }
  // Counts from 1 like the picker. For M, twelve letters of 39 names come before it, so the result
  // is 469. A letter without names would give one more than the number of names.
  int first_with(char letter) const {
    return static_cast<int>(std::find_if(names.begin(), names.end(),
                                         [&](const std::string& n) { return n[0] == letter; }) -
                            names.begin()) +
           1;
  }
};

// The time is counted from the moment the case queues its keys, not from the key before.
struct TimedKey {
  console::Key key;
  std::int64_t at_ms = 0;
};

struct PageCase {
  const char* what;
  std::vector<TimedKey> keys;
  int chosen;  // 1-based, in sorted order
  int bar_row;
  int top_name;
};

TEST_F(ThousandNames, PagingHomeEndAndTypeToFind) {
  const console::Key pg_dn{0, console::key::page_down}, pg_up{0, console::key::page_up},
      home{0, console::key::home}, end{0, console::key::end};
  const auto letter = [](char c) { return console::Key{static_cast<std::uint8_t>(c), 0}; };
  const int m = first_with('M');
  // Guards the prefix case below. The M names run 0012, 0038 and on in steps of 26, so the ninth
  // is M0220; with m counting from 1 and the vector from 0, that is names[m + 7].
  ASSERT_EQ(names[static_cast<std::size_t>(m + 7)], "M0220.ANS");
  const int b_first = first_with('B'), z = first_with('Z'), g = first_with('G');
  // A page is 21 names: from 4 on row 6, PgDn goes to 25 on the same row with 22 on top. In the
  // second PgUp case the bar goes 1, 22, 23, 2 and then stops at 1, moving up to row 3. The last
  // page starts at 980, since 980 to 1000 are 21 names.
  const PageCase cases[] = {
      {"PgDn shows the next box of names", {{pg_dn}}, 22, 3, 22},
      {"PgDn twice, PgUp once", {{pg_dn}, {pg_dn}, {pg_up}}, 22, 3, 22},
      {"the bar keeps its row", {{down}, {down}, {down}, {pg_dn}}, 25, 6, 22},
      {"PgUp at the top stays", {{pg_up}}, 1, 3, 1},
      {"End", {{end}}, 1000, 23, 980},
      {"End, then Home", {{end}, {home}}, 1, 3, 1},
      {"PgDn at the end stays", {{end}, {pg_dn}}, 1000, 23, 980},
      {"PgDn near the end stops at the last name",
       {{end}, {up}, {up}, {up}, {up}, {up}, {pg_dn}},
       1000,
       23,
       980},
      {"PgUp near the top stops at the first name", {{pg_dn}, {down}, {pg_up}, {pg_up}}, 1, 3, 1},
      {"a letter jumps to the first name it starts", {{letter('m')}}, m, 3, m},
      {"a capital alike", {{letter('M')}}, m, 3, m},
      {"letters typed together make a prefix",
       {{letter('m')}, {letter('0')}, {letter('2')}, {letter('2')}},
       m + 8,
       3 + 8,
       m},  // M0220 is the ninth M, in view once M is found
      {"after a pause the prefix starts over", {{letter('m'), 0}, {letter('b'), 2000}}, b_first, 3, b_first},
      {"within the pause it does not", {{letter('m'), 0}, {letter('b'), 500}}, m, 3, m},
      {"no name with the prefix: the bar stays", {{letter('z')}, {letter('z')}}, z, 3, z},
      {"a name in view: only the bar moves", {{down}, {down}, {down}, {letter('a')}}, 1, 3, 1},
      {"lower-case h finds, the plain H moves up",
       {{letter('h')}, {letter('H')}},
       first_with('H') - 1,
       3,
       first_with('H') - 1},
      {"the plain G is a letter, Home's code only as an extended key", {{end}, {letter('G')}}, g, 3, g},
      {"a digit no name starts with", {{down}, {letter('7')}}, 2, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::start_console(hb);
    // Keys a failed case left behind must not reach the next one.
    hb.script.clear();
    for (const auto& k : c.keys) hb.press(k.key, hb.now_ms() + k.at_ms);
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (!b.script.empty()) return;
      EXPECT_EQ(bar_row(), c.bar_row);
      for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, top + 1 + i),
                  names[static_cast<std::size_t>(c.top_name - 1 + i)].substr(0, 5));
      }
      // A thousand names fill the box down to row 24, so the long name stands on row 25.
      EXPECT_EQ(row(25), names[static_cast<std::size_t>(c.chosen - 1)]);
      b.press(console::Key{console::ascii::cr, 0});
    };
    EXPECT_EQ(pick("*.ANS"), names[static_cast<std::size_t>(c.chosen - 1)]);
  }
}

struct InfoCase {
  const char* what;
  std::string host;
  std::string bytes;
  std::string row;  // CP437
};

// The row under the box follows the bar: the long name and what the SAUCE
// record says, cut to the screen's width.
TEST_F(PickerTest, TheLongNameRowShowsTheNameAndItsSauce) {
  using namespace cp437::literals;
  const std::string long_title(35, 'T');
  // The name is followed by two blanks, then the title, "by" and the author, a slash and the
  // group; an empty field takes its joining word with it. In the last row the name has 64
  // characters and the blanks two, so 14 letters of the title fit into 80.
  const InfoCase cases[] = {
      {"SAUCE in full", "Night watch (final).ans", with_sauce("art", "Night Watch", "kfx", "Quorvane"),
       "Night watch (final).ans  Night Watch by kfx / Quorvane"},
      {"no SAUCE", "Plain piece.ans", "just art", "Plain piece.ans"},
      {"an 8.3 name", "SHORT.ANS", with_sauce("x", "Short One", "", "Quorvane"),
       "SHORT.ANS  Short One / Quorvane"},
      {"no title", "untitled piece.ans", with_sauce("x", "", "kfx", ""), "untitled piece.ans  kfx"},
      {"a name outside CP437", "snow☃ piece.ans", "x", "snow_ piece.ans"},
      {"cut to the width", std::string(60, 'n') + ".ans", with_sauce("x", long_title, "kfx", "Quorvane"),
       (std::string(60, 'n') + ".ans  " + long_title).substr(0, 80)},
  };
  for (const auto& c : cases) write_file(c.host, c.bytes);
  std::vector<const InfoCase*> order;
  for (const auto& c : cases) order.push_back(&c);
  // The bar walks the list by DOS name, not by the host's, so the cases are put into that order
  // first. Pointers are sorted and the table stays as it is.
  std::sort(order.begin(), order.end(), [](const InfoCase* a, const InfoCase* b) {
    const auto dos = [](const std::string& h) { return artview::dos_names({h})[0]; };
    return artview::dos_name_less(dos(a->host), dos(b->host));
  });
  std::size_t seen = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    const InfoCase& c = *order[seen];
    // Six names put the border on row 9 and this text on row 11, which the sum gives as 2 + 6 + 3.
    EXPECT_EQ(console::row_text(text_console, 2 + static_cast<int>(order.size()) + 3), cp437::to_utf8(c.row))
        << c.what;
    ++seen;
    b.press(seen == order.size() ? console::Key{console::ascii::cr, 0} : down);
  };
  pick("*.ANS");
  // Without this, a picker that returned before the last name would leave the remaining cases
  // unchecked.
  EXPECT_EQ(seen, order.size());
}

TEST(PickerMask, EachPatternIsCutToTwelveCharacters) {
  // The cut starts counting again after each semicolon, so a mask may be longer than twelve
  // characters as a whole: the first row has 17 and stays complete. Lone semicolons are kept.
  const struct {
    const char* mask;
    const char* read;
  } cases[] = {
      {"*.ANS;*.ASC;*.NFO", "*.ANS;*.ASC;*.NFO"},
      {"LONGNAME.ANSI", "LONGNAME.ANS"},
      {"LONGNAME.ANSI;*.TXT", "LONGNAME.ANS;*.TXT"},
      {"*.TXT;LONGNAME.ANSI", "*.TXT;LONGNAME.ANS"},
      {"*.QzN;*.ANS", "*.QzN;*.ANS"},
      {"", ""},
      {";;", ";;"},
  };
  for (const auto& c : cases) EXPECT_EQ(artview::picker_mask(c.mask), c.read) << c.mask;
}

TEST_F(PickerTest, SeveralMasksLongerThanTwelveCharacters) {
  for (const char* name : {"ONE.ANS", "TWO.ASC", "THREE.NFO", "FOUR.GIF"}) write_file(name, "x");
  hb.on_wait = [](console::HeadlessBackend& b) {
    EXPECT_EQ(box_text(6), "╚══════════╝");  // three names
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, 3), "ONE  ");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, 4), "THREE");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, 5), "TWO  ");
    b.press(console::Key{console::ascii::cr, 0});
  };
  // Cut to twelve characters as a whole, the mask would end after "*.ASC;" and THREE.NFO would be
  // missing from the box.
  EXPECT_EQ(pick("*.ANS;*.ASC;*.NFO"), "ONE.ANS");
}

struct JumpCase {
  const char* what;
  int from_index, from_row;
  int to;  // picker_jump's index, or 0 for PgDn, -1 for PgUp
  int index, row;
  artview::PickerScroll scroll;
};

// The top name is index - (row - 3) and may be at most 80, so that 21 names still fill the box.
// PgDn from 75 on row 13 has 65 on top: the index becomes 96 and the top would be 86, so it is
// held at 80 and the bar lands on row 19. When the top does not change, the result is none and the
// names need no redrawing.
TEST(PickerStep, JumpsAndPages) {
  using artview::PickerScroll;
  // 100 names in a box of 21 rows: rows 3 to 23.
  const JumpCase cases[] = {
      {"to a name in view", 1, 3, 10, 10, 12, PickerScroll::none},
      {"below the box: it stands on the first row", 1, 3, 50, 50, 3, PickerScroll::redraw},
      {"near the end: as high as the end lets it", 1, 3, 95, 95, 18, PickerScroll::redraw},
      {"to the last", 1, 3, 100, 100, 23, PickerScroll::redraw},
      {"past the last", 1, 3, 500, 100, 23, PickerScroll::redraw},
      {"above the box", 60, 10, 5, 5, 3, PickerScroll::redraw},
      {"to the first", 60, 10, 1, 1, 3, PickerScroll::redraw},
      {"PgDn", 5, 7, 0, 26, 7, PickerScroll::redraw},
      {"PgDn at the end", 100, 23, 0, 100, 23, PickerScroll::none},
      {"PgDn near the end", 75, 13, 0, 96, 19, PickerScroll::redraw},
      {"PgDn with the end in view: only the bar moves", 90, 13, 0, 100, 23, PickerScroll::none},
      {"PgUp", 30, 7, -1, 9, 7, PickerScroll::redraw},
      {"PgUp near the top", 10, 5, -1, 1, 3, PickerScroll::redraw},
      {"PgUp at the top", 3, 5, -1, 1, 3, PickerScroll::none},
  };
  for (const auto& c : cases) {
    // The fields are the number of names, the bar's index and row, the row of the upper border and
    // the last row of the list.
    artview::PickerState s{100, c.from_index, c.from_row, 2, 23};
    const PickerScroll scroll = c.to > 0    ? artview::picker_jump(s, c.to)
                                : c.to == 0 ? artview::picker_page(s, 1)
                                            : artview::picker_page(s, -1);
    EXPECT_EQ(s.current_index, c.index) << c.what;
    EXPECT_EQ(s.current_row, c.row) << c.what;
    EXPECT_EQ(scroll, c.scroll) << c.what;
    EXPECT_GE(artview::picker_top_index(s), 1) << c.what;
    EXPECT_LE(artview::picker_top_index(s), 80) << c.what;
  }
}

// The step changes the state and returns what the screen needs, so the rules can be checked
// without drawing. Here the letter and the scan code arrive as the same number.
TEST(PickerStep, PureTransitions) {
  // 22 names in a box of 21 rows: rows 3 to 23.
  artview::PickerState s{22, 1, 3, 2, 23};
  EXPECT_EQ(artview::picker_step(s, 'H'), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 1);
  EXPECT_EQ(s.current_row, 3);
  // Twenty steps take the bar from name 1 on row 3 to name 21 on row 23, all without scrolling.
  // The next one raises the index while the row stays, and so the list has to move up.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(artview::picker_step(s, 'P'), artview::PickerScroll::none);
  EXPECT_EQ(artview::picker_step(s, 80), artview::PickerScroll::up);
  EXPECT_EQ(s.current_index, 22);
  // At the last name a further Down changes nothing and asks for no scroll.
  EXPECT_EQ(artview::picker_step(s, 80), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 22);
  EXPECT_EQ(s.current_row, 23);
  EXPECT_EQ(artview::picker_step(s, 'x'), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 22);
}

}  // namespace
