// The interpreter on the headless console. Byte strings write ESC as "\33".
#include "artview/ansi/interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/program.h"

using namespace console;
using namespace cp437::literals;
using ansi::ParserState;

namespace {

// What the replaceable handlers received, for the tests that replace them.
std::vector<std::string> replies;
// Entries keep their quotation marks, because the handler receives the string with its delimiters.
// Block texts arrive bare, without ESC [ M in front or the closing 0x03.
std::vector<std::string> quoted_texts;
std::vector<std::string> block_texts;
// The handlers are plain function pointers and cannot carry state, so the records live at
// namespace scope. emplace_back builds an owned std::string, so a record stays valid after the
// view passed in is gone.
void record_reply(std::string_view t) { replies.emplace_back(t); }
void record_quoted(std::string_view t) { quoted_texts.emplace_back(t); }
void record_block(std::string_view t) { block_texts.emplace_back(t); }

// Console and interpreter are global objects, so whatever one test leaves in them would reach the
// next. The fixture therefore rebuilds both before a test starts, and table-driven tests repeat
// that for each row.
class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // Assigning a fresh HeadlessBackend into hb clears its counters, tones and clock while the
  // object keeps its address. The backend is renewed first, so that the console starts on the
  // clean one.
  void restart() {
    hb = HeadlessBackend{};
    start_console(hb);
    ansi::reset_interpreter();
    replies.clear();
    quoted_texts.clear();
    block_texts.clear();
  }

  // Call this after restart(), which resets the interpreter. on_control_char is left alone, so CR,
  // LF and the other control bytes still act on the screen while the texts are recorded.
  void record_handlers() {
    ansi::interpreter.on_reply = record_reply;
    ansi::interpreter.on_quoted_text = record_quoted;
    ansi::interpreter.on_block_text = record_block;
  }

  // Passes one byte per call, so a sequence survives only through the state kept in
  // ansi::interpreter. A plain literal converts to a view that ends at its first NUL, so a zero
  // byte cannot be fed that way.
  static void feed(std::string_view bytes) {
    for (char c : bytes) ansi::interpret_byte(static_cast<std::uint8_t>(c));
  }

  // Every cell holds its row's letter ("A" for row 1) in 0x07.
  static void fill_rows_with_letters() {
    // Cells are assigned directly, which leaves the cursor alone and cannot scroll. Coordinates
    // count from 1, so rows 1 to 25 become "A" to "Y".
    for (int y = 1; y <= screen_height; ++y) {
      for (int x = 1; x <= screen_width; ++x) {
        cell_at(x, y) = ScreenCell{static_cast<std::uint8_t>('A' + y - 1), 0x07};
      }
    }
  }

  // The first character of each row, blanks as ".".
  static std::string row_letters() {
    // Reads column 1 alone, which is enough to tell where whole rows went, but shows nothing about
    // changes further right.
    std::string out;
    for (int y = 1; y <= screen_height; ++y) {
      const std::uint8_t ch = cell_at(1, y).ch;
      out.push_back(ch == ' ' ? '.' : static_cast<char>(ch));
    }
    return out;
  }

  HeadlessBackend hb;
  // A reference to the global console, so a test that needs an earlier state has to copy it into a
  // TextConsole of its own.
  TextConsole& con = text_console;
};

// --- Select graphic rendition -------------------------------------------

struct SgrCase {
  // attr is the final text_attr as it stands, so with reverse true its halves are already
  // exchanged. The low half holds the foreground with bright in bit 3, the high half the
  // background with blink in bit 7.
  const char* input;
  std::uint8_t attr;
  bool reverse;
};

TEST_F(AnsiTest, SelectGraphicRendition) {
  // SGR numbers and attribute colors order red and blue differently: 31 gives 4 and 34 gives 1. So
  // 1;33;44 goes 0x07, 0x0F, 0x0E, 0x1E. Reverse video shows the halves exchanged, 0xE1, but later
  // changes work on the plain form: 31 turns 0x1E into 0x1C, shown as 0xC1.
  const SgrCase cases[] = {
      {"\33[1;33;44m", 0x1E, false},
      {"\33[1;33;44m\33[7m", 0xE1, true},
      {"\33[1;33;44m\33[7m\33[31m", 0xC1, true},
      {"\33[1;33;44m\33[7m\33[31m\33[0m", 0x07, false},
      {"\33[1;33;44m\33[m", 0x07, false},   // no parameter is one parameter 0
      {"\33[33;44m\33[1;m", 0x07, false},   // bright, then the empty 0 resets
      {"\33[1;5;44m\33[24m", 0x9C, false},  // red; bright, blink, background stay
      {"\33[24m", 0x04, false},
      {"\33[1;4m", 0x09, false},  // blue foreground, bright stays
      {"\33[32;46m", 0x32, false},
      {"\33[34;41m", 0x41, false},
      {"\33[35;43m", 0x65, false},
      {"\33[1;5;37;40m\33[22m", 0x87, false},
      {"\33[1;5;37;40m\33[2m", 0x87, false},
      {"\33[5m\33[25m", 0x07, false},
      {"\33[44;7m\33[27m", 0x17, false},          // 27 leaves the plain form
      {"\33[44;7;1m", 0xF1, true},                // 1 brightens the plain foreground
      {"\33[7;5m", 0x78, true},                   // blink of the plain form lands in bit 3
      {"\33[3;6;8;9;26;38;48;99m", 0x07, false},  // without an action
      {"\33[65567m", 0x04, false},                // 65567 wraps to 31
      // The eleventh parameter overwrites the tenth: the tenth applied is 31.
      {"\33[1;2;3;4;5;6;7;8;9;10;31m", 0x48, true},
      // ... and overwrites it, rather than joining it or being lost.
      {"\33[1;1;1;1;1;1;1;1;1;31;2m", 0x07, false},
      {"\33[1;1;1;1;1;1;1;1;31;1;2m", 0x04, false},  // the ninth is kept
      // A mode change puts normal_attr in text_attr and keeps reverse video,
      // so the next change works on the exchanged halves of 0x07.
      {"\33[7m\33[=3h", 0x07, true},
      {"\33[7m\33[=3h\33[31m", 0x47, true},
  };
  // The row with eleven parameters traces as follows: 1 gives 0x0F, 2 gives 0x07, 4 a blue
  // foreground 0x01, 5 adds blink for 0x81, 7 turns reverse on, and 31 in the tenth slot makes the
  // plain form 0x84, shown as 0x48.
  for (const auto& c : cases) {
    restart();
    feed(c.input);
    EXPECT_EQ(con.text_attr, c.attr) << cp437::to_utf8(c.input);
    EXPECT_EQ(ansi::interpreter.reverse_video, c.reverse) << cp437::to_utf8(c.input);
    EXPECT_EQ(ansi::interpreter.state, ParserState::PlainText);
  }
}

TEST_F(AnsiTest, EraseInReverseVideoUsesTheExchangedAttribute) {
  // The "x" leaves a written cell and moves the cursor to column 2, so the erase has something to
  // blank and the cursor really has to travel home.
  feed("x\33[1;33;44m\33[7m\33[2J");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them.
  for (const auto& c : con.screen_cells) ASSERT_EQ(c, (ScreenCell{' ', 0xE1}));
}

// --- Modes ----------------------------------------------------------------

struct ModeCase {
  // mode_changes counts the backend's mode switches since restart(), which itself leaves the count
  // at 0. mode is the text mode afterwards, 3 where the sequence did nothing.
  const char* input;
  int mode_changes;
  int mode;
};

TEST_F(AnsiTest, TextModeSequences) {
  // h and l both select the mode, with or without "=" or "?" in front, and a missing number counts
  // as mode 0. Numbers 7 and 4 end the sequence without a mode change and must leave picture and
  // color alone.
  const ModeCase cases[] = {
      {"\33[h", 1, 0},   {"\33[=3h", 1, 3}, {"\33[3l", 1, 3}, {"\33[=1h", 1, 1},    {"\33[?2l", 1, 2},
      {"\33[=7h", 0, 3}, {"\33[?7l", 0, 3}, {"\33[4h", 0, 3}, {"\33[65539h", 1, 3},  // 65539 wraps to 3
  };
  for (const auto& c : cases) {
    restart();
    // Color 14 makes text_attr 0x0E, so a reset to 0x07 can be told from an attribute that was
    // left as it was.
    set_text_color(14);
    feed("picture");
    feed(c.input);
    // c.input + 1 skips the ESC, so the message starts at the printable "[".
    EXPECT_EQ(hb.text_mode_changes, c.mode_changes) << c.input + 1;
    EXPECT_EQ(con.text_mode, c.mode) << c.input + 1;
    if (c.mode_changes > 0) {  // the new mode starts on a blank screen
      EXPECT_EQ(row_text(con, 1), "");
      EXPECT_EQ(con.text_attr, 0x07);
    } else {
      EXPECT_EQ(row_text(con, 1), "picture");
      EXPECT_EQ(con.text_attr, 0x0E);
    }
  }
}

// --- Cursor movement ------------------------------------------------------

struct MoveCase {
  // Start and target are given as x, y, while the H and f sequences name the row first: ESC [ 5 ;
  // 10 H lands on x 10, y 5.
  int x, y;
  const char* input;
  int want_x, want_y;
};

TEST_F(AnsiTest, CursorMovesAreClampedToTheWindow) {
  // A count of 0 or none moves one step, so ESC [ 0 C goes from column 3 to 4, and a missing or
  // zero coordinate in H and f means 1. Numbers wrap at 65536 before they are used: 70000 becomes
  // 4464, which still runs into column 80. The steps 22B from row 3 and 78C from column 1 end just
  // inside the limits.
  const MoveCase cases[] = {
      {1, 5, "\33[10A", 1, 1},      {7, 1, "\33[A", 7, 1},
      {7, 9, "\33[0A", 7, 8},       {1, 24, "\33[5B", 1, 25},
      {3, 3, "\33[B", 3, 4},        {3, 3, "\33[22B", 3, 25},
      {3, 3, "\33[0C", 4, 3},       {1, 1, "\33[70000C", 80, 1},
      {1, 1, "\33[4464C", 80, 1},   {1, 1, "\33[78C", 79, 1},
      {10, 1, "\33[3D", 7, 1},      {2, 1, "\33[9D", 1, 1},
      {5, 5, "\33[99;99H", 80, 25}, {5, 5, "\33[H", 1, 1},
      {5, 5, "\33[;H", 1, 1},       {5, 5, "\33[5;10H", 10, 5},
      {5, 5, "\33[5;10f", 10, 5},   {5, 5, "\33[7H", 1, 7},
      {5, 5, "\33[;7H", 7, 1},      {5, 5, "\33[25;80H", 80, 25},
      {5, 5, "\33[0;0f", 1, 1},     {12, 7, "\33[s\33[H\33[u", 12, 7},
      {12, 7, "\33[u", 12, 7},  // nothing saved yet: the cursor stays
  };
  for (const auto& c : cases) {
    restart();
    goto_xy(c.x, c.y);
    feed(c.input);
    EXPECT_EQ(where_x(), c.want_x) << c.input + 1;
    EXPECT_EQ(where_y(), c.want_y) << c.input + 1;
    EXPECT_EQ(row_text(con, c.y), "") << c.input + 1;  // moves write nothing
  }
}

TEST_F(AnsiTest, SavedPositionCarriesAcrossLaterSequences) {
  goto_xy(30, 12);
  // 2 J sends the cursor home and the next sequence moves it again to write "ab", so the star
  // reaches 30,12 only if neither of them touches the saved position.
  feed("\33[s\33[2J\33[5;5Hab\33[u*");
  EXPECT_EQ(cells_text(con, 30, 30, 12), "*");
  EXPECT_EQ(row_text(con, 5), "    ab");
}

// --- Erasing --------------------------------------------------------------

struct EraseCase {
  // blanked(x, y) says which cells the erase must have cleared. std::function lets lambdas of
  // different types share one table.
  const char* input;
  int x, y;
  std::function<bool(int, int)> blanked;
  int want_x, want_y;
};

TEST_F(AnsiTest, EraseInDisplayAndLine) {
  // The cursor's own cell belongs to the erased part in both directions. Of the J and K forms only
  // 2 J moves the cursor, and 3 K and 5 J do nothing. Rows 1 and 25 test the case with no full
  // rows above or below. ESC [ 1 J at 80,25 must blank the last cell without the scroll that
  // writing a character there causes.
  const EraseCase cases[] = {
      {"\33[K", 40, 10, [](int x, int y) { return y == 10 && x >= 40; }, 40, 10},
      {"\33[0K", 40, 10, [](int x, int y) { return y == 10 && x >= 40; }, 40, 10},
      {"\33[1K", 40, 10, [](int x, int y) { return y == 10 && x <= 40; }, 40, 10},
      {"\33[2K", 40, 10, [](int, int y) { return y == 10; }, 40, 10},
      {"\33[3K", 40, 10, [](int, int) { return false; }, 40, 10},
      {"\33[J", 40, 10, [](int x, int y) { return (y == 10 && x >= 40) || y > 10; }, 40, 10},
      {"\33[1J", 40, 10, [](int x, int y) { return y < 10 || (y == 10 && x <= 40); }, 40, 10},
      {"\33[2J", 40, 10, [](int, int) { return true; }, 1, 1},
      {"\33[5J", 40, 10, [](int, int) { return false; }, 40, 10},
      {"\33[J", 40, 25, [](int x, int y) { return y == 25 && x >= 40; }, 40, 25},
      {"\33[1J", 40, 1, [](int x, int y) { return y == 1 && x <= 40; }, 40, 1},
      {"\33[1J", 80, 25, [](int, int) { return true; }, 80, 25},
      {"\33[J", 1, 1, [](int, int) { return true; }, 1, 1},
      {"\33[1K", 1, 7, [](int x, int y) { return y == 7 && x == 1; }, 1, 7},
  };
  for (const auto& c : cases) {
    restart();
    // The filler differs from an erased cell in both character and attribute, so a blank in the
    // wrong color is noticed as well.
    for (auto& cell : con.screen_cells) cell = ScreenCell{'#', 0x07};
    con.text_attr = 0x1F;
    goto_xy(c.x, c.y);
    feed(c.input);
    EXPECT_EQ(where_x(), c.want_x) << c.input + 1 << " at " << c.x << "," << c.y;
    EXPECT_EQ(where_y(), c.want_y) << c.input + 1 << " at " << c.x << "," << c.y;
    // A partial erase has to leave the window as restart() set it.
    EXPECT_EQ(con.window_rect, WindowRect{});
    int wrong = 0;
    for (int y = 1; y <= screen_height; ++y) {
      for (int x = 1; x <= screen_width; ++x) {
        const ScreenCell want = c.blanked(x, y) ? ScreenCell{' ', 0x1F} : ScreenCell{'#', 0x07};
        // The counter rises only on a mismatch, so the first three wrong cells of a case are
        // reported and the rest pass silently.
        if (cell_at(x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << c.input + 1 << " at " << c.x << "," << c.y << ": cell " << x << "," << y;
        }
      }
    }
  }
}

// ESC [ 2 J in any window leaves what clear_window leaves: the window blank
// in the current attribute, the cursor home, the rest of the screen as it
// was; through either entry, and it stops for a break as clear_window does.
TEST_F(AnsiTest, EraseWholeDisplayIsClearWindowInEveryWindow) {
  const WindowRect windows[] = {
      {1, 1, 80, 25}, {1, 6, 80, 25}, {10, 3, 50, 20}, {1, 1, 1, 1}, {80, 25, 80, 25}};
  // Brings console and interpreter to the same known state before each run. The letters repeat
  // every 26 cells, which does not divide the 80 columns, so neighboring rows differ and a shifted
  // row would show.
  auto start = [&](const WindowRect& w) {
    restart();
    for (int i = 0; i < screen_size; ++i) {
      con.screen_cells[static_cast<std::size_t>(i)] =
          ScreenCell{static_cast<std::uint8_t>('a' + i % 26), 0x07};
    }
    set_window(w.left, w.top, w.right, w.bottom);
    // goto_xy counts from the window's corner. For the window 10,3 to 50,20 this is 41,18, its
    // bottom right cell, so coming home is a real move except in the windows of one cell.
    goto_xy(w.right - w.left + 1, w.bottom - w.top + 1);
    con.text_attr = 0x5E;
  };
  for (const WindowRect& w : windows) {
    start(w);
    clear_window();
    // This has to be a copy: con refers to the live console, which the next start() overwrites.
    const TextConsole want = con;
    for (bool buffer : {false, true}) {
      start(w);
      if (buffer) {
        const std::string_view bytes = "\33[2J";
        ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      } else {
        feed("\33[2J");
      }
      const std::string what = std::to_string(w.left) + "," + std::to_string(w.top) + "-" +
                               std::to_string(w.right) + "," + std::to_string(w.bottom) +
                               (buffer ? " in one buffer" : " byte by byte");
      EXPECT_EQ(con.screen_cells, want.screen_cells) << what;
      EXPECT_EQ(where_x(), 1) << what;
      EXPECT_EQ(where_y(), 1) << what;
      EXPECT_EQ(con.text_attr, 0x5E) << what;
      EXPECT_EQ(con.window_rect, w) << what;
      // The screen is filled again, because the run above has already erased it and the break
      // check needs uncleared cells.
      start(w);
      // The break is already pending when the bytes arrive, so the erase has to raise ProgramExit
      // itself.
      request_break(exit_break);
      EXPECT_THROW(buffer
                       ? ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>("\33[2J"), 4))
                       : feed("\33[2J"),
                   ProgramExit)
          << what;
      // In the windows that start at 1,1 this cell would be blank if the erase had gone ahead
      // before the break was noticed.
      EXPECT_EQ(con.screen_cells[0].ch, 'a') << what;
    }
  }
}

// --- Inserting and deleting lines -------------------------------------------

struct LineCase {
  const char* input;
  const char* letters;  // first column of rows 1..25 afterwards, "." blank
};

TEST_F(AnsiTest, InsertAndDeleteLinesAtTheCursorRow) {
  // The cursor is on row 5, "E", so 21 rows can move. 2 M drops E and F, G moves up to row 5 and
  // two blank rows enter at the bottom; 3 L pushes E down to row 8 and W, X and Y off the screen.
  // 20 M leaves just Y, and 21 or more clears the part. Unlike in cursor moves, a count of 0 means
  // no lines. M without a number is not listed, as it opens a text block.
  const LineCase cases[] = {
      {"\33[2M", "ABCDGHIJKLMNOPQRSTUVWXY.."},
      {"\33[1;9M", "ABCDFGHIJKLMNOPQRSTUVWXY."},  // only the first parameter counts
      {"\33[0M", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"\33[3L", "ABCD...EFGHIJKLMNOPQRSTUV"},
      {"\33[L", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"\33[0L", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"\33[65535L", "ABCD....................."},
      {"\33[65535M", "ABCD....................."},
      {"\33[21M", "ABCD....................."},
      {"\33[20M", "ABCDY...................."},
  };
  for (const auto& c : cases) {
    restart();
    fill_rows_with_letters();
    // Column 7 shows that whole rows move, whatever the cursor's column, and that the cursor stays
    // where it was.
    goto_xy(7, 5);
    feed(c.input);
    EXPECT_EQ(row_letters(), c.letters) << c.input + 1;
    EXPECT_EQ(where_x(), 7);
    EXPECT_EQ(where_y(), 5);
  }
}

// --- Quoted strings and text blocks -----------------------------------------

struct TextCase {
  // A std::string rather than a pointer, because the long block is put together at run time.
  std::string input;
  std::vector<std::string> quoted;
  std::vector<std::string> blocks;
  const char* row1;  // what shows on row 1
};

TEST_F(AnsiTest, QuotedStringsAndTextBlocks) {
  // The block holds 300 characters, of which the handler gets the first 255. The other 45 are
  // dropped, not printed, and 0x03 still ends the block.
  const std::string long_block = "\33[M" + std::string(300, 'x') + "\3";
  // M opens a block only directly after "[". With "?" or "=" between them it deletes zero lines,
  // and "abc" is plain text. An ESC inside a string or block drops the text and starts a new
  // sequence at once: in the row with "Y", ESC [ 1 m is obeyed and only "Y" shows.
  const TextCase cases[] = {
      {"\33[0;\"DIR\";13p", {"\"DIR\""}, {}, ""},
      {"\33['a\"b;c'p", {"'a\"b;c'"}, {}, ""},      // the other quote does not end it
      {"\33[\"a\"\"b\"p", {"\"a\"\"b\""}, {}, ""},  // two strings in one sequence
      {"\33[65;\"x\33[1mY", {}, {}, "Y"},           // ESC drops the open string
      {"\33[MHello\3after", {}, {"Hello"}, "after"},
      {"\33[M\r\n\33Mx\3", {}, {}, "Mx♥"},      // ESC ends the block, unreported
      {"\33[Mab\16cd\3", {}, {"ab\16cd"}, ""},  // 0x0E does not end it
      {"\33[M\3\33[M\3", {}, {"", ""}, ""},
      {long_block, {}, {std::string(255, 'x')}, ""},
      {"\33[?Mabc", {}, {}, "abc"},  // not right after "[": delete lines
      {"\33[=Mabc", {}, {}, "abc"},
      {"\33[12\"z", {}, {}, "\"z"},            // a quote in the digits is a final byte
      {"\33[12;\"\3\"p", {"\"\3\""}, {}, ""},  // any byte inside the quotes
  };
  for (const auto& c : cases) {
    restart();
    // Installed after restart(), so that the interpreter's reset comes first.
    record_handlers();
    feed(c.input);
    EXPECT_EQ(quoted_texts, c.quoted) << cp437::to_utf8(c.input);
    EXPECT_EQ(block_texts, c.blocks) << cp437::to_utf8(c.input);
    EXPECT_EQ(row_text(con, 1), c.row1) << cp437::to_utf8(c.input);
  }
}

TEST_F(AnsiTest, QuotedTextLongerThanTheBufferKeepsItsFirstBytes) {
  record_handlers();
  feed("\33[\"" + std::string(400, 'q') + "\"p");
  ASSERT_EQ(quoted_texts.size(), 1u);
  // The limit is 255 bytes with the opening quote counted, which leaves 254 letters. The closing
  // quote no longer fits, yet it still ends the string, and "p" then ends the sequence.
  EXPECT_EQ(quoted_texts[0], "\"" + std::string(254, 'q'));
}

TEST_F(AnsiTest, DefaultHandlersDiscardTexts) {
  feed("\33[\"word\"p\33[Mblock\3");
  // Neither text may leak out as printed characters or, checked next, as queued keys.
  EXPECT_EQ(row_text(con, 1), "");
  EXPECT_EQ(con.key_count, 0);
}

TEST_F(AnsiTest, BlockWithoutEndSwallowsEverythingUpToTheNextEscape) {
  record_handlers();
  // CR, LF and the bell are collected as block text here instead of being carried out, so no tone
  // sounds.
  feed("\33[Mall of this\r\nand \x07 this");
  EXPECT_EQ(ansi::interpreter.state, ParserState::BlockText);
  EXPECT_TRUE(hb.tones.empty());
  // The ESC does two jobs: it drops the block without a report and opens the sequence that makes
  // "X" bright, 0x0F.
  feed("\33[1mX");
  EXPECT_TRUE(block_texts.empty());
  EXPECT_EQ(row_text(con, 1), "X");
  EXPECT_EQ(cell_at(1, 1).attr, 0x0F);
}

// --- Bytes that end or break sequences --------------------------------------

struct ShowCase {
  // row1 is the visible text of row 1, and the cursor shows what the row cannot, such as a space
  // that was written or a CR that ran.
  const char* input;
  const char* row1;
  int want_x, want_y;
  std::uint8_t attr;
};

TEST_F(AnsiTest, UnknownFinalBytesAndStrayEscapes) {
  // A byte that cannot continue a sequence ends it and is then treated as ordinary output: a glyph
  // is shown, a CR is carried out. The parameters read so far are dropped, so ESC [ 1 ; 3 CR Z
  // leaves Z in 0x07. R, P and @ are swallowed instead. "=" and "?" count as prefixes only
  // straight after "[".
  const ShowCase cases[] = {
      {"\33[5X", "X", 2, 1, 0x07},  // shown; ESC and parameters leave no trace
      {"\33c", "c", 2, 1, 0x07},
      {"\33\33[1mb", "b", 2, 1, 0x0F},  // a second ESC starts afresh
      {"\33[1;3\rZ", "Z", 2, 1, 0x07},  // the CR ends the sequence and runs
      {"ab\33[1;3\r", "ab", 1, 1, 0x07},
      {"\33[5;2\33[1mQ", "Q", 2, 1, 0x0F},  // only the second sequence acts
      {"\33[1;31m\33[1;2\33[0mQ", "Q", 2, 1, 0x07},
      {"\33[R\33[P\33[@\33[5R", "", 1, 1, 0x07},  // recognised, without an action
      {"\33[12;=", "=", 2, 1, 0x07},              // "=" later in a sequence is final
      {"\33[?1;?", "?", 2, 1, 0x07},
      {"\33[\3", "♥", 2, 1, 0x07},  // a control byte as final byte shows its glyph
      {"\33[1;\1", "☺", 2, 1, 0x07},
      {"\33\r", "", 1, 1, 0x07},
      {"\33[ ", "", 2, 1, 0x07},  // space goes to the control handler too
      {"\33[2\xDB", "█", 2, 1, 0x07},
  };
  for (const auto& c : cases) {
    restart();
    feed(c.input);
    EXPECT_EQ(row_text(con, 1), c.row1) << cp437::to_utf8(c.input);
    EXPECT_EQ(where_x(), c.want_x) << cp437::to_utf8(c.input);
    EXPECT_EQ(where_y(), c.want_y) << cp437::to_utf8(c.input);
    EXPECT_EQ(con.text_attr, c.attr) << cp437::to_utf8(c.input);
    EXPECT_EQ(ansi::interpreter.state, ParserState::PlainText);
  }
}

TEST_F(AnsiTest, ControlBytesInsideSequencesGoToTheControlHandler) {
  // Static, because a lambda without captures is needed to become a function pointer, and it can
  // still reach a static local.
  static std::vector<int> seen;
  // A static outlives the test body, so a repeated run in the same process would otherwise start
  // with old entries.
  seen.clear();
  ansi::interpreter.on_control_char = [](std::uint8_t b) { seen.push_back(b); };
  // The first three handler calls come from inside sequences, which they end: LF, tab and space.
  // "x" is a glyph and bypasses the handler, while the space and 0x1F after it arrive as plain
  // text and still go there.
  feed("\33[1;3\n\33[\t\33[0 x \x1F");
  EXPECT_EQ(seen, (std::vector<int>{'\n', '\t', ' ', ' ', 0x1F}));
  EXPECT_EQ(row_text(con, 1), "x");
}

TEST_F(AnsiTest, PlainTextWritesEveryGlyphAndWrapsAtTheConsole) {
  std::string all;
  // Starts above the space, since 0x20 and lower bytes go to the control handler. b is an int
  // because an 8-bit counter could not pass 0xFF to end the loop.
  for (int b = 0x21; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  feed(all);
  // 223 glyphs: rows 1 and 2 full, 63 cells of row 3.
  EXPECT_EQ(where_x(), 64);
  EXPECT_EQ(where_y(), 3);
  EXPECT_EQ(cell_at(1, 1).ch, 0x21);
  EXPECT_EQ(cell_at(1, 2).ch, 0x21 + 80);
  EXPECT_EQ(cell_at(63, 3).ch, 0xFF);
}

TEST_F(AnsiTest, BottomRightCellScrollsAtOnce) {
  // "!" fills cell 80,25 and the screen moves up at once, not at the next character: "!" ends up
  // in row 24, "top" leaves the screen and the cursor waits at 1,25.
  feed("top\33[25;80H!");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 25);
  EXPECT_EQ(cells_text(con, 80, 80, 24), "!");
  EXPECT_EQ(row_text(con, 25), "");
  EXPECT_EQ(row_text(con, 1), "");
}

// --- Control characters -------------------------------------------------------

struct ControlCase {
  int x;
  std::uint8_t b;
  int want_x;
  int blank_at;  // column blanked in text_attr, 0: none
};

TEST_F(AnsiTest, TabAndBackspace) {
  // Tab stops lie at 1, 9, 17 and so on. Column 70 still jumps to 73, while 71, 72 and 80 stay
  // put. Backspace steps left and then blanks the cell it lands on, so 5 becomes 4 with column 4
  // cleared; in column 1 it does nothing.
  const ControlCase cases[] = {
      {1, '\t', 9, 0},   {8, '\t', 9, 0},   {9, '\t', 17, 0},   {10, '\t', 17, 0}, {65, '\t', 73, 0},
      {70, '\t', 73, 0}, {71, '\t', 71, 0}, {72, '\t', 72, 0},  {80, '\t', 80, 0}, {1, '\b', 1, 0},
      {2, '\b', 1, 1},   {5, '\b', 4, 4},   {80, '\b', 79, 79},
  };
  for (const auto& c : cases) {
    restart();
    // A filled row proves that a tab moves the cursor without writing over the cells it passes.
    for (int x = 1; x <= screen_width; ++x) cell_at(x, 3) = ScreenCell{'#', 0x07};
    con.text_attr = 0x1E;
    goto_xy(c.x, 3);
    ansi::interpret_byte(c.b);
    // int{c.b} prints the byte as a number; as a std::uint8_t it would go out as a raw control
    // character.
    EXPECT_EQ(where_x(), c.want_x) << int{c.b} << " at " << c.x;
    EXPECT_EQ(where_y(), 3);
    for (int x = 1; x <= screen_width; ++x) {
      const ScreenCell want = x == c.blank_at ? ScreenCell{' ', 0x1E} : ScreenCell{'#', 0x07};
      EXPECT_EQ(cell_at(x, 3), want) << int{c.b} << " at " << c.x << ", column " << x;
    }
  }
}

TEST_F(AnsiTest, TabInANarrowWindowEndsAtTheRightEdge) {
  set_window(1, 1, 40, 25);
  // The next stop after 36 is 41, one past this window, so the cursor is held at column 40 instead
  // of wrapping to row 3.
  goto_xy(36, 2);
  ansi::interpret_byte('\t');
  EXPECT_EQ(where_x(), 40);
  EXPECT_EQ(where_y(), 2);
}

TEST_F(AnsiTest, BellBeepsAtFiveHundredHertzForFiftyMilliseconds) {
  // Time is read from the backend's own clock and compared as a difference, so the test neither
  // waits for real nor relies on the clock starting at 0.
  const std::int64_t start = hb.clock_ns;
  feed("a\7b");
  // The 0 entries are silence before and after the 500 Hz tone. The bell takes up no cell, so "a"
  // and "b" stay neighbors.
  EXPECT_EQ(hb.tones, (std::vector<int>{0, 500, 0}));
  EXPECT_EQ(hb.clock_ns - start, 100'000'000);
  EXPECT_EQ(row_text(con, 1), "ab");
}

TEST_F(AnsiTest, CrLfAndOtherControlBytesFollowTheConsole) {
  // The second CR returns to column 1 without erasing, so 0x01 and 0x02 replace "c" and "d". These
  // bytes have no control action and show their glyphs.
  feed("ab\r\ncd\r\x01\x02\x1F\x7F");
  EXPECT_EQ(row_text(con, 1), "ab");
  EXPECT_EQ(row_text(con, 2), "☺☻▼⌂");
}

// --- Cursor position report -----------------------------------------------------

TEST_F(AnsiTest, CursorPositionReportGoesToTheReplyHandler) {
  record_handlers();
  goto_xy(10, 3);
  // Only parameter 6 gets an answer; 5, 0 and none are accepted silently. The reply gives the row
  // first, so x 10, y 3 reads 3;10.
  feed("\33[6n\33[5n\33[0n\33[n");
  EXPECT_EQ(replies, (std::vector<std::string>{"\33[3;10R"}));
  EXPECT_EQ(con.key_count, 0);
}

TEST_F(AnsiTest, CursorPositionReportIsTypedIntoTheKeyboardQueue) {
  goto_xy(10, 3);
  feed("\33[6n");
  std::string got;
  while (key_pressed()) got.push_back(static_cast<char>(read_key()));
  EXPECT_EQ(got, "\33[3;10R");
  // The reply is queued as input and must not be echoed on the screen.
  EXPECT_EQ(row_text(con, 3), "");
}

TEST_F(AnsiTest, ReplyIntoANearlyFullQueueKeepsWhatFits) {
  // The queue holds 15 keys, so twelve leave room for three.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(queue_key(static_cast<std::uint8_t>('a' + i), 30));
  goto_xy(40, 12);
  feed("\33[6n");  // ESC [ 1 2 ; 4 0 R: eight bytes, three fit
  ASSERT_EQ(con.key_count, key_queue_size);
  std::string got;
  // Reads exactly as many keys as were counted, so the check below proves that the other five
  // bytes of the reply were dropped and not kept for later.
  for (int i = 0; i < key_queue_size; ++i) got.push_back(static_cast<char>(read_key()));
  EXPECT_EQ(got, "abcdefghijkl\33[1");
  EXPECT_FALSE(key_pressed());
}

TEST_F(AnsiTest, ReplyGoesBehindKeysTypedBeforeIt) {
  // These keys wait in the backend, not yet in the console's queue. They have to be taken over
  // before the reply is queued, or the program would read the reply ahead of what was typed first;
  // they also use up the same 15 places.
  hb.type("abcdefghijkl");  // twelve keys typed, not yet read
  goto_xy(40, 12);
  feed("\33[6n");
  std::string got;
  while (key_pressed()) got.push_back(static_cast<char>(read_key()));
  EXPECT_EQ(got, "abcdefghijkl\33[1");
}

TEST_F(AnsiTest, QueueTextAsKeysStopsAtTheFirstRefusal) {
  ansi::queue_text_as_keys("");
  EXPECT_EQ(con.key_count, 0);
  // Of the 20 letters 15 fit. Reading one leaves 14 and one free place, so "12" adds its "1" and
  // loses the "2".
  ansi::queue_text_as_keys(std::string(20, 'z'));
  EXPECT_EQ(con.key_count, key_queue_size);
  read_key();
  ansi::queue_text_as_keys("12");  // one place free
  std::string got;
  while (key_pressed()) got.push_back(static_cast<char>(read_key()));
  EXPECT_EQ(got, std::string(14, 'z') + "1");
}

// Uses no fixture, as the conversion needs neither console nor interpreter. Zero must still give
// one digit, and the largest value checks the full 32-bit range.
TEST(NumberText, DecimalDigitsWithoutSignOrPadding) {
  const std::pair<unsigned, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {25, "25"}, {80, "80"}, {65535, "65535"}, {4294967295u, "4294967295"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(ansi::number_text(v), text) << v;
}

// --- fill_region ------------------------------------------------------------------

TEST_F(AnsiTest, FillRegionBlanksTheRectangleAndKeepsWindowAndCursor) {
  fill_rows_with_letters();
  // The window starts at 2,2 and differs from the region, which shows that fill_region takes
  // screen coordinates, not window ones, and puts window and cursor back.
  set_window(2, 2, 79, 24);
  goto_xy(3, 4);
  con.text_attr = 0x4F;
  // The last argument is the number of blank lines brought in. Three equals the height of rows 5
  // to 7, so nothing of the old content remains.
  ansi::fill_region(10, 5, 20, 7, 3);
  EXPECT_EQ(con.window_rect, (WindowRect{2, 2, 79, 24}));
  EXPECT_EQ(where_x(), 3);
  EXPECT_EQ(where_y(), 4);
  for (int y = 1; y <= screen_height; ++y) {
    for (int x = 1; x <= screen_width; ++x) {
      const bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 7;
      const ScreenCell want =
          inside ? ScreenCell{' ', 0x4F} : ScreenCell{static_cast<std::uint8_t>('A' + y - 1), 0x07};
      ASSERT_EQ(cell_at(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(AnsiTest, FillRegionWithFewerLinesPushesTheRowsDown) {
  fill_rows_with_letters();
  // One line in a region of four rows: row 5 becomes blank, E, F and G move to rows 6 to 8, and H
  // is pushed out. Row 9, "I", lies below the region and stays.
  ansi::fill_region(1, 5, 80, 8, 1);
  EXPECT_EQ(row_letters(), "ABCD.EFGIJKLMNOPQRSTUVWXY");
}

TEST_F(AnsiTest, FillRegionIgnoresEmptyAndOffScreenRectangles) {
  fill_rows_with_letters();
  goto_xy(5, 6);
  // The five calls have left past right, top past bottom, a column 0, a column 81 and a row 26.
  // Such a rectangle is skipped whole, not cut down to the part on the screen.
  ansi::fill_region(20, 5, 10, 7, 3);
  ansi::fill_region(10, 7, 20, 5, 3);
  ansi::fill_region(0, 5, 20, 7, 3);
  ansi::fill_region(10, 5, 81, 7, 3);
  ansi::fill_region(10, 20, 20, 26, 3);
  EXPECT_EQ(row_letters(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(where_x(), 5);
  EXPECT_EQ(where_y(), 6);
}

// --- State ---------------------------------------------------------------------------

TEST_F(AnsiTest, StartAnsiEngineInstallsDefaultsAndKeepsTheFields) {
  // Leaves reverse video on and a sequence open after its digits, so there are fields to lose.
  feed("\33[7m\33[12");
  record_handlers();
  ansi::interpreter.on_control_char = [](std::uint8_t) {};
  // Puts back the four default handlers and nothing else, so a sequence that is under way can
  // still be completed afterwards.
  ansi::start_ansi_engine();
  EXPECT_EQ(ansi::interpreter.on_reply, &ansi::reply_as_keys);
  EXPECT_EQ(ansi::interpreter.on_control_char, &ansi::handle_control_char);
  EXPECT_EQ(ansi::interpreter.on_quoted_text, &ansi::discard_text);
  EXPECT_EQ(ansi::interpreter.on_block_text, &ansi::discard_text);
  EXPECT_TRUE(ansi::interpreter.reverse_video);
  EXPECT_EQ(ansi::interpreter.state, ParserState::Number);
  EXPECT_EQ(ansi::interpreter.params[0], 12);
}

TEST_F(AnsiTest, ParserStatesAlongASequence) {
  // The steps form one continuous sequence and must stay in this order, with no restart() between
  // them. The double quote inside the single quotes leaves the string open, and the closing quote
  // returns to ParameterStart, where a number may follow.
  const std::pair<const char*, ParserState> steps[] = {
      {"\33", ParserState::Escape},    {"[", ParserState::SequenceStart},  {"=", ParserState::ParameterStart},
      {"1", ParserState::Number},      {";", ParserState::ParameterStart}, {"'", ParserState::QuotedText},
      {"\"", ParserState::QuotedText}, {"'", ParserState::ParameterStart}, {"4", ParserState::Number},
      {"h", ParserState::PlainText},   {"\33[M", ParserState::BlockText},  {"\3", ParserState::PlainText},
  };
  for (const auto& [bytes, state] : steps) {
    feed(bytes);
    EXPECT_EQ(ansi::interpreter.state, state) << cp437::to_utf8(bytes);
    if (std::string_view(bytes) == "4") {
      // The parameters are 1 and 4; the quoted string between them takes no place in the list.
      EXPECT_EQ(ansi::interpreter.param_count, 2);
    }
  }
}

TEST_F(AnsiTest, ASequenceLeftOpenIsCompletedByTheNextBytes) {
  feed("\33[");
  EXPECT_EQ(ansi::interpreter.state, ParserState::SequenceStart);
  // The digits continue the sequence opened by the previous call: 1 makes 0x07 into 0x0F, then 31
  // sets the red foreground, 0x0C.
  feed("1;31mX");
  EXPECT_EQ(row_text(con, 1), "X");
  EXPECT_EQ(cell_at(1, 1).attr, 0x0C);
}

}  // namespace
