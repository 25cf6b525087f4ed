/*
 * Checks the key-wait animation twice: first as bare phase logic with recording effects, then as
 * real effects on the headless console's screen cells. A wait resumes from a stored phase, slide
 * step and colour frame, runs one step at a time and looks for a key after each, so the tests
 * compare the state it leaves as well as what it did. The screen tests share the global console
 * and joinform state, which the fixture's set-up resets, and time is read from the virtual clock.
 * In the logs P is a pulse, R and L are shifts and A is a change of colour family, with the frame
 * number after P and A.
 */
#include "joinform/application/key_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "support.h"

using namespace joinform;
using qz_test::JoinformTest;
namespace phase = joinform::key_wait_phase;

namespace {

// Runs the phase logic with effects that only record, a key becoming
// available at the key_at-th look at the keyboard.
struct Recorded {
  // Begins as a copy of the start state; run_key_wait changes it in place, so it holds the end
  // state afterwards.
  KeyWaitAnimation end;
  std::vector<std::string> events;
};

// The fake keyboard counts looks rather than time: key_at 1 means the first look finds a key, and
// every later look finds it too. The lambdas hold references to r and looks, so the run has to
// finish before this function returns.
Recorded run_recorded(KeyWaitAnimation start, int key_at) {
  Recorded r{start, {}};
  int looks = 0;
  const KeyWaitEffects effects{
      .pulse = [&](int frame) { r.events.push_back("P" + std::to_string(frame)); },
      .shift_right = [&] { r.events.push_back("R"); },
      .shift_left = [&] { r.events.push_back("L"); },
      .advance_family = [&](int frame) { r.events.push_back("A" + std::to_string(frame)); },
      .key_waiting = [&] { return ++looks >= key_at; },
  };
  run_key_wait(r.end, effects);
  return r;
}

// Joins the events with single blanks; a run without events gives an empty string, which the table
// uses for a silent frame advance.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

// One row of the transition table: the start state, the look that ends the wait, and the state and
// event log expected from it.
struct PhaseCase {
  const char* what;
  KeyWaitAnimation start;
  int key_at;  // the look at the keyboard that finds a key
  KeyWaitAnimation end;
  const char* events;
};

// The step left behind is the next one to run. From right step 4 with the key at look 2, step 4
// shifts, look 1 finds nothing, step 5 pulses and shifts, look 2 finds the key, and 6 is stored.
// Step 41 therefore means a finished slide, and a wait resumed there goes on to the next phase
// without a shift of its own. The case that enters recolour from left step 40 expects the step to
// stay 40, not to be reset.
TEST(KeyWaitPhases, TransitionTable) {
  // clang-format off
  const PhaseCase cases[] = {
      {"program start, key waiting: one step", {0, 0, 0}, 1, {phase::slide_right, 2, 0}, "R"},
      {"unknown phase starts over at step 1", {9, 33, 4}, 1, {phase::slide_right, 2, 4}, "R"},
      {"pulse before the fifth step's shift", {phase::slide_right, 4, 0}, 2, {phase::slide_right, 6, 0},
       "R P0 R"},
      {"key during step 40 leaves 41", {phase::slide_right, 40, 1}, 1, {phase::slide_right, 41, 1}, "P1 R"},
      {"41 goes straight to the left slide", {phase::slide_right, 41, 1}, 1, {phase::slide_left, 2, 1}, "L"},
      {"left slide pulses too", {phase::slide_left, 10, 7}, 1, {phase::slide_left, 11, 7}, "P7 L"},
      {"end of the left slide: a frame advance", {phase::slide_left, 40, 2}, 2, {phase::recolour, 40, 3},
       "P2 L A3"},
      {"key during recolour: next wait advances again", {phase::recolour, 1, 3}, 1, {phase::recolour, 1, 4},
       ""},
      {"frame 11 advances to 12, family wraps, frame 0", {phase::recolour, 1, 11}, 1, {phase::recolour, 1, 0},
       "A12"},
      {"recolour without a key slides on", {phase::recolour, 1, 5}, 2, {phase::slide_right, 2, 6}, "A6 R"},
  };
  // clang-format on
  for (const PhaseCase& c : cases) {
    const Recorded r = run_recorded(c.start, c.key_at);
    EXPECT_EQ(r.end, c.end) << c.what << ": phase " << int(r.end.phase) << " step " << int(r.end.slide_step)
                            << " frame " << int(r.end.colour_frame);
    EXPECT_EQ(joined(r.events), c.events) << c.what;
  }
}

// Steps 5, 10 and so on up to 40 pulse before they shift, so each slide logs 40 shifts and 8
// pulses, 48 events. Frame 1 changes no family, so the cycle ends without an A event.
TEST(KeyWaitPhases, OneCycleIsFortyRightFortyLeftSixteenPulsesOneFrame) {
  // 80 shifts and the recolour look at the keyboard: the 81st look finds the key.
  const Recorded r = run_recorded({phase::slide_right, 1, 0}, 81);
  EXPECT_EQ(r.end, (KeyWaitAnimation{phase::recolour, 1, 1}));
  std::string right, left;
  for (std::size_t i = 0; i < 48; ++i) right += r.events[i] == "R" ? "R" : r.events[i] == "P0" ? "p" : "?";
  // The left half runs to the end of the log, so a stray event after the last shift would show up
  // as a question mark and fail the comparison.
  for (std::size_t i = 48; i < r.events.size(); ++i)
    left += r.events[i] == "L" ? "L" : r.events[i] == "P0" ? "p" : "?";
  EXPECT_EQ(right, "RRRRpRRRRRpRRRRRpRRRRRpRRRRRpRRRRRpRRRRRpRRRRRpR");
  EXPECT_EQ(left, "LLLLpLLLLLpLLLLLpLLLLLpLLLLLpLLLLLpLLLLLpLLLLLpL");
}

// Each wait starts in recolour with a key present, so it makes one frame advance and stops before
// a new slide.
TEST(KeyWaitPhases, FamilyChangesEveryThirdCycleAndReturnsToBlue) {
  KeyWaitAnimation anim{phase::recolour, 1, 0};
  std::string advances;
  for (int i = 0; i < 12; ++i) {
    const Recorded r = run_recorded(anim, 1);
    anim = r.end;
    // The bar closes each wait, even a silent one: frames 1 and 2 give two bare bars before A3.
    // Frame 12 is passed to the effect as 12 and stored as 0.
    advances += joined(r.events) + "|";
  }
  EXPECT_EQ(advances, "||A3|||A6|||A9|||A12|");
  EXPECT_EQ(anim.colour_frame, 0);
}

TEST(KeyWaitPhases, RestartBeginsTheRightSlideInBlue) {
  joinform_state.key_wait = {phase::recolour, 17, 8};
  restart_key_wait();
  EXPECT_EQ(joinform_state.key_wait, (KeyWaitAnimation{phase::slide_right, 1, 0}));
}

// ---- The effects on the screen ----

class KeyWaitScreen : public JoinformTest {
 protected:
  // Columns and rows count from 0 here, while console::cell_at counts from 1. Row 7, column 0 is
  // cell 7 * 80 + 0 = 560.
  static console::ScreenCell& c0(int col, int row) {  // 0-based
    return console::text_console.screen_cells[static_cast<std::size_t>(row * 80 + col)];
  }
  // Gives each cell its own attribute, counting up from first_attr, so a test can tell which cell
  // an attribute came from: with the default, the f of abcdefg has 0x15.
  void put_row(int row, const std::string& text, std::uint8_t first_attr = 0x10) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      c0(static_cast<int>(i), row) = {static_cast<std::uint8_t>(text[i]),
                                      static_cast<std::uint8_t>(first_attr + i)};
    }
  }
  std::string row_chars(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(c0(c, row).ch);
    return s;
  }
};

// The arguments are first column, first row, last column, last row, from 0 and inclusive. Shifting
// columns 3-5 right writes columns 4-6: d, e and f move, g is overwritten and d stays in column 3
// as well. Source and target overlap, so a copy made in the wrong order would smear one letter
// across the block.
TEST_F(KeyWaitScreen, ShiftsCopyCharacterAndAttributeAndDoubleTheEdgeColumn) {
  put_row(0, "abcdefg");
  put_row(1, "ABCDEFG");
  shift_block_right(3, 0, 5, 0);
  EXPECT_EQ(row_chars(0, 0, 6), "abcddef");
  EXPECT_EQ(c0(6, 0).attr, 0x10 + 5) << "attribute moves with the character";
  EXPECT_EQ(row_chars(1, 0, 6), "ABCDEFG") << "rows outside the block stay";

  // The first shift overwrote the g, so the row is laid down again before the left shift.
  put_row(0, "abcdefg");
  shift_block_left(3, 0, 5, 0);
  EXPECT_EQ(row_chars(0, 0, 6), "abdeffg");
  EXPECT_EQ(c0(2, 0).attr, 0x10 + 3);

  put_row(0, "abcdefg");
  shift_block_right(5, 0, 3, 0);
  shift_block_left(5, 0, 3, 0);
  EXPECT_EQ(row_chars(0, 0, 6), "abcdefg") << "an empty column range moves nothing";
}

// Each pause takes 1 ms of virtual time, so elapsed time counts pauses. The expected number is how
// many multiples of the pace lie in 2-75: pace 6 gives 6, 12, ..., 72, which is 12. Pace 76 lies
// beyond the band and pace 0 means no pause.
TEST_F(KeyWaitScreen, PausesAfterEveryPaceColumn) {
  // The band's columns 2-75: at pace 7 the pauses follow 7, 14, ..., 70.
  const struct {
    int pace;
    int pauses;
  } cases[] = {{7, 10}, {6, 12}, {1, 74}, {74, 1}, {76, 0}, {0, 0}};
  for (const auto& c : cases) {
    joinform_state.slide_pace = static_cast<std::uint8_t>(c.pace);
    std::int64_t before = hb.now_ms();
    shift_block_right(band_first_col, band_first_row, band_last_col, band_last_row);
    EXPECT_EQ(hb.now_ms() - before, c.pauses) << "right, pace " << c.pace;
    before = hb.now_ms();
    shift_block_left(band_first_col, band_first_row, band_last_col, band_last_row);
    EXPECT_EQ(hb.now_ms() - before, c.pauses) << "left, pace " << c.pace;
  }
}

// Doubling the edge column does no harm as long as that column is blank. The logo spans columns
// 4-33 and reaches 44-73 after 40 shifts, so it stays clear of the band's edges at 2 and 75.
TEST_F(KeyWaitScreen, ACycleCarriesANarrowLogoRightAndBackUnsmeared) {
  for (int r = 1; r <= 5; ++r) {
    for (int c = 4; c < 34; ++c) c0(c, r) = {static_cast<std::uint8_t>('A' + (c + r) % 26), 9};
  }
  // These two marks stand just outside the columns the shifts write, 3-76 going right and 1-74
  // going left. The whole-screen comparison at the end would catch a shift that reached them.
  c0(0, 1) = {'|', 9};
  c0(77, 3) = {'|', 9};
  const auto before = con.screen_cells;
  for (int i = 0; i < 40; ++i) shift_block_right(2, 1, 75, 5);
  std::string moved;
  for (int c = 44; c < 74; ++c) moved += static_cast<char>(c0(c, 2).ch);
  std::string want;
  for (int c = 4; c < 34; ++c) want += static_cast<char>('A' + (c + 2) % 26);
  EXPECT_EQ(moved, want) << "the logo stands 40 columns to the right";
  for (int i = 0; i < 40; ++i) shift_block_left(2, 1, 75, 5);
  EXPECT_TRUE(con.screen_cells == before) << "and back where it was, nothing left behind";
}

// Three frames share a family: 0-2 use 1 and 9, 3-5 use 4 and 12, 6-8 use 5 and 13, 9-11 use 7 and
// 15. The attribute must match as a whole byte, and each cell is swapped once per pulse, so a
// second pulse with the same frame restores the screen.
TEST_F(KeyWaitScreen, PulseSwapsTheFamilyShadesFromRowEightDown) {
  const struct {
    int frame;
    std::uint8_t dark, bright;
  } cases[] = {{0, 1, 9}, {2, 1, 9}, {3, 4, 12}, {7, 5, 13}, {11, 7, 15}};
  for (const auto& c : cases) {
    con.screen_cells.fill({' ', 0x00});
    c0(10, 6).attr = c.dark;  // row 7: above the pulsed area
    c0(79, 6).attr = c.bright;
    c0(0, 7).attr = c.dark;  // cell 560, the first pulsed
    c0(5, 7).attr = c.bright;
    c0(79, 24).attr = c.dark;               // cell 1999, the last
    c0(20, 12).attr = 0x70 | c.dark;        // on a light-grey panel: untouched
    c0(21, 12).attr = c.dark | 0x80;        // blinking: not the family's byte
    c0(22, 12).attr = c.dark == 1 ? 4 : 1;  // another family
    pulse_colour_pair(c.frame);
    EXPECT_EQ(c0(10, 6).attr, c.dark) << c.frame;
    EXPECT_EQ(c0(79, 6).attr, c.bright) << c.frame;
    EXPECT_EQ(c0(0, 7).attr, c.bright) << c.frame;
    EXPECT_EQ(c0(5, 7).attr, c.dark) << c.frame;
    EXPECT_EQ(c0(79, 24).attr, c.bright) << c.frame;
    EXPECT_EQ(c0(20, 12).attr, 0x70 | c.dark) << c.frame;
    EXPECT_EQ(c0(21, 12).attr, c.dark | 0x80) << c.frame;
    EXPECT_EQ(c0(22, 12).attr, c.dark == 1 ? 4 : 1) << c.frame;
  }
}

// The family changes on reaching frames 3, 6, 9 and 12, from the old pair to the next, and 12
// leads back to 1 and 9. Unlike the pulse, which starts at cell 560, this covers the logo band
// too.
TEST_F(KeyWaitScreen, AdvanceRecoloursFromRowTwoOnceEach) {
  const struct {
    int frame;
    std::uint8_t from_dark, from_bright, to_dark, to_bright;
  } cases[] = {{3, 1, 9, 4, 12}, {6, 4, 12, 5, 13}, {9, 5, 13, 7, 15}, {12, 7, 15, 1, 9}};
  for (const auto& c : cases) {
    con.screen_cells.fill({' ', 0x00});
    c0(79, 0).attr = c.from_dark;   // row 1: never recoloured
    c0(0, 1).attr = c.from_dark;    // cell 80, the first recoloured
    c0(3, 1).attr = c.from_bright;  // the logo band
    c0(79, 24).attr = c.from_bright;
    c0(4, 10).attr = c.to_dark;  // already in the new family: stays
    c0(5, 10).attr = 0x70 | c.from_dark;
    advance_colour_family(c.frame);
    EXPECT_EQ(c0(79, 0).attr, c.from_dark) << c.frame;
    EXPECT_EQ(c0(0, 1).attr, c.to_dark) << c.frame;
    EXPECT_EQ(c0(3, 1).attr, c.to_bright) << c.frame;
    EXPECT_EQ(c0(79, 24).attr, c.to_bright) << c.frame;
    EXPECT_EQ(c0(4, 10).attr, c.to_dark) << c.frame;
    EXPECT_EQ(c0(5, 10).attr, 0x70 | c.from_dark) << c.frame;
  }
  con.screen_cells.fill({' ', 1});
  for (int frame : {1, 2, 4, 11}) advance_colour_family(frame);
  EXPECT_EQ(c0(40, 12).attr, 1) << "only frames 3, 6, 9 and 12 change the family";
}

// The key is left unread, so it ends each of the twelve waits at its first look. The state carries
// over from wait to wait through joinform_state.
TEST_F(KeyWaitScreen, TwelveFrameAdvancesOnScreenEndInBlue) {
  c0(40, 3) = {'Q', 9};   // logo
  c0(40, 20) = {'#', 1};  // frame
  joinform_state.key_wait = {phase::recolour, 1, 0};
  hb.type("k");  // a key already waiting: every wait is one frame advance
  // Indexed from 0, so entry i belongs to frame i + 1: entry 2 is frame 3, the first with 4. The
  // bright shade is the dark one plus 8.
  const std::uint8_t dark_after[12] = {1, 1, 4, 4, 4, 5, 5, 5, 7, 7, 7, 1};
  for (int i = 0; i < 12; ++i) {
    wait_key_animated();
    EXPECT_EQ(c0(40, 20).attr, dark_after[i]) << "after advance " << i + 1;
    EXPECT_EQ(c0(40, 3).attr, dark_after[i] + 8) << "after advance " << i + 1;
  }
  EXPECT_EQ(anim.colour_frame, 0);
  EXPECT_EQ(console::read_key(), 'k') << "the wait never reads the key";
}

// Key timing on the virtual clock: each shift takes 10 ms at pace 7.
TEST_F(KeyWaitScreen, KeyArrivalDecidesWhereTheWaitStops) {
  // clang-format off
  const struct {
    const char* what;
    KeyWaitAnimation start;
    int key_at_ms;  // after the wait starts
    KeyWaitAnimation end;
    int elapsed_ms;
  } cases[] = {
      {"key already waiting: one shift still runs", {phase::slide_right, 1, 0}, 0, {phase::slide_right, 2, 0}, 10},
      {"key during step 40", {phase::slide_right, 36, 0}, 45, {phase::slide_right, 41, 0}, 50},
      {"key during step 39", {phase::slide_right, 36, 0}, 35, {phase::slide_right, 40, 0}, 40},
      {"key at the end of step 37", {phase::slide_right, 36, 0}, 20, {phase::slide_right, 38, 0}, 20},
      {"after 41 the left slide runs", {phase::slide_right, 41, 0}, 25, {phase::slide_left, 4, 0}, 30},
      {"through the recolour into a new slide", {phase::slide_left, 39, 2}, 25, {phase::slide_right, 2, 3}, 30},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Every case needs a fresh console and state: the key of the case before was left unread and
    // would end this wait at its first look.
    SetUp();
    joinform_state.key_wait = c.start;
    const std::int64_t t0 = hb.now_ms();
    // Arrival is set relative to t0, so the case does not depend on where the virtual clock
    // stands.
    hb.type("x", t0 + c.key_at_ms);
    wait_key_animated();
    EXPECT_EQ(anim, c.end) << c.what << ": phase " << int(anim.phase) << " step " << int(anim.slide_step);
    EXPECT_EQ(hb.now_ms() - t0, c.elapsed_ms) << c.what;
    EXPECT_TRUE(console::key_pressed()) << c.what;
  }
}

}  // namespace
