/*
 * Checks the way from the role page through the title marquee and its closing wipe to the menu,
 * and then the whole program up to its exit code. The headless backend supplies both keys and
 * clock, so pauses and animation steps are compared as exact milliseconds and sleep counts. Tests
 * of single steps call them directly on a prepared screen. ProgramTest runs everything in
 * sequence, with joinform_state carrying the role and pace from one stage to the next.
 */
#include "joinform/startup.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "console/program.h"
#include "joinform/screens.h"
#include "support.h"
#include "support/scratch_dir.h"

using console::Key;
using console::ScreenCell;
using joinform::ApplicantRole;
using joinform::joinform_state;

namespace {

class StartupTest : public jtest::JoinformTest {};

struct RoleCase {
  char key;
  ApplicantRole role;
  std::string sentence;
  // Counted from 1; the article shifts it, so the name after "an" starts at 37 and the names after
  // "a" start at 36.
  int role_column;  // where the role's name begins
};

TEST_F(StartupTest, EveryRoleKeyStoresItsRoleAndSaysSo) {
  const RoleCase cases[] = {
      {'1', ApplicantRole::ansi_artist, " You are applying to Quorvane as an Ansi Artist", 37},
      {'2', ApplicantRole::coder, " You are applying to Quorvane as a Coder", 36},
      {'3', ApplicantRole::mod_composer, " You are applying to Quorvane as a MOD Composer", 36},
      {'4', ApplicantRole::vga_artist, " You are applying to Quorvane as a VGA Artist", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    console::start_console(hb);
    joinform_state = {};
    auto& record = joinform_state.application;
    // Leftover answers are planted first, so the empty strings expected below prove that choosing
    // a role clears them. The checks start at index 1 and leave slot 0 out.
    for (auto& t : record.personal) t = "old";
    for (auto& t : record.skill_answers) t = "old";
    for (auto& t : record.free_text) t = "old";
    // With the clock at zero, the time read after the call is the length of the pause alone.
    hb.clock_ns = 0;
    hb.type(std::string(1, c.key));
    joinform::select_role();

    EXPECT_EQ(record.role, c.role);
    EXPECT_EQ(row(14), c.sentence);
    const int end = static_cast<int>(c.sentence.size());
    // The sentence is dark red up to the role's name and light red from there to its end.
    EXPECT_EQ(attrs(1, c.role_column - 1, 14), same("04", c.role_column - 1));
    EXPECT_EQ(attrs(c.role_column, end, 14), same("0C", end - c.role_column + 1));
    EXPECT_EQ(row(15), "");
    EXPECT_EQ(row(16), "  Loading ...");
    EXPECT_EQ(attrs(3, 13, 16), same("0F", 11));
    EXPECT_EQ(hb.now_ms(), 1000);  // the pause after Loading
    for (std::size_t i = 1; i < record.personal.size(); ++i) EXPECT_EQ(record.personal[i], "");
    for (std::size_t i = 1; i < record.skill_answers.size(); ++i) EXPECT_EQ(record.skill_answers[i], "");
    for (std::size_t i = 1; i < record.free_text.size(); ++i) EXPECT_EQ(record.free_text[i], "");
    EXPECT_FALSE(console::cursor_visible(text_console.cursor_shape));
  }
}

TEST_F(StartupTest, TitlePageRowsAndColours) {
  bool looked = false;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    looked = true;
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), " The Quorvane Application Generator (K.T.F.) 1.1");
    EXPECT_NE(row(3), "");  // the credit line
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(row(5), " Before the program is loaded, it needs to know what you are");
    EXPECT_EQ(row(6), " applying to QZN as (Coder, Ansi Artist, etc.).  Please select");
    EXPECT_EQ(row(7), " one of the following -");
    EXPECT_EQ(row(8), "");
    EXPECT_EQ(row(9), "   [1] Ansi Artist");
    EXPECT_EQ(row(10), "   [2] Coder");
    EXPECT_EQ(row(11), "   [3] MOD Composer");
    EXPECT_EQ(row(12), "   [4] VGA Artist");
    EXPECT_EQ(row(13), "");
    EXPECT_EQ(text(1, 21, 14), " - Select - [1..4] ? ");
    for (int y = 15; y <= 25; ++y) EXPECT_EQ(row(y), "");
    // The prompt fills columns 1 to 21, so the cursor waits in the column right after it.
    EXPECT_EQ(console::where_x(), 22);
    EXPECT_EQ(console::where_y(), 14);
    // White title and credit; light blue explanation with a blue dash; red
    // brackets, light red digits and white names; the prompt's own colours.
    EXPECT_EQ(attrs(1, 48, 2), same("0F", 48));
    EXPECT_EQ(attrs(2, 2, 3), "0F");
    EXPECT_EQ(attrs(2, 60, 5), same("09", 59));
    EXPECT_EQ(attrs(2, 23, 7), same("09", 21) + "01");
    for (int y = 9; y <= 12; ++y) EXPECT_EQ(attrs(4, 8, y), "040C04040F") << "row " << y;
    // From column 2: the dash and blank in 0C, the word Select with its blank in 04, the second
    // dash and blank in 0C, the bracket in 07, the range 1..4 in 0F, and the remaining four cells
    // in 07.
    EXPECT_EQ(attrs(2, 21, 14), "0C0C" + same("04", 7) + "0C0C07" + same("0F", 4) + same("07", 4));
    // The page waits until it gets a role key, so the hook has to supply one or select_role would
    // not return.
    b.type("1");
  };
  joinform::select_role();
  EXPECT_TRUE(looked);
}

TEST_F(StartupTest, IgnoredKeysChangeNothingAndTheRoleKeyEndsTheWait) {
  const Key keys[] = {{'a', 30},
                      {'5', 6},
                      {'0', 11},
                      {' ', 57},
                      {13, 28},
                      {27, 1},
                      {8, 14},
                      {0, console::key::up},
                      {0, 49} /* Alt+N: the scan code of the digit 1 */,
                      {0, console::key::f1},
                      {'3', 4}};
  std::vector<ScreenCell> first;
  int same_screens = 0;
  std::size_t next = 0;
  // Each wait receives one key, and the screen and cursor are compared before it is pressed. The
  // last key, 3, ends the loop, so there are as many waits as keys.
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (first.empty()) first = cells();
    if (cells() == first && console::where_x() == 22 && console::where_y() == 14) ++same_screens;
    if (next < std::size(keys)) b.press(keys[next++]);
  };
  joinform::select_role();
  // The role must come from the final 3. Had the scan code 49 of the extended key been taken for
  // the character 1, the role would be ansi_artist.
  EXPECT_EQ(joinform_state.application.role, ApplicantRole::mod_composer);
  EXPECT_EQ(same_screens, static_cast<int>(std::size(keys)));
  EXPECT_EQ(hb.waits, static_cast<int>(std::size(keys)));
  EXPECT_TRUE(hb.tones.empty());
}

// The title columns 2-79 of rows 4-11, as the marquee turns them.
std::array<std::array<ScreenCell, 78>, 8> marquee_area() {
  std::array<std::array<ScreenCell, 78>, 8> out{};
  for (int y = 4; y <= 11; ++y) {
    for (int x = 2; x <= 79; ++x)
      out[static_cast<std::size_t>(y - 4)][static_cast<std::size_t>(x - 2)] = console::cell_at(x, y);
  }
  return out;
}

TEST_F(StartupTest, MarqueeStepTurnsTheRingOneColumnRight) {
  // Neighbouring cells get different characters and colours, so a shift by the wrong distance, or
  // one that moves only half of a cell, is noticed.
  for (int i = 0; i < console::screen_size; ++i) {
    text_console.screen_cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(32 + i % 200),
                                                              static_cast<std::uint8_t>(i % 128)};
  }
  const auto before = cells();
  joinform_state.slide_pace = 6;
  joinform::marquee_step();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const auto at = [&](int cx, int cy) {
        return before[static_cast<std::size_t>((cy - 1) * 80 + cx - 1)];
      };
      ScreenCell expected = at(x, y);
      // Column 2 receives what stood in column 79, and the other columns take their left
      // neighbour. Everything outside the ring, including columns 1 and 80, has to stay as it was.
      if (y >= 4 && y <= 11 && x >= 2 && x <= 79) expected = x == 2 ? at(79, y) : at(x - 1, y);
      ASSERT_EQ(cell(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(StartupTest, MarqueeStepDelaysBySlidePace) {
  // The number of 1 ms delays is 78 divided by the pace, rounded down: 78 / 7 gives 11, and 78 /
  // 77 still gives 1. A larger pace therefore means a faster marquee.
  const std::pair<int, int> cases[] = {{6, 13}, {7, 11}, {1, 78}, {13, 6}, {78, 1}, {77, 1}};
  for (const auto& [pace, delays] : cases) {
    SCOPED_TRACE(pace);
    joinform_state.slide_pace = static_cast<std::uint8_t>(pace);
    const int sleeps = hb.sleeps;
    const auto t0 = hb.now_ms();
    joinform::marquee_step();
    EXPECT_EQ(hb.sleeps - sleeps, delays);
    EXPECT_EQ(hb.now_ms() - t0, delays);
  }
}

TEST_F(StartupTest, MarqueeRunsUntilAKeyAndTurnsOnceAStep) {
  // At pace 6 a step takes 13 ms; a key at 30 ms is seen after the third.
  joinform_state.slide_pace = 6;
  joinform::show_screen(joinform::title_screen);
  const auto title = marquee_area();
  console::start_console(hb);
  hb.type("x", 30);
  hb.type("y", 30);
  // Steps end at 13, 26 and 39 ms, and the key due at 30 is first seen at 39, after three turns.
  joinform::run_title_marquee();
  const auto turned = marquee_area();
  for (std::size_t r = 0; r < 8; ++r) {
    for (std::size_t c = 0; c < 78; ++c)
      ASSERT_EQ(turned[r][(c + 3) % 78].ch, title[r][c].ch) << r << "," << c;
  }
  // Three steps of 13 ms plus the wipe's 80 sleeps of 5 ms make 439 ms.
  EXPECT_EQ(hb.now_ms(), 3 * 13 + 80 * 5);
  // The key that ended the marquee was read; the next one is still there.
  EXPECT_EQ(console::read_key(), 'y');
}

TEST_F(StartupTest, MarqueeMakesOneStepEvenWithAKeyWaitingAndShowsThePrompt) {
  joinform_state.slide_pace = 6;
  hb.type("k");
  joinform::show_screen(joinform::title_screen);
  const auto title = marquee_area();
  joinform::run_title_marquee();
  EXPECT_EQ(text(26, 52, 23), "- Press a key to Continue -");
  // One turn brings the cell from column 2 to column 3; row 7 serves as the sample.
  EXPECT_EQ(marquee_area()[3][1].ch, title[3][0].ch);
  EXPECT_EQ(hb.now_ms(), 13 + 400);
  EXPECT_FALSE(console::key_pressed());
}

TEST_F(StartupTest, MarqueeConsumesBothCodesOfAnExtendedKey) {
  joinform_state.slide_pace = 6;
  // An extended key arrives as a zero followed by its scan code. If only the zero were read, the
  // second code would be taken for a key press by whatever reads next.
  hb.press_extended(console::key::down);
  joinform::run_title_marquee();
  EXPECT_FALSE(console::key_pressed());
}

TEST_F(StartupTest, WipeLeavesRowsTwoToTwentyFiveDark) {
  fill_screen({'#', 0x1F});
  const int sleeps = hb.sleeps;
  joinform::closing_wipe();
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(cell(x, 1), (ScreenCell{'#', 0x1F}));
  for (int y = 2; y <= 25; ++y) {
    // The wipe changes the attribute to 0 and leaves the characters, so the text is still in the
    // cells but black on black.
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(cell(x, y), (ScreenCell{'#', 0x00})) << x << "," << y;
  }
  // There is one sleep per column, 80 in all, and 400 ms in total means 5 ms each.
  EXPECT_EQ(hb.sleeps - sleeps, 80);
  EXPECT_EQ(hb.now_ms(), 400);
}

// The whole program on the headless console, in a scratch directory so the
// application file it may write stays out of the way.
class ProgramTest : public jtest::JoinformTest {
 protected:
  void SetUp() override {
    JoinformTest::SetUp();
    scratch.emplace("joinform-test");
  }
  void TearDown() override { scratch.reset(); }
  // Runs joinform to its end and returns the exit code.
  int run() {
    try {
      joinform::run_joinform();
    } catch (const console::ProgramExit& e) {
      // The program ends by throwing ProgramExit, which carries its code. The -1 below marks a run
      // that returned without it, so it cannot pass for exit code 0.
      return e.code;
    }
    return -1;
  }
  std::optional<test_support::ScratchDir> scratch;
};

// Exit from the menu, then Enter for an empty abbreviation should the file
// writer ask for one.
void leave_menu(console::HeadlessBackend& b) {
  for (int i = 0; i < 3; ++i) b.press_extended(console::key::down);
  b.press(Key{13, 28});
  b.press(Key{13, 28});
}

TEST_F(ProgramTest, RunsTitlePageMarqueeAndMenuToExitCodeZero) {
  hb.type("2");
  // The role page pauses for 1000 ms after the choice, so this key comes late enough to fall to
  // the marquee.
  hb.type("x", 2000);
  std::vector<ScreenCell> menu_first;
  std::uint8_t pace_in_menu = 0;
  bool cursor_hidden_in_menu = false;
  bool looked = false;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    // The screen and state are copied while the menu stands, because by the time run() returns
    // they may have changed. The flag keeps later waits from overwriting the copies.
    if (!looked && b.script.empty()) {  // the menu's first key
      looked = true;
      menu_first = cells();
      pace_in_menu = joinform_state.slide_pace;
      cursor_hidden_in_menu = !console::cursor_visible(text_console.cursor_shape);
      leave_menu(b);
    }
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(joinform_state.application.role, ApplicantRole::coder);
  EXPECT_EQ(pace_in_menu, 7);
  EXPECT_TRUE(cursor_hidden_in_menu);
  ASSERT_FALSE(menu_first.empty());
  // The menu stands on menu_screen: GENERATOR on row 8, the panel on the right.
  EXPECT_EQ(menu_first[7 * 80 + 7].ch, 'G');
  EXPECT_EQ(menu_first[10 * 80 + 50].ch, 'M');
}

TEST_F(ProgramTest, KeyThatEndedTheMarqueeDoesNotReachTheMenu) {
  // Each key would leave a visible trace if it leaked through: Enter would open the help, and
  // arrow down would mark the second entry.
  const std::pair<const char*, Key> cases[] = {{"Enter", {13, 28}}, {"arrow down", {0, 80}}};
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    console::start_console(hb);
    joinform_state = {};
    // leave_menu queues a second Enter that the previous run may not have read, and it would
    // otherwise count as input to this case.
    hb.script.clear();
    hb.clock_ns = 0;
    hb.type("1");
    hb.press(key, 1500);
    // Both results start at the failing value, so a menu that never waited for a key cannot pass.
    bool help_shown = true;
    bool entry_one_marked = false;
    bool looked = false;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (!looked && b.script.empty()) {
        looked = true;
        help_shown = row(10).find("Welcome") != std::string::npos;
        entry_one_marked = cell(49, 13).ch == 0xAF && cell(61, 13).ch == 0xAE;
        leave_menu(b);
      }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(help_shown);
    EXPECT_TRUE(entry_one_marked);
  }
}

}  // namespace
