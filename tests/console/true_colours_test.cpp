// True colours on the terminal: the nearest xterm-256 entry, the frame's
// nearest of the 16, and the second pass that writes the exact colours.
#include "console/true_colours.h"

#include <gtest/gtest.h>

#include <string>

using namespace console;

namespace {

TEST(TrueColours, NearestXterm256) {
  struct Case {
    std::uint32_t rgb;
    int index;
  };
  // The cube's levels are 0, 95, 135, 175, 215, 255; the greys 8 + 10 k.
  for (const Case c : {Case{0x000000, 16}, Case{0xFFFFFF, 231}, Case{0xFF0000, 196}, Case{0x5F87AF, 67},
                       Case{0x121212, 233}, Case{0xC86432, 167}, Case{0x808080, 244}}) {
    EXPECT_EQ(nearest_xterm256(c.rgb), c.index) << std::hex << c.rgb;
  }
}

TEST(TrueColours, FrameTakesTheNearestOfTheSixteen) {
  Frame frame{};
  frame.fill(ScreenCell{'x', 0x17});
  FrameColours colours{};
  colours[0] = CellColours{make_true_colour(250, 250, 90), no_true_colour};  // yellow on the blue
  colours[1] = CellColours{no_true_colour, make_true_colour(160, 10, 5)};    // grey on red
  nearest_in_frame(frame, colours);
  EXPECT_EQ(frame[0].attr, 0x1E);
  EXPECT_EQ(frame[1].attr, 0x47);
  EXPECT_EQ(frame[2].attr, 0x17);
}

// The second pass writes each cell that needs it with both colours, in
// 24-bit or 256 colours, nothing on 16, and leaves the cursor where asked.
TEST(TrueColours, SecondPassWritesTheExactCells) {
  Frame frame{};
  frame.fill(ScreenCell{' ', 0x07});
  frame[81] = ScreenCell{'A', 0x07};
  FrameColours next{};
  next[81] = CellColours{make_true_colour(200, 100, 50), make_true_colour(10, 20, 30)};
  struct Case {
    ColourMode mode;
    std::string sgr;  // empty: nothing written
  };
  const Case cases[] = {
      {ColourMode::direct, "\x1b[0;38;2;200;100;50;48;2;10;20;30mA"},
      {ColourMode::indexed256, "\x1b[0;38;5;167;48;5;233mA"},
      {ColourMode::ansi16, ""},
  };
  for (const Case& c : cases) {
    TerminalCaps caps;
    caps.colours = c.mode;
    ShownScreen shown;
    shown.cells = frame;
    shown.known.fill(true);
    shown.cursor_x = 0;
    shown.cursor_y = 0;
    FrameColours shown_colours{};
    const std::vector<int> cells = cells_for_true_colours(shown, frame, next, shown_colours);
    ASSERT_EQ(cells, std::vector<int>{81});
    std::string out;
    write_true_colours(shown, frame, next, cells, shown_colours, caps, 5, 3, out);
    if (c.sgr.empty()) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_NE(out.find(c.sgr), std::string::npos) << out;
    EXPECT_EQ(shown.cursor_x, 5);
    EXPECT_EQ(shown.cursor_y, 3);
    EXPECT_EQ(shown.pen, -1);
    EXPECT_EQ(shown_colours[81], next[81]);
    // Shown now: nothing more to write; once the colours go, the cell again.
    EXPECT_TRUE(cells_for_true_colours(shown, frame, next, shown_colours).empty());
    EXPECT_EQ(cells_for_true_colours(shown, frame, FrameColours{}, shown_colours), std::vector<int>{81});
  }
}

}  // namespace
