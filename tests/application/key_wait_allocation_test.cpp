// The screen differ allocates nothing per update of the key-wait animation
// once its buffers have grown: the animation runs on the headless console
// and every update goes through diff_screen with buffers kept from one
// update to the next, as the terminal backend keeps them, while the global
// operator new of this test binary counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen_diff.h"
#include "joinform/application/key_wait.h"
#include "joinform/screens.h"
#include "support.h"
#include "support/counting_new.h"

namespace {

using console::ColourMode;
using console::TerminalCaps;

using test_support::allocations_during;

// Steps of the whole animation: each slide pair (40 steps right, 40 left)
// ends in one recolour step, and the colours come round after 12 of those.
constexpr int cycle_steps = (2 * joinform::slide_steps + 1) * joinform::colour_frames;
// A terminal is shown two steps an update (about 60 updates a second).
constexpr int steps_per_update = 2;
constexpr int cycle_updates = cycle_steps / steps_per_update;
static_assert(cycle_steps % steps_per_update == 0, "every cycle starts its updates at the same step");

struct TerminalCase {
  const char* name;
  TerminalCaps caps;
};
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

TerminalCaps xterm_256color() {
  TerminalCaps caps;
  caps.colours = ColourMode::indexed256;
  caps.repeat_char = true;
  caps.auto_wrap_off = true;
  return caps;
}
TerminalCaps xterm_direct() {
  TerminalCaps caps = xterm_256color();
  caps.colours = ColourMode::direct;
  return caps;
}
TerminalCaps screen() {  // no ech, bce, rep or rmam
  TerminalCaps caps;
  caps.colours = ColourMode::ansi8;
  caps.erase_chars = false;
  caps.back_colour_erase = false;
  return caps;
}
TerminalCaps linux_console() {  // rmam and the PC character mode, no rep
  TerminalCaps caps;
  caps.colours = ColourMode::ansi8;
  caps.auto_wrap_off = true;
  caps.pc_charset = true;
  return caps;
}

class KeyWaitAllocation : public qz_test::JoinformTest, public ::testing::WithParamInterface<TerminalCase> {
 protected:
  // The wait returns after every second step, as no key is pressed.
  int looks_ = 0;
  const joinform::KeyWaitEffects effects_{
      joinform::pulse_colour_pair,
      [] {
        joinform::shift_block_right(joinform::band_first_col, joinform::band_first_row,
                                    joinform::band_last_col, joinform::band_last_row);
      },
      [] {
        joinform::shift_block_left(joinform::band_first_col, joinform::band_first_row,
                                   joinform::band_last_col, joinform::band_last_row);
      },
      joinform::advance_colour_family, [this] { return ++looks_ % steps_per_update == 0; }};

  console::Frame frame_{};

  // Two steps of the animation and the frame the terminal is to show.
  void step() {
    joinform::run_key_wait(anim, effects_);
    frame_ = console::make_frame(con.screen_cells, con.ice_colours, true, nullptr);
  }
};

TEST(DifferAllocationCounter, SeesAnAllocation) {
  std::vector<int>* v = nullptr;
  EXPECT_EQ(allocations_during([&] { v = new std::vector<int>(100); }), 2);
  delete v;
}

TEST_P(KeyWaitAllocation, NoUpdateAllocatesOnceTheBuffersHaveGrown) {
  const TerminalCaps& caps = GetParam().caps;
  joinform::draw_personal_screen();
  joinform::restart_key_wait();
  console::ShownScreen shown;
  console::DiffBuffers buffers;
  std::string out;
  // The first screen from nothing, then one whole cycle: every kind of
  // update the animation makes has been seen.
  frame_ = console::make_frame(con.screen_cells, con.ice_colours, true, nullptr);
  console::diff_screen(shown, frame_, caps, -1, -1, out, buffers);
  for (int u = 0; u < cycle_updates; ++u) {
    step();
    out.clear();
    console::diff_screen(shown, frame_, caps, -1, -1, out, buffers);
  }

  int silent_updates = 0;
  std::size_t bytes = 0;
  const long made = allocations_during([&] {
    for (int u = 0; u < cycle_updates; ++u) {
      step();
      out.clear();  // the backend's output buffer, sent and kept
      console::diff_screen(shown, frame_, caps, -1, -1, out, buffers);
      bytes += out.size();
      if (out.empty()) ++silent_updates;
    }
  });
  EXPECT_EQ(made, 0);
  // Every update moved the band, and the differ's record is the frame.
  EXPECT_EQ(silent_updates, 0);
  EXPECT_GT(bytes, static_cast<std::size_t>(cycle_updates) * 10);
  for (std::size_t i = 0; i < console::screen_size; ++i) {
    ASSERT_TRUE(shown.known[i] && console::looks_alike(shown.cells[i], frame_[i], caps)) << "cell " << i;
  }

  // The same update with buffers of its own does allocate: the count
  // above covers the differ's work.
  step();
  out.clear();
  EXPECT_GT(allocations_during([&] { console::diff_screen(shown, frame_, caps, -1, -1, out); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyWaitAllocation,
                         ::testing::Values(TerminalCase{"xterm_256color", xterm_256color()},
                                           TerminalCase{"xterm_24_bit", xterm_direct()},
                                           TerminalCase{"screen", screen()},
                                           TerminalCase{"linux", linux_console()}),
                         [](const ::testing::TestParamInfo<TerminalCase>& param) {
                           return param.param.name;
                         });

}  // namespace
