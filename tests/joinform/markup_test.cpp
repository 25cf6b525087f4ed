/*
 * Checks write_markup, which writes CP437 text to the console and takes Θ plus the next character
 * as a code for colour, blink, line break, backspace, clear or program end. Codes act in order as
 * the text is written. The attribute they set stays in text_attr afterwards, while the blink
 * offset lasts for one call only. write_status_line is tested on top of this, as it draws a line
 * and then puts markup over it.
 */
#include "joinform/markup.h"

#include <string>

#include "console/program.h"
#include "support.h"

using namespace cp437::literals;
using jtest::cp;

namespace {

class MarkupTest : public jtest::JoinformTest {};

// One text written at (1, 1) from a given text_attr: what row 1 shows and
// the attribute left in force.
struct MarkupCase {
  const char* name;
  std::uint8_t attr_before;
  std::string_view text;    // markup, CP437
  std::string shown;        // row 1 from column 1, UTF-8
  std::string shown_attrs;  // attributes of those cells
  std::uint8_t attr_after;
};

TEST_F(MarkupTest, CodesSetColoursAsTheTableSays) {
  // A foreground code replaces the low four bits and the blink bit, a background code only bits 4
  // to 6: from 0x07, Θh gives 0x77, Θ1 then 0x71 and Θa 0x01. Blink on shows nothing by itself but
  // is added by later foreground codes, so Θ4 gives 0x84. An unknown code is swallowed together
  // with its escape, and so is a second Θ.
  const MarkupCase cases[] = {
      {"brackets and names", 0x07, "Θ4[ΘC1Θ4] ΘFAnsi Artist"_cp437, "[1] Ansi Artist",
       "040C0404" + same("0F", 11), 0x0F},
      {"blink on, then off", 0x07, "Θ!Θ4aΘ¡Θ4b"_cp437, "ab", "8404", 0x04},
      {"blink reaches every colour code", 0x07, "Θ!Θ9aΘFb"_cp437, "ab", "898F", 0x8F},
      {"blink alone sets nothing", 0x07, "Θ!ab"_cp437, "ab", "0707", 0x07},
      {"foreground clears an old blink bit", 0x84, "Θ4x"_cp437, "x", "04", 0x04},
      {"background keeps an old blink bit", 0x84, "Θbx"_cp437, "x", "94", 0x94},
      {"grey background then black", 0x07, "ΘhΘ1xΘay"_cp437, "xy", "7101", 0x01},
      {"small letters are backgrounds", 0x0E, "ΘaaΘbbΘccΘddΘeeΘffΘggΘhh"_cp437, "abcdefgh",
       "0E1E2E3E4E5E6E7E", 0x7E},
      {"capitals are foregrounds", 0x20, "Θ0aΘ5bΘ9cΘAdΘBeΘCfΘDgΘEh"_cp437, "abcdefgh", "2025292A2B2C2D2E",
       0x2E},
      {"unknown code shows nothing", 0x07, "aΘZbΘGcΘid"_cp437, "abcd", "07070707", 0x07},
      {"two escapes in a row", 0x07, "aΘΘb"_cp437, "ab", "0707", 0x07},
      {"lone escape at the end", 0x07, "abΘ"_cp437, "ab", "0707", 0x07},
      {"control glyphs show", 0x07, "Θ2♦↑↓"_cp437, "♦↑↓", "020202", 0x02},
      {"the other foregrounds", 0x30, "Θ1aΘ2bΘ3cΘ6dΘ7eΘ8f"_cp437, "abcdef", "313233363738", 0x38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill_screen({' ', 0x07});
    console::goto_xy(1, 1);
    text_console.text_attr = c.attr_before;
    joinform::write_markup(std::string(c.text));
    EXPECT_EQ(row(1), c.shown);
    // Two hex digits describe one cell, so half the string's length is the number of columns to
    // read.
    EXPECT_EQ(attrs(1, static_cast<int>(c.shown_attrs.size() / 2), 1), c.shown_attrs);
    EXPECT_EQ(text_console.text_attr, c.attr_after);
  }
}

TEST_F(MarkupTest, BlinkOffsetStartsAtZeroInEveryCall) {
  joinform::write_markup(std::string("Θ!Θ4a"_cp437));
  joinform::write_markup(std::string("Θ4b"_cp437));
  // The second Θ4 gives 0x04 although the first call left 0x84 in text_attr: the offset is not
  // carried over, and the foreground code clears the old bit.
  EXPECT_EQ(attrs(1, 2, 1), "8404");
}

TEST_F(MarkupTest, EmptyTextChangesNothing) {
  console::goto_xy(7, 3);
  text_console.text_attr = 0x9C;
  const auto before = cells();
  joinform::write_markup("");
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(text_console.text_attr, 0x9C);
  EXPECT_EQ(console::where_x(), 7);
  EXPECT_EQ(console::where_y(), 3);
}

TEST_F(MarkupTest, LineBreakOnTheLastRowScrolls) {
  console::goto_xy(1, 1);
  console::write_text("top");
  console::goto_xy(5, 25);
  // The break on row 25 moves the screen up, so x ends on row 24, still in column 5, and y starts
  // the new last row.
  joinform::write_markup(std::string("xΘ>y"_cp437));
  EXPECT_EQ(row(1), "");  // "top" scrolled away
  EXPECT_EQ(row(24), "    x");
  EXPECT_EQ(row(25), "y");
  EXPECT_EQ(console::where_x(), 2);
  EXPECT_EQ(console::where_y(), 25);
}

TEST_F(MarkupTest, FinalLineBreakLeavesTheCursorAtTheNextLineStart) {
  console::goto_xy(10, 4);
  joinform::write_markup(std::string("abcΘ>"_cp437));
  EXPECT_EQ(console::where_x(), 1);
  EXPECT_EQ(console::where_y(), 5);
}

TEST_F(MarkupTest, BackspaceStepsLeftWithoutErasing) {
  console::goto_xy(1, 2);
  // The cursor steps back onto b and c overwrites it. At column 1, tried below, it stays where it
  // is.
  joinform::write_markup(std::string("abΘ<c"_cp437));
  EXPECT_EQ(row(2), "ac");
  console::goto_xy(1, 3);
  console::write_char('Q');
  console::goto_xy(1, 3);
  joinform::write_markup(std::string("Θ<"_cp437));
  EXPECT_EQ(console::where_x(), 1);
  EXPECT_EQ(row(3), "Q");
}

TEST_F(MarkupTest, ClearUsesTheCurrentColoursAndHomesTheCursor) {
  fill_screen({'#', 0x4E});
  text_console.text_attr = 0x1F;
  console::goto_xy(30, 12);
  // Θa turns 0x1F into 0x0F before Θ* clears, so the blanks get the new attribute; z then lands in
  // the top left corner, which is why the loop starts at cell 1.
  joinform::write_markup(std::string("ΘaΘ*z"_cp437));
  EXPECT_EQ(cell(1, 1), (ScreenCell{'z', 0x0F}));
  for (int i = 1; i < console::screen_size; ++i) {
    ASSERT_EQ(text_console.screen_cells[static_cast<std::size_t>(i)], (ScreenCell{' ', 0x0F})) << i;
  }
}

TEST_F(MarkupTest, ClearTakesEffectBetweenTheCharactersAroundIt) {
  // The first word is written and then wiped, so kept starts at column 1. Clearing ahead of the
  // whole text would leave both words.
  joinform::write_markup(std::string("gone Θ*kept"_cp437));
  EXPECT_EQ(row(1), "kept");
}

TEST_F(MarkupTest, EndCodeEndsTheProgramWithExitCodeZero) {
  try {
    joinform::write_markup(std::string("abΘ■cd"_cp437));
    FAIL() << "the program did not end";
  } catch (const console::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  // Text before the code is already on the screen; cd after it must not appear.
  EXPECT_EQ(row(1), "ab");
}

TEST_F(MarkupTest, EndCodeLeavesThroughTheCleanUpPath) {
  // The program's own way out: clean-ups run (the terminal is restored) and
  // the exit code is 0, not whatever the rest of the run would have given.
  bool cleaned_up = false;
  console::at_cleanup("markup-test", [&] { cleaned_up = true; });
  const int code = console::run_program([] {
    joinform::write_markup(std::string("Θ4byeΘ■never"_cp437));
    // Reached only if write_markup comes back, so an exit code of 7 would show that the end code
    // had not worked.
    return 7;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(cleaned_up);
  EXPECT_EQ(row(1), "bye");
}

TEST_F(MarkupTest, PlainTextWritesAsPlainWriteText) {
  // Without a Θ in it, both writers must agree on control characters, glyphs and the wrapping that
  // the 100 letters cause.
  const std::string text = cp("one\rtwo\nthree\x08\x04 ♦ ·x") + std::string(100, 'w');
  console::goto_xy(3, 20);
  console::write_text(text);
  const auto expected = cells();
  const int x = console::where_x();
  const int y = console::where_y();

  // Starts the console afresh, since cells left from the first write could otherwise pass for
  // output of the second.
  console::start_console(hb);
  console::goto_xy(3, 20);
  joinform::write_markup(text);
  EXPECT_EQ(cells(), expected);
  EXPECT_EQ(console::where_x(), x);
  EXPECT_EQ(console::where_y(), y);
}

TEST_F(MarkupTest, StatusLineDrawsTheMagentaLineThenTheText) {
  // The '#' fill shows the extent of the line: it covers columns 45 to 77 and leaves 44 and 78
  // alone. The text at 50 and 51 replaces two of its cells, with 5 left before it and 26 after.
  fill_screen({'#', 0x07});
  joinform::write_status_line(50, "ΘFhi"_cp437);
  EXPECT_EQ(text(44, 78, 23), "#─────hi──────────────────────────#");
  EXPECT_EQ(attrs(45, 49, 23), same("05", 5));
  EXPECT_EQ(attrs(50, 51, 23), "0F0F");
  EXPECT_EQ(attrs(52, 77, 23), same("05", 26));
}

}  // namespace
