// The forms and the key-wait animation on the program's own form screens.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "joinform/application/forms.h"
#include "joinform/application/key_wait.h"
#include "joinform/application/skill_items.h"
#include "joinform/screens.h"
#include "support.h"

using namespace joinform;
using qz_test::JoinformTest;
namespace phase = joinform::key_wait_phase;

namespace {

// The high half of an attribute is the background and the low half the foreground: both of these
// have a light-grey background, with black text here and dark-grey text in the next.
constexpr std::uint8_t grey_panel = 0x70;
constexpr std::uint8_t dark_on_grey = 0x78;

// A field on the personal screen, in 1-based screen positions. The marker dot is followed by a
// blank, then the value from marker + 2 to marker + 1 + max_length, then another blank.
struct Place {
  int row, marker, max_length;
};
// In form order, which the filled-form test relies on. The longest values end in column 36 for
// rows 10-14 and in column 75 for rows 18-22: 11 + 1 + 24 = 36 and 13 + 1 + 61 = 75.
constexpr Place personal_places[] = {{10, 11, 24}, {11, 15, 20}, {12, 19, 16}, {13, 11, 24}, {14, 14, 21},
                                     {18, 13, 61}, {19, 16, 58}, {20, 23, 51}, {21, 35, 39}, {22, 36, 38}};

class RealScreens : public JoinformTest {
 protected:
  void SetUp() override {
    JoinformTest::SetUp();
    // Has to follow the base set-up, which starts the console afresh.
    console::hide_cursor();
  }
  void down(int n) {
    for (int i = 0; i < n; ++i) hb.press_extended(console::key::down);
  }
};

// The range takes in the blank on either side of the value: row 10 is checked from column 12 to
// 37, while the value itself can fill 13-36. A field that was moved or lengthened without the
// image would run over a label or border here.
TEST_F(RealScreens, PersonalFieldsLieOnTheImagesDotsAndPanels) {
  draw_personal_screen();
  for (const Place& p : personal_places) {
    EXPECT_EQ(console::cell_at(p.marker, p.row), (console::ScreenCell{0xFA, dark_on_grey})) << p.row;
    for (int x = p.marker + 1; x <= p.marker + 2 + p.max_length; ++x) {
      EXPECT_EQ(console::cell_at(x, p.row), (console::ScreenCell{' ', grey_panel})) << p.row << ":" << x;
    }
  }
}

TEST_F(RealScreens, SkillItemsLieOnTheImagesPanels) {
  draw_skill_screen();
  for (int y = 20; y <= 23; ++y)
    EXPECT_EQ(console::cell_at(6, y), (console::ScreenCell{0xFA, dark_on_grey})) << y;
  // On these rows the background and text colour matter but the characters are not compared; the
  // four rows with dots must be blank as well.
  for (int y : {10, 11, 12, 13, 14, 15, 19}) {
    for (int x = 6; x <= 77; ++x) EXPECT_EQ(console::cell_at(x, y).attr, grey_panel) << y << ":" << x;
  }
  for (int y = 20; y <= 23; ++y) {
    for (int x = 7; x <= 76; ++x)
      EXPECT_EQ(console::cell_at(x, y), (console::ScreenCell{' ', grey_panel})) << y;
  }
}

TEST_F(RealScreens, AFilledPersonalFormOnItsScreen) {
  draw_personal_screen();
  restart_key_wait();
  // Enter opens a field, 70 letters overfill it, since the longest holds 61, and Enter closes it
  // before the down key moves on. Each field has its own letter, so a value in the wrong place
  // shows. All keys, with the Esc that ends the form, are queued before the form runs.
  for (int f = 0; f < 10; ++f) {
    hb.type("\r" + std::string(70, static_cast<char>('a' + f)) + "\r");
    down(1);
  }
  hb.type("\x1b");
  run_personal_form();
  // The values stand in dark grey between the labels and the panel edges.
  EXPECT_EQ(cells(1, 40, 10), " █│  Alias· " + std::string(24, 'a') + "  │ ");
  EXPECT_EQ(cells(1, 40, 14), " █│  Data/BBS· " + std::string(21, 'e') + "  │ ");
  EXPECT_EQ(row(18), " █│  Address· " + std::string(61, 'f') + "  │ █");
  EXPECT_EQ(row(22), " █│  How long have you been BBSing?» " + std::string(38, 'j') + "  │ █");
  EXPECT_EQ(attr(75, 22), dark_on_grey);
}

TEST_F(RealScreens, ACycleOfTheWaitLeavesTheScreenAsItWas) {
  draw_personal_screen();
  const auto image = con.screen_cells;
  restart_key_wait();
  // At pace 7 a shift takes 10 ms, so step 40 runs from 390 to 400 ms and the wait stops with the
  // right slide just complete.
  hb.type("k", hb.now_ms() + 395);  // during step 40 of the right slide
  wait_key_animated();
  EXPECT_EQ(anim, (KeyWaitAnimation{phase::slide_right, 41, 0}));
  std::string moved, original;
  // Row 2 begins at cell 80 and x counts from 1, hence 80 + x - 1.
  for (int x = 4; x <= 34; ++x) original += static_cast<char>(image[static_cast<std::size_t>(80 + x - 1)].ch);
  for (int x = 44; x <= 74; ++x) moved += static_cast<char>(console::cell_at(x, 2).ch);
  EXPECT_EQ(moved, original) << "the logo stands 40 columns to the right";

  // Without this read the old key would end the second wait after a single shift.
  console::read_key();
  hb.type("k", hb.now_ms() + 395);  // during step 40 of the left slide
  wait_key_animated();
  EXPECT_EQ(anim, (KeyWaitAnimation{phase::slide_left, 41, 0}));
  // Eight swaps in each slide are an even number, so the colours return along with the characters.
  EXPECT_TRUE(con.screen_cells == image) << "back in place, eight swaps each way undone";
}

TEST_F(RealScreens, TheThirdCycleTurnsTheFrameRedAndNothingElse) {
  draw_skill_screen();
  const auto image = con.screen_cells;
  // Starting past the last left step means no shift and no pulse run, so the colour change can be
  // compared cell by cell against the drawn image.
  joinform_state.key_wait = {phase::slide_left, 41, 2};
  hb.type("k");
  wait_key_animated();  // left 41: straight to the frame advance, 2 -> 3
  EXPECT_EQ(anim.colour_frame, 3);
  int recoloured = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    std::uint8_t want = image[i].attr;
    // Cells below 80 are the top row, which keeps its colours. Characters must match everywhere.
    if (i >= 80 && want == 1) want = 4;
    if (i >= 80 && want == 9) want = 12;
    recoloured += want != image[i].attr;
    ASSERT_EQ(con.screen_cells[i], (console::ScreenCell{image[i].ch, want})) << i;
  }
  // Keeps the loop from passing on an image that holds no cell of the old family.
  EXPECT_GT(recoloured, 100) << "the logo and the frame blocks";
}

}  // namespace
