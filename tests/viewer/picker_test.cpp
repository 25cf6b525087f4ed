#include "artview/picker.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "console/cp437.h"
#include "dos/dos_names.h"
#include "music/minimod.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using console::cell_at;
using console::text_console;

namespace {

constexpr int left = 36, top = 2, lowest = 24;

std::string box_text(int y) { return console::cells_text(text_console, left, left + 11, y); }

std::string name_for(int i) {
  std::string digits = std::to_string(i);
  return "ART" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits + ".QzN";
}

class PickerTest : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  void SetUp() override {
    InScratchDir::SetUp();
    console::start_console(hb);
  }
  static void clear_dir() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  }
  // Marks every cell, so what the picker leaves alone shows.
  static void fill_screen() {
    for (auto& c : text_console.screen_cells) c = console::ScreenCell{'.', 0x4E};
  }
  void make_files(int n) {
    for (int i = 1; i <= n; ++i) write_file(name_for(i), "x");
  }
  // The bar's row: the one whose list cells are black on light grey.
  int bar_row() {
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

struct BoxCase {
  int files;
  int bottom_row;
  bool more;
};

TEST_F(PickerTest, BoxGeometryFollowsTheNumberOfNames) {
  const BoxCase cases[] = {{1, 4, false}, {2, 5, false}, {21, 24, false}, {22, 24, true}, {300, 24, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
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
      for (int i = 1; i <= shown; ++i) {
        EXPECT_EQ(console::cells_text(text_console, left + 1, left + 10, top + i),
                  " " + name_for(i).substr(0, 6) + "   ");
      }
      EXPECT_EQ(bar_row(), top + 1);
      // Shadow: two columns right of the box and the row below it, offset
      // by one, in 0x07; the corner cells outside stay as they were.
      for (int y = top + 1; y <= c.bottom_row + 1; ++y) {
        EXPECT_EQ(cell_at(left + 12, y).attr, 0x07);
        EXPECT_EQ(cell_at(left + 13, y).attr, 0x07);
      }
      for (int x = left + 1; x <= left + 13; ++x)
        EXPECT_EQ(cell_at(x, c.bottom_row + 1), (console::ScreenCell{' ', 0x07}));
      EXPECT_EQ(cell_at(left + 12, top), (console::ScreenCell{'.', 0x4E}));
      EXPECT_EQ(cell_at(left, c.bottom_row + 1), (console::ScreenCell{'.', 0x4E}));
      EXPECT_EQ(cell_at(left + 14, top + 1), (console::ScreenCell{'.', 0x4E}));
      if (c.bottom_row + 2 <= 25) {
        EXPECT_EQ(cell_at(left + 5, c.bottom_row + 2), (console::ScreenCell{'.', 0x4E}));
      }
      EXPECT_FALSE(console::cursor_visible(text_console.cursor_shape));
      b.press(console::Key{console::ascii::cr, 0});
    };
    EXPECT_EQ(pick(), name_for(1));
    EXPECT_TRUE(console::cursor_visible(text_console.cursor_shape));
    EXPECT_EQ(text_console.window_rect, (console::WindowRect{1, 1, 80, 25}));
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

const console::Key down{0, 80}, up{0, 72}, plain_p{'P', 0}, plain_h{'H', 0}, other{'x', 0};

std::vector<console::Key> repeat(console::Key k, int n) {
  return std::vector<console::Key>(static_cast<std::size_t>(n), k);
}
std::vector<console::Key> operator+(std::vector<console::Key> a, const std::vector<console::Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PickerTest, BarMovesScrollsAndStopsAtTheEnds) {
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
      {300, repeat(down, 300), 23, 255, 235},
      {300, repeat(down, 30) + repeat(up, 5), 18, 26, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.keys.size()) + " keys");
    clear_dir();
    make_files(c.files);
    console::start_console(hb);
    for (const auto& k : c.keys) hb.press(k);
    hb.on_wait = [&](console::HeadlessBackend& b) {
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
    if (waits == 21) cell_at(left + 10, 10).ch = '#';
    if (waits == 22) {
      EXPECT_EQ(cell_at(left + 10, 9).ch, '#');
      EXPECT_EQ(cell_at(left + 10, 9).attr, 0x1F);
      EXPECT_EQ(cell_at(left + 10, 23), (console::ScreenCell{' ', 0x70}));
      EXPECT_EQ(box_text(24), "╚════ more ╝");  // the mark stays after the end is in view
      b.press(console::Key{console::ascii::esc, 0});
      return;
    }
    b.press(down);
  };
  EXPECT_EQ(pick(), "");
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
  const auto before = text_console.screen_cells;
  EXPECT_EQ(pick(), "?");
  EXPECT_EQ(text_console.screen_cells, before);
  EXPECT_EQ(text_console.text_attr, 0x07);
  EXPECT_EQ(console::where_x(), 5);
  EXPECT_TRUE(console::cursor_visible(text_console.cursor_shape));
  EXPECT_EQ(hb.waits, 0);
  EXPECT_EQ(pick(""), "?");
}

TEST_F(PickerTest, HiddenFilesAndDirectoriesNeverAppear) {
  write_file(".hidden.QzN", "x");
  std::filesystem::create_directory("FOLDER.QzN");
  write_file("SHOWN.QzN", "x");
  std::filesystem::create_symlink("nowhere", "BROKEN.QzN");
  hb.on_wait = [](console::HeadlessBackend& b) {
    EXPECT_EQ(box_text(4), "╚══════════╝");  // one name only
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 6, 3), "SHOWN");
    b.press(console::Key{console::ascii::cr, 0});
  };
  EXPECT_EQ(pick(), "SHOWN.QzN");
}

TEST_F(PickerTest, ATypedMaskIsCutToTwelveCharacters) {
  write_file("LONGNAME.ANS", "x");
  write_file("LONGNAME.ANSI", "x");
  hb.press(console::Key{console::ascii::cr, 0});
  // 13 characters: the search sees "LONGNAME.ANS".
  EXPECT_EQ(pick(artview::typed_mask("LONGNAME.ANSI")), "LONGNAME.ANS");
}

// The module picker's mask, longer than a typed one, counts whole: every
// module format is listed, and nothing else.
TEST_F(PickerTest, TheModuleMaskListsEveryModuleFormat) {
  for (const char* name :
       {"A.MOD", "B.s3m", "C.XM", "D.It", "E.MTM", "F.669", "G.MED", "H.TXT", "I.MO", "J.ANS", "K.XMS"})
    write_file(name, "x");
  std::vector<std::string> listed;
  hb.on_wait = [&listed](console::HeadlessBackend& b) {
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
  write_file("a-very-long-piece.by.someone.QzN", "long");
  write_file("Ünïcode.QzN", "fits");       // Ü and ï are CP437: an 8.3 name as it stands
  write_file("snow☃man.QzN", "snow");      // no CP437 glyph
  write_file("ctl\x01name.QzN", "ctl");    // a control byte
  write_file("Ørsted.QzN", "oe");          // Ø only looks like CP437's φ
  write_file("bad\xff\xfe.QzN", "bytes");  // not UTF-8
  hb.on_wait = [](console::HeadlessBackend& b) {
    EXPECT_EQ(console::cells_text(text_console, left + 1, left + 11, 3), " A-VERY~1 ║");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 4), "BAD__~1  ");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 5), "CTL_NA~1 ");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 6), "SNOW_M~1 ");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 7), "_RSTED~1 ");
    EXPECT_EQ(console::cells_text(text_console, left + 2, left + 10, 8), "Ünïcode  ");
    EXPECT_EQ(box_text(9), "╚══════════╝");
    b.press(console::Key{console::ascii::cr, 0});
  };
  EXPECT_EQ(pick(), "A-VERY~1.QZN");
  using namespace cp437::literals;
  hb.on_wait = nullptr;
  for (int i = 0; i < 5; ++i) hb.press(down);
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick(), std::string("Ünïcode.QzN"_cp437));
  // The masks match the DOS names, not the host's.
  hb.press(console::Key{console::ascii::cr, 0});
  EXPECT_EQ(pick("SNOW*.*"), "SNOW_M~1.QZN");
  EXPECT_EQ(pick("a-very-l*.*"), "?");
  // Every listed name leads back to its own file.
  std::pmr::monotonic_buffer_resource arena;
  std::set<std::string> contents;
  for (const auto& name : artview::list_dos_names("*.*", 255, &arena)) {
    const std::string host = artview::dos_host_path(name);
    ASSERT_TRUE(std::filesystem::is_regular_file(host)) << name;
    std::ifstream in(host, std::ios::binary);
    contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  EXPECT_EQ(contents, (std::set<std::string>{"long", "fits", "snow", "ctl", "oe", "bytes"}));
}

TEST_F(PickerTest, AtMostTheFirst255NamesOfTheSortedOrder) {
  make_files(300);
  std::pmr::monotonic_buffer_resource arena;
  const auto names = artview::list_dos_names("*.qzn", 255, &arena);
  ASSERT_EQ(names.size(), 255u);
  for (int i = 0; i < 255; ++i)
    EXPECT_EQ(std::string_view(names[static_cast<std::size_t>(i)]), name_for(i + 1));
}

TEST_F(PickerTest, MaskWithDirectoryPartListsThereAndReturnsTheBareName) {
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
  EXPECT_TRUE(artview::dos_wildcard_match("\x9A*.*",
                                          "\x81"
                                          "ber.x"));
}

TEST(DosWildcard, SeveralPatternsSeparatedBySemicolons) {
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
  std::vector<std::string> listed;
  for (const auto& name : artview::list_dos_names("*.QzN;*.ANS", 255, &arena)) listed.emplace_back(name);
  EXPECT_EQ(listed, (std::vector<std::string>{"ONE.ANS", "three.ans", "TWO.QzN"}));
  std::pmr::monotonic_buffer_resource arena2;
  EXPECT_TRUE(artview::list_dos_names(";", 255, &arena2).empty());
}

TEST(DosWildcard, SortsCaseBlindAndStably) {
  std::vector<std::string> names = {"b.ans", "A.ANS", "a.ans", "C.ANS", "ab.ans", "a"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return artview::dos_name_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A.ANS", "a.ans", "ab.ans", "b.ans", "C.ANS"}));
}

TEST(PickerStep, PureTransitions) {
  // 22 names in a box of 21 rows: rows 3 to 23.
  artview::PickerState s{22, 1, 3, 2, 23};
  EXPECT_EQ(artview::picker_step(s, 'H'), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 1);
  EXPECT_EQ(s.current_row, 3);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(artview::picker_step(s, 'P'), artview::PickerScroll::none);
  EXPECT_EQ(artview::picker_step(s, 80), artview::PickerScroll::up);
  EXPECT_EQ(s.current_index, 22);
  EXPECT_EQ(artview::picker_step(s, 80), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 22);
  EXPECT_EQ(s.current_row, 23);
  EXPECT_EQ(artview::picker_step(s, 'x'), artview::PickerScroll::none);
  EXPECT_EQ(s.current_index, 22);
}

}  // namespace
