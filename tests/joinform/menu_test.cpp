/*
 * Drives the main menu on a headless console: scripted keys go in, and the resulting cells,
 * colours and joinform_state are checked. run_main_menu blocks until Exit is chosen, so checks of
 * the standing menu run inside the backend's on_wait hook, which fires when the menu waits for a
 * key. run_menu wraps this pattern, while a few tests install their own hooks to watch several
 * waits. A test that runs the menu more than once calls start_console before the next run.
 */
#include "joinform/menu.h"

#include <functional>
#include <string>
#include <vector>

#include "joinform/help.h"
#include "joinform/screens.h"
#include "support.h"

using console::Key;
using console::ScreenCell;
using joinform::joinform_state;

namespace {

constexpr Key enter{13, 28};
constexpr Key esc{27, 1};
constexpr Key up{0, console::key::up};
constexpr Key down{0, console::key::down};

// Columns count from 1 and include the markers: Help File covers 49 to 61, its 9 letters and
// blanks plus a marker and a blank on each side.
struct EntryPlace {
  int row, left, right;
};
constexpr EntryPlace entries[] = {{13, 49, 61}, {14, 45, 65}, {15, 47, 64}, {16, 51, 58}};

class MenuTest : public jtest::JoinformTest {
 protected:
  // The menu runs here without the startup page, so the role and pace that a full run would have
  // set must be stored by hand.
  void SetUp() override {
    JoinformTest::SetUp();
    joinform_state.slide_pace = 7;
    joinform_state.application.role = joinform::ApplicantRole::coder;
  }

  // Runs the menu with the keys; when they are used up, looks at the screen
  // (look), then chooses Exit.
  void run_menu(std::vector<Key> keys, const std::function<void()>& look) {
    for (const Key& k : keys) hb.press(k);
    bool looked = false;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      // While keys are still queued the menu has not acted on all of them, so the look has to
      // wait. The flag keeps the exit keys from being queued a second time.
      if (!b.script.empty() || looked) return;
      looked = true;
      look();
      // Keys pressed by look() are already queued ahead of these. Three downs reach Exit from
      // whichever of the four entries is marked, because the selection stops at the last one.
      for (int i = 0; i < 3; ++i) b.press(down);
      b.press(enter);
    };
    joinform::run_main_menu();
    // Without this check, a menu that ended before the look would skip the expectations inside it
    // and still pass.
    EXPECT_TRUE(looked);
  }

  // The screen as it looks: a blank's foreground and blink do not show.
  static std::vector<ScreenCell> visible_cells() {
    auto out = cells();
    for (auto& c : out) {
      // The mask 0x70 keeps the background alone: a blank with 0x0D compares as 0x00, while a
      // blank on grey still differs from one on black.
      if (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) c.attr &= 0x70;
    }
    return out;
  }

  // Entries whose both markers stand, 1-4.
  static std::vector<int> marked() {
    std::vector<int> out;
    for (int i = 0; i < 4; ++i) {
      const EntryPlace& e = entries[i];
      // 0xAF and 0xAE are the glyphs » and «. A lone marker is reported as a failure, since it
      // means an entry was only half drawn or half erased.
      const bool left = cell(e.left, e.row).ch == 0xAF;
      const bool right = cell(e.right, e.row).ch == 0xAE;
      if (left && right) out.push_back(i + 1);
      if (left != right) ADD_FAILURE() << "entry " << i + 1 << " has one marker";
    }
    return out;
  }
};

TEST_F(MenuTest, PanelEntriesStatusAndLegend) {
  run_menu({}, [&] {
    EXPECT_EQ(text(49, 61, 11), "♦ MAIN MENU ♦");
    // Two hex digits stand for each cell, so the colours brighten towards the middle of the 13
    // columns: three cells of 05, one of 0D, five of 0F, and back again.
    EXPECT_EQ(attrs(49, 61, 11),
              "050505"
              "0D"
              "0F0F0F0F0F"
              "0D"
              "050505");
    EXPECT_EQ(text(49, 61, 13), "» Help File «");
    EXPECT_EQ(text(45, 65, 14), "  Personal Infoform  ");
    EXPECT_EQ(text(47, 64, 15), "  Skill Infoform  ");
    EXPECT_EQ(text(51, 58, 16), "  Exit  ");
    EXPECT_EQ(attrs(51, 58, 13), same("05", 8));
    EXPECT_EQ(cell(49, 13).attr, 0x0D);
    EXPECT_EQ(cell(61, 13).attr, 0x0D);
    EXPECT_EQ(text(50, 61, 18), "-─────────--");
    EXPECT_EQ(attrs(50, 61, 18), same("05", 12));
    EXPECT_EQ(text(35, 75, 20), "Personal Infoform [Mandatory]: Not Filled");
    EXPECT_EQ(text(38, 75, 21), "Skill Infoform [Mandatory]: Not Filled");
    // The line starts at column 35, which puts the word Mandatory at 54 to 62 and Not Filled at 66
    // to 75.
    EXPECT_EQ(attrs(54, 62, 20), same("0D", 9));
    EXPECT_EQ(attrs(66, 75, 20), same("05", 10));
    EXPECT_EQ(text(45, 77, 23), "── [↑] UP, [↓] DOWN, [CR] SELECT ");
    EXPECT_EQ(attrs(45, 48, 23), "05050505");
    EXPECT_EQ(attrs(49, 53, 23), "0F05050D0D");
  });
}

TEST_F(MenuTest, NavigationStopsAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int marked;
  };
  const Case cases[] = {
      {"start", {}, 1},
      {"up on the first entry", {up}, 1},
      {"down", {down}, 2},
      {"down twice", {down, down}, 3},
      {"down to Exit", {down, down, down}, 4},
      {"down past Exit", {down, down, down, down, down}, 4},
      {"down and up", {down, down, up}, 2},
      {"up past the first", {down, up, up, up}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console::start_console(hb);
    // Comparing the whole list also catches an old entry that kept its markers after the selection
    // moved on.
    run_menu(c.keys, [&] { EXPECT_EQ(marked(), std::vector<int>{c.marked}); });
  }
}

TEST_F(MenuTest, LettersHAndPRedrawWithoutMoving) {
  // After P, Enter still opens the help of entry 1.
  run_menu({{'P', 25}, {'H', 35}, {'P', 25}, enter}, [&] {
    EXPECT_EQ(text(31, 67, 10), "  Welcome to the Quorvane Application");
    // The help is still open here. This Esc is queued before the exit keys, so it closes the help
    // and the downs then reach the menu.
    hb.press(esc);
  });
}

TEST_F(MenuTest, OtherKeysChangeNothing) {
  std::vector<ScreenCell> first;
  int same_screens = 0;
  const Key keys[] = {esc,      {'x', 45}, {'1', 2}, {9, 15}, {0, console::key::f1}, {0, console::key::left},
                      {' ', 57}};
  std::size_t next = 0;
  // One key is fed per wait, so each key's effect is compared separately. Seven keys give eight
  // waits, the first of which compares the opening screen with itself.
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (first.empty()) first = cells();
    if (cells() == first) ++same_screens;
    if (next < std::size(keys)) {
      b.press(keys[next++]);
    } else {
      for (int i = 0; i < 3; ++i) b.press(down);
      b.press(enter);
    }
  };
  joinform::run_main_menu();
  EXPECT_EQ(same_screens, static_cast<int>(std::size(keys)) + 1);
}

TEST_F(MenuTest, ExitWhileNothingIsFilled) {
  for (int i = 0; i < 3; ++i) hb.press(down);
  hb.press(enter);
  joinform::run_main_menu();
  EXPECT_FALSE(joinform_state.application.personal_form_done);
  EXPECT_FALSE(joinform_state.application.skill_form_done);
}

TEST_F(MenuTest, LeavingAFormMarksItFilled) {
  // Esc leaves the form; the menu ignores it should the form have returned.
  run_menu({down, enter, esc}, [&] {
    EXPECT_TRUE(joinform_state.application.personal_form_done);
    EXPECT_FALSE(joinform_state.application.skill_form_done);
    // Four blanks pad Filled to the ten columns of Not Filled, so nothing of the longer text may
    // remain.
    EXPECT_EQ(text(35, 75, 20), "Personal Infoform [Mandatory]: Filled    ");
    EXPECT_EQ(text(38, 75, 21), "Skill Infoform [Mandatory]: Not Filled");
    EXPECT_EQ(marked(), std::vector<int>{2});
    EXPECT_EQ(text(45, 77, 23), "── [↑] UP, [↓] DOWN, [CR] SELECT ");
    EXPECT_EQ(cell(8, 8).ch, 'G');  // menu_screen is back
  });
  console::start_console(hb);
  // The form is opened twice in a row; the second Enter works without moving because the menu
  // returns to the entry that was left.
  run_menu({down, down, enter, esc, enter, esc}, [&] {
    EXPECT_TRUE(joinform_state.application.skill_form_done);
    EXPECT_EQ(text(38, 75, 21), "Skill Infoform [Mandatory]: Filled    ");
    EXPECT_EQ(marked(), std::vector<int>{3});
  });
}

TEST_F(MenuTest, FormsOpenOnTheirScreensWithAFreshKeyWaitEveryVisit) {
  struct Case {
    const char* name;
    int downs;
    const char* title;  // columns 18 on of row 9
    int title_end;
  };
  const Case cases[] = {{"personal", 1, "[Personal Infoform]", 36}, {"skill", 2, "[Skill Infoform]", 33}};
  // Where an earlier wait stopped: without a restart the next wait would
  // advance the colour frame before it slides.
  constexpr joinform::KeyWaitAnimation stale{joinform::key_wait_phase::recolour, 17, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::start_console(hb);
    joinform_state = {};
    joinform_state.slide_pace = 7;
    joinform_state.application.role = joinform::ApplicantRole::vga_artist;
    joinform_state.key_wait = stale;
    for (int i = 0; i < c.downs; ++i) hb.press(down);
    hb.press(enter);
    int visits = 0;
    int menu_waits = 0;
    bool in_form = false;
    // A form that never shows would poll for ever: fail instead.
    hb.idle_poll_limit = 20000;
    // The form's first look at the keyboard; the menu's own reads poll too,
    // on menu_screen.
    hb.on_idle_poll = [&](console::HeadlessBackend& b) {
      // The letter G of the menu screen tells the menu's polls from the form's, and in_form limits
      // the check and the Esc to one poll per visit.
      if (cell(8, 8).ch == 'G' || in_form) return;
      in_form = true;
      ++visits;
      EXPECT_EQ(text(18, c.title_end, 9), c.title) << "visit " << visits;
      b.press(esc);
    };
    // Back in the menu: the form ran one step of a fresh animation before it
    // saw the Esc. Open the same form again once, then Exit.
    hb.on_wait = [&](console::HeadlessBackend& b) {
      in_form = false;
      ++menu_waits;
      // The stale value must be gone: a restarted animation that ran one step stands in
      // slide_right at 2.
      EXPECT_EQ(joinform_state.key_wait,
                (joinform::KeyWaitAnimation{joinform::key_wait_phase::slide_right, 2, 0}))
          << "after visit " << visits;
      EXPECT_EQ(cell(8, 8).ch, 'G') << "menu_screen is back";
      EXPECT_EQ(marked(), std::vector<int>{c.downs + 1});
      // Spoiling the animation again makes the second visit prove its own restart instead of
      // profiting from the first.
      joinform_state.key_wait = stale;
      if (menu_waits == 1) {
        b.press(enter);
      } else {
        for (int i = 0; i < 3; ++i) b.press(down);
        b.press(enter);
      }
    };
    joinform::run_main_menu();
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(menu_waits, 2);
  }
}

TEST_F(MenuTest, PanelMarkersAndLegendAreBackAfterHelp) {
  std::vector<ScreenCell> before;
  run_menu({}, [&] { before = visible_cells(); });
  console::start_console(hb);
  // The two downs are pressed while the help is open and must not move the menu's selection, so
  // entry 1 is still marked after Esc.
  run_menu({enter, down, down, esc}, [&] {
    EXPECT_EQ(marked(), std::vector<int>{1});
    EXPECT_EQ(visible_cells(), before);
  });
}

}  // namespace
