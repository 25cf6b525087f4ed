/*
 * Tests the help viewer, which scrolls a 50-line text through a window of 13 rows, and the layout
 * of the text itself. The fixture draws the menu first, since the viewer opens over it and must
 * leave the cells around the window alone. Keys are queued on the headless backend; its on_wait
 * callback runs while show_help waits for a key, which is when the tests can look at the window
 * before Esc ends the call.
 */
#include "joinform/help.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "joinform/markup.h"
#include "joinform/menu.h"
#include "joinform/screens.h"
#include "support.h"

using console::Key;
using console::ScreenCell;
using joinform::help_lines;

namespace {

constexpr Key esc{27, 1};
constexpr Key up{0, console::key::up};
constexpr Key down{0, console::key::down};

std::string line_utf8(int n) { return cp437::to_utf8(help_lines[static_cast<std::size_t>(n - 1)]); }

class HelpTest : public jtest::JoinformTest {
 protected:
  void SetUp() override {
    JoinformTest::SetUp();
    joinform::draw_menu_screen();
    joinform::draw_menu_panel(false, false);
    joinform::write_status_line(47, joinform::menu_legend());
  }

  // The 13 lines of the window, trailing blanks removed.
  static std::vector<std::string> window() {
    std::vector<std::string> out;
    for (int y = 10; y <= 22; ++y) {
      std::string t = text(31, 79, y);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    return out;
  }
  static std::vector<std::string> lines_from(int top) {
    std::vector<std::string> out;
    for (int n = top; n < top + 13; ++n) out.push_back(line_utf8(n));
    return out;
  }

  // Runs the viewer with the keys, looks at the window when they are used
  // up, then leaves with Esc.
  void run_help(const std::vector<Key>& keys, const std::function<void()>& look) {
    for (const Key& k : keys) hb.press(k);
    bool looked = false;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      // Holds off until the queue is empty, so that look sees the effect of every key, and acts
      // only once.
      if (!b.script.empty() || looked) return;
      looked = true;
      look();
      b.press(esc);
    };
    joinform::show_help();
    // Catches a viewer that returned early, in which case the checks in look would not have run at
    // all.
    EXPECT_TRUE(looked);
  }
};

TEST_F(HelpTest, FirstPageAndLegend) {
  run_help({}, [&] {
    EXPECT_EQ(window(), lines_from(1));
    EXPECT_EQ(text(45, 77, 23), "── [↑] UP, [↓] DOWN, [ESC] EXIT ─");
    // The legend text above starts at column 45, which puts the arrow at 49 and UP at 52 and 53.
    EXPECT_EQ(attrs(49, 49, 23), "0F");
    EXPECT_EQ(attrs(52, 53, 23), "0D0D");
    EXPECT_EQ(attrs(31, 67, 10), same("0F", 37));
    // The logo of menu_screen stays.
    EXPECT_NE(row(12).substr(0, 10), "");
  });
}

TEST_F(HelpTest, ScrollsOneLineAKeyWithinTheText) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int top;
  };
  // With 50 lines and 13 in view the last top line is 38, reached after 37 downs. Further downs
  // must not be stored up: 40 downs and 5 ups give 33.
  const std::vector<Key> downs37(37, down);
  std::vector<Key> downs40(40, down);
  std::vector<Key> down_up = downs37;
  down_up.insert(down_up.end(), 37, up);
  std::vector<Key> far_and_back = downs40;
  far_and_back.insert(far_and_back.end(), 5, up);
  const Case cases[] = {
      {"up at the start", {up}, 1},
      {"one down", {down}, 2},
      {"37 downs reach the end", downs37, 38},
      {"no further than the end", downs40, 38},
      {"down and up again", down_up, 1},
      {"five up from the end", far_and_back, 33},
      {"letters P and H scroll like the arrows", {{'P', 25}, {'P', 25}, {'H', 35}, {'P', 25}}, 3},
      {"Enter and other keys do nothing",
       {{13, 28}, {'x', 45}, {0, console::key::page_down}, {0, console::key::f1}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_help(c.keys, [&] { EXPECT_EQ(window(), lines_from(c.top)); });
  }
}

TEST_F(HelpTest, EndMarkOnTheLastRow) {
  run_help(std::vector<Key>(37, down), [&] { EXPECT_EQ(text(31, 57, 22), "                    - EOF -"); });
}

TEST_F(HelpTest, ScrollingMovesOnlyTheWindowColumns) {
  int waits = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    ++waits;
    if (waits == 1) {
      // These marks sit just outside the window, which spans columns 31 to 79. Six downs and two
      // ups do not cancel out, so a scroll that took these columns along would carry the marks off
      // row 15.
      console::cell_at(30, 15) = {'L', 0x4E};
      console::cell_at(80, 15) = {'R', 0x4E};
      for (int i = 0; i < 6; ++i) b.press(down);
      for (int i = 0; i < 2; ++i) b.press(up);
    } else {
      EXPECT_EQ(cell(30, 15), (ScreenCell{'L', 0x4E}));
      EXPECT_EQ(cell(80, 15), (ScreenCell{'R', 0x4E}));
      EXPECT_EQ(cell(30, 14).ch, ' ');
      EXPECT_EQ(cell(80, 14).ch, ' ');
      b.press(esc);
    }
  };
  joinform::show_help();
  // One wait comes before the keys and one after they are used up.
  EXPECT_EQ(waits, 2);
}

TEST_F(HelpTest, EscapeBlanksTheWindowAndKeepsTheRest) {
  const auto logo = text(2, 28, 15);
  run_help({down, down}, [] {});
  for (int y = 10; y <= 22; ++y) EXPECT_EQ(text(31, 80, y), std::string(50, ' ')) << "row " << y;
  EXPECT_EQ(text(2, 28, 15), logo);
}

TEST(HelpLines, FollowTheirFormats) {
  // 49 is the width of the window, columns 31 to 79.
  for (int n = 1; n <= 50; ++n)
    EXPECT_LE(help_lines[static_cast<std::size_t>(n - 1)].size(), 49u) << "line " << n;
  for (int n : {5, 12, 16, 23, 35, 49})
    EXPECT_EQ(help_lines[static_cast<std::size_t>(n - 1)], "") << "line " << n;
  EXPECT_EQ(line_utf8(1), "  Welcome to the Quorvane Application");
  EXPECT_EQ(line_utf8(50), std::string(20, ' ') + "- EOF -");
  const std::pair<int, std::string> headings[] = {
      {17, "SENIOR STAFF"}, {24, "MEMBERS & POSITIONS"}, {36, "DISTRIBUTION SITES"}};
  for (const auto& [n, name] : headings) {
    const std::string_view h = help_lines[static_cast<std::size_t>(n - 1)];
    const std::string start = " \xC4 [" + name + "] ";
    EXPECT_EQ(h.size(), 46u) << "line " << n;
    EXPECT_EQ(h.substr(0, start.size()), start);
    // Only line glyphs may follow the name up to the full 46: for SENIOR STAFF the start is 18
    // characters, leaving 28 glyphs.
    EXPECT_EQ(h.find_first_not_of('\xC4', start.size()), std::string_view::npos) << "line " << n;
  }
  // Staff and members: blank, alias in 15 columns, " - ", post; by alias.
  for (const auto& [first, last] : {std::pair{18, 22}, std::pair{25, 34}}) {
    std::vector<std::string> aliases;
    for (int n = first; n <= last; ++n) {
      const std::string line(help_lines[static_cast<std::size_t>(n - 1)]);
      SCOPED_TRACE(line);
      // Stops here if the fixed positions read below would lie outside the line.
      ASSERT_GT(line.size(), 19u);
      EXPECT_EQ(line[0], ' ');
      EXPECT_NE(line[1], ' ');
      EXPECT_EQ(line.substr(16, 3), " - ");
      EXPECT_NE(line[19], ' ');
      std::string alias = line.substr(1, 15);
      // Padding is cut and letters are lowered so that the order checked is that of the aliases
      // regardless of case.
      alias.erase(alias.find_last_not_of(' ') + 1);
      std::transform(alias.begin(), alias.end(), alias.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      aliases.push_back(alias);
    }
    EXPECT_TRUE(std::is_sorted(aliases.begin(), aliases.end()));
  }
  // Sites: name in 20 columns, (NNN) 555-NNNN, three blanks, the tag; then the sysop.
  for (int n = 37; n <= 47; n += 2) {
    // A site takes two lines, hence the step of 2; help_lines[n] further down is line n + 1, the
    // sysop's.
    const std::string line(help_lines[static_cast<std::size_t>(n - 1)]);
    SCOPED_TRACE(line);
    ASSERT_GE(line.size(), 41u);
    EXPECT_EQ(line[0], ' ');
    EXPECT_NE(line[1], ' ');
    EXPECT_EQ(line[21], ' ');
    const std::string phone = line.substr(22, 14);
    EXPECT_EQ(phone[0], '(');
    EXPECT_EQ(phone.substr(4, 6), ") 555-");
    // These are the digits of the 14-character phone field; positions 4 to 9 were matched as a
    // whole above.
    for (int i : {1, 2, 3, 10, 11, 12, 13})
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(phone[static_cast<std::size_t>(i)])));
    EXPECT_EQ(line.substr(36), n == 37 ? "   [WHQ]" : "   [Distro]");
    const std::string sysop(help_lines[static_cast<std::size_t>(n)]);
    EXPECT_EQ(sysop.substr(0, 11), "   SysOp - ");
    EXPECT_GT(sysop.size(), 11u);
  }
}

}  // namespace
