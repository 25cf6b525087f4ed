#include "artview/display.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "artview/ansi/interpreter.h"
#include "artview/archive.h"
#include "artview/scrollback.h"
#include "console/cp437.h"
#include "support/dos_alias.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using artview::PaceMode;
using console::cell_at;
using console::text_console;

namespace {

class DisplayTest : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  void SetUp() override {
    InScratchDir::SetUp();
    console::start_console(hb);
    ansi::start_ansi_engine();
    artview::viewer = artview::ViewerState{};
    artview::viewer.random_generator.seed(1993);
  }
  void TearDown() override {
    artview::remove_archive_scratch_dir();  // where the kept rows went
    InScratchDir::TearDown();
  }
  // Shows a file and answers the prompt; returns the virtual milliseconds
  // the display took before the prompt's wait.
  std::int64_t show(std::string_view name, PaceMode mode) {
    std::int64_t at_prompt = -1;
    prompt_rows.clear();
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (at_prompt < 0) {
        at_prompt = b.now_ms();
        for (int y = 1; y <= 25; ++y) prompt_rows.push_back(row(y));
        prompt_row1_attr = cell_at(1, 1).attr;
      }
      b.type("\r");
    };
    const std::int64_t start = hb.now_ms();
    artview::show_ansi_file(name, mode);
    hb.on_wait = nullptr;
    return at_prompt - start;
  }
  // Whether the ANSI interpreter in the build draws (its placeholder does
  // not). Starts the console afresh.
  // The screen while the prompt waited (its Enter scrolls the screen).
  std::string at_prompt(int y) { return prompt_rows.at(static_cast<std::size_t>(y - 1)); }
  std::vector<std::string> prompt_rows;
  std::uint8_t prompt_row1_attr = 0;
};

struct PaceCase {
  PaceMode mode;
  int view_speed;
  double mean_ms;  // per byte
  double tolerance_ms;
};

// On the virtual clock the pauses add up exactly; the random levels over a
// long seeded run come close to their mean.
TEST_F(DisplayTest, PacingOfEveryLevelAndMode) {
  const PaceCase cases[] = {
      {PaceMode::jittered, 1, 2.0, 0.0},   {PaceMode::jittered, 2, 1.5, 0.02},
      {PaceMode::jittered, 3, 0.25, 0.02}, {PaceMode::jittered, 4, 0.0, 0.0},
      {PaceMode::jittered, 0, 0.0, 0.0},   {PaceMode::jittered, 5, 0.0, 0.0},
      {PaceMode::jittered, -3, 0.0, 0.0},  {PaceMode::jittered, 7, 0.0, 0.0},
      {PaceMode::steady, 1, 4.0, 0.0},     {PaceMode::steady, 2, 3.0, 0.0},
      {PaceMode::steady, 3, 2.0, 0.0},     {PaceMode::steady, 4, 1.0, 0.0},
      {PaceMode::steady, 0, 1.0, 0.0},     {PaceMode::steady, 9, 1.0, 0.0},
      {PaceMode::steady, -1, 1.0, 0.0},
  };
  constexpr int bytes = 10000;
  write_file("LONG.QzN", std::string(bytes, 'x'));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.view_speed) + (c.mode == PaceMode::steady ? " steady" : " jittered"));
    artview::viewer.view_speed = static_cast<std::int16_t>(c.view_speed);
    const std::int64_t took = show("LONG.QzN", c.mode);
    EXPECT_NEAR(static_cast<double>(took) / bytes, c.mean_ms, c.tolerance_ms);
  }
}

// A backend that notes, at every update the console offers while it is
// not waiting for a key, how many bytes of the picture stand on row 1.
class PauseRecorder final : public console::Backend {
 public:
  std::vector<int> shown_at_updates;  // unforced updates, in order
  int shown_at_prompt = -1;           // the forced update before the prompt's wait
  std::int64_t clock_ns = 0;

  void present(const console::TextConsole& con, bool force) override {
    int drawn = 0;
    for (int x = 1; x <= console::screen_width; ++x) {
      if (con.screen_cells[static_cast<std::size_t>(x - 1)].ch == '#') ++drawn;
    }
    if (force) {
      if (shown_at_prompt < 0) shown_at_prompt = drawn;
    } else {
      shown_at_updates.push_back(drawn);
    }
  }
  std::optional<console::Key> poll_key() override { return std::nullopt; }
  console::Key wait_key(const console::TextConsole&) override { return console::Key{console::ascii::cr, 0}; }
  std::int64_t now_ns() override { return clock_ns; }
  void sleep_until_ns(std::int64_t deadline_ns) override { clock_ns = std::max(clock_ns, deadline_ns); }
  void tone(int) override {}
  void tone_off() override {}
};

struct GrowthCase {
  PaceMode mode;
  int view_speed;
  bool every_byte;  // a pause before every byte
};

// The screen is offered to the backend at every pause, and by then every
// byte handed on so far has reached it: the picture grows byte by byte.
TEST_F(DisplayTest, ThePictureGrowsByteByByteAtThePauses) {
  const GrowthCase cases[] = {
      {PaceMode::jittered, 1, true}, {PaceMode::jittered, 2, true}, {PaceMode::jittered, 3, false},
      {PaceMode::steady, 1, true},   {PaceMode::steady, 4, true},   {PaceMode::jittered, 4, false},
  };
  constexpr int bytes = 60;
  write_file("GROW.QzN", std::string(bytes, '#'));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.view_speed) + (c.mode == PaceMode::steady ? " steady" : " jittered"));
    PauseRecorder recorder;
    console::start_console(recorder);
    ansi::reset_interpreter();
    artview::viewer.view_speed = static_cast<std::int16_t>(c.view_speed);
    artview::show_ansi_file("GROW.QzN", c.mode);
    console::text_console.backend = nullptr;
    if (c.every_byte) {
      ASSERT_EQ(recorder.shown_at_updates.size(), static_cast<std::size_t>(bytes));
      for (int i = 0; i < bytes; ++i)
        EXPECT_EQ(recorder.shown_at_updates[static_cast<std::size_t>(i)], i) << i;
    } else if (c.view_speed == 4) {
      EXPECT_TRUE(recorder.shown_at_updates.empty());
    } else {
      // Some bytes pause, some do not: each update sees more than the last.
      ASSERT_FALSE(recorder.shown_at_updates.empty());
      EXPECT_LT(recorder.shown_at_updates.size(), static_cast<std::size_t>(bytes));
      for (std::size_t i = 1; i < recorder.shown_at_updates.size(); ++i) {
        EXPECT_GT(recorder.shown_at_updates[i], recorder.shown_at_updates[i - 1]) << i;
      }
    }
    EXPECT_EQ(recorder.shown_at_prompt, bytes);
  }
  console::start_console(hb);
}

TEST_F(DisplayTest, PausesTakeOnlyTheTableValues) {
  for (int i = 0; i < 2000; ++i) {
    const int p = artview::pause_ms(PaceMode::jittered, 2);
    ASSERT_TRUE(p == 1 || p == 2) << p;
    const int q = artview::pause_ms(PaceMode::jittered, 3);
    ASSERT_TRUE(q == 0 || q == 1) << q;
  }
}

TEST_F(DisplayTest, EndOfFileMarkStopsTheDisplay) {
  write_file("MARK.QzN", std::string("SHOWN\x1AHIDDEN\r\nMORE", 18));
  artview::viewer.view_speed = 1;
  const std::int64_t took = show("MARK.QzN", PaceMode::jittered);
  EXPECT_EQ(at_prompt(1), "SHOWN");
  EXPECT_EQ(took, 10);  // five bytes, the mark and what follows never read
  EXPECT_EQ(at_prompt(2), "");
  EXPECT_EQ(at_prompt(25), "Press [Enter] :");
}

TEST_F(DisplayTest, EmptyFileOrMarkFirstClearsAndPromptsAtOnce) {
  write_file("EMPTY.QzN", "");
  write_file("MARKED.QzN", std::string("\x1A"
                                       "after",
                                       6));
  for (const char* name : {"EMPTY.QzN", "MARKED.QzN"}) {
    SCOPED_TRACE(name);
    console::goto_xy(1, 1);
    console::write_text("old text");
    hb.on_wait = nullptr;
    const std::int64_t took = show(name, PaceMode::steady);
    EXPECT_EQ(took, 0);
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(at_prompt(y), "") << y;
    EXPECT_EQ(at_prompt(25), "Press [Enter] :");
  }
}

// What the file leaves queued (the reply to ESC[6n) and what is typed
// during the display wait for the prompt, which reads them as its line.
TEST_F(DisplayTest, KeysTypedDuringTheDisplayAreReadByThePrompt) {
  write_file("SLOW.QzN", std::string(100, '.'));
  artview::viewer.view_speed = 1;
  hb.type("ab", 50);  // arrives in the middle of the 200 ms display
  hb.type("\r", 60);
  artview::show_ansi_file("SLOW.QzN", PaceMode::jittered);
  EXPECT_EQ(hb.waits, 0);  // the prompt found its line already typed
  EXPECT_TRUE(hb.script.empty());
  EXPECT_EQ(hb.now_ms(), 200);
  // Echoed by the prompt in black, on the row its Enter scrolled up.
  EXPECT_EQ(cell_at(16, 24), (console::ScreenCell{'a', 0x00}));
  EXPECT_EQ(cell_at(17, 24), (console::ScreenCell{'b', 0x00}));
}

TEST_F(DisplayTest, CursorReportIsReadByThePrompt) {
  write_file("ASK.QzN", "\x1b[3;7H\x1b[6n");
  int waits = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    ++waits;
    // The reply ESC[3;7R came through the keyboard queue: its ESC emptied
    // the line, the rest stands echoed in black after the prompt.
    EXPECT_EQ(console::cells_text(text_console, 16, 21, 25), "[3;7R ");
    for (int x = 16; x <= 20; ++x) EXPECT_EQ(cell_at(x, 25).attr & 0x0F, 0) << x;
    EXPECT_EQ(text_console.key_count, 0);
    b.type("\r");
  };
  artview::show_ansi_file("ASK.QzN", PaceMode::steady);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(text_console.key_count, 0);
}

TEST_F(DisplayTest, MissingFileIsReportedWithThePrompt) {
  console::set_text_color(14);
  console::set_text_background(1);
  const std::int64_t took = show("NOFILE.QzN", PaceMode::jittered);
  EXPECT_EQ(took, 0);
  EXPECT_EQ(at_prompt(1), "Cannot open NOFILE.QzN: No such file or directory");
  EXPECT_EQ(prompt_row1_attr, 0x07);
  EXPECT_EQ(at_prompt(25), "Press [Enter] :");
}

// What is not a plain file among the pictures is refused at once: a folder,
// a FIFO (which would hang the display) and a link (never followed).
TEST_F(DisplayTest, WhatIsNotAPlainFileIsReportedWithThePrompt) {
  std::filesystem::create_directory("DIR.QzN");
  ASSERT_EQ(::mkfifo("PIPE.QzN", 0600), 0);
  { std::ofstream("REAL.QzN") << "secret"; }
  std::filesystem::create_symlink("REAL.QzN", "LINK.QzN");
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"DIR.QzN", "Cannot open DIR.QzN: it is a folder"},
      {"PIPE.QzN", "Cannot open PIPE.QzN: it is a FIFO or device"},
      {"LINK.QzN", "Cannot open LINK.QzN: it is a symbolic link"},
  };
  for (const auto& c : cases) {
    show(c.name, PaceMode::steady);
    EXPECT_EQ(at_prompt(1), c.said);
    EXPECT_EQ(at_prompt(25), "Press [Enter] :");
  }
}

// A name in another case opens the file the folder lists by it; a folder
// of that name is not taken for the picture, so the name is not found.
TEST_F(DisplayTest, ANameInAnotherCaseOpensOnlyAListedFile) {
  std::filesystem::create_directory("ART.QzN");
  write_file("art.qzn", "Hello");
  std::filesystem::create_directory("Pics.QzN");
  const struct {
    const char* name;
    const char* row1;
  } cases[] = {
      {"Art.QzN", "Hello"},
      {"PICS.QZN", "Cannot open PICS.QZN: No such file or directory"},
  };
  for (const auto& c : cases) {
    show(c.name, PaceMode::steady);
    EXPECT_EQ(at_prompt(1), c.row1) << c.name;
  }
}

TEST_F(DisplayTest, PromptColoursOnRowTwentyFiveAndBlackEcho) {
  console::set_text_color(14);
  console::set_text_background(1);
  // "Press" 5, " [" 8, "Enter" 15, "] " 8, ":" 5, on the background in force.
  hb.on_wait = [first = true](console::HeadlessBackend& b) mutable {
    if (first) {
      EXPECT_EQ(row(25), "Press [Enter] :");
      EXPECT_EQ(console::row_attrs(text_console, 25).substr(0, 30), "151515151518181F1F1F1F1F181815");
      EXPECT_EQ(console::where_x(), 16);
      b.type("x");
      first = false;
      return;
    }
    EXPECT_EQ(cell_at(16, 25), (console::ScreenCell{'x', 0x10}));  // black on the blue background
    b.type("\r");
  };
  console::goto_xy(10, 3);
  artview::press_enter_prompt();
  EXPECT_EQ(text_console.text_attr, 0x1E);  // the foreground comes back
}

TEST_F(DisplayTest, PromptKeepsABlinkingForeground) {
  text_console.text_attr = 0x8C;
  hb.type("\r");
  artview::press_enter_prompt();
  EXPECT_EQ(text_console.text_attr, 0x8C);
}

TEST_F(DisplayTest, ChoosingWithNothingMatchingShowsTheMessage) {
  artview::viewer.ansi_filespec = "*.NONE";
  hb.on_wait = [](console::HeadlessBackend& b) {
    EXPECT_EQ(row(1), "No Files Match FileSpec");
    EXPECT_EQ(cell_at(1, 1).attr, 0x07);
    for (int y = 2; y <= 24; ++y) EXPECT_EQ(row(y), "");
    EXPECT_EQ(row(25), "Press [Enter] :");
    b.type("\r");
  };
  artview::choose_and_show_ansi();
  EXPECT_EQ(artview::viewer.chosen_file, "?");
}

TEST_F(DisplayTest, ChoosingAFileShowsItAndEscShowsNothing) {
  write_file("ONE.QzN", "Hello");
  write_file("TWO.QzN", "World");
  int step = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    switch (step++) {
      case 0:
        EXPECT_EQ(row(1).substr(0, 16), "Choose An Ansi :");
        EXPECT_EQ(cell_at(1, 1).attr, 0x05);
        EXPECT_EQ(console::cells_text(text_console, 37, 46, 4), " TWO      ");
        b.press_extended(console::key::down);
        b.type("\r");
        break;
      case 1:
        EXPECT_EQ(row(1), "World");
        EXPECT_EQ(row(25), "Press [Enter] :");
        b.type("\r");
        break;
      case 2: b.press(console::Key{console::ascii::esc, 0}); break;
      default: ADD_FAILURE() << "an extra wait"; b.type("\r");
    }
  };
  artview::choose_and_show_ansi();
  EXPECT_EQ(artview::viewer.chosen_file, "TWO.QzN");
  artview::choose_and_show_ansi();
  EXPECT_EQ(artview::viewer.chosen_file, "");
  EXPECT_EQ(step, 3);
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(y), "");
}

// The screen's cells, for comparing one display with another.
using Cells = std::array<console::ScreenCell, console::screen_size>;

// Numbered lines in changing colours; `lines` of them scroll all but the
// last 24 off the top.
std::string numbered_lines(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) {
    s += "\x1b[0;" + std::to_string(30 + i % 8) + (i % 3 == 0 ? ";1" : "") + ";4" + std::to_string(i % 2) +
         "m";
    s += "line " + std::to_string(i) + "\r\n";
  }
  return s;
}
// The attribute numbered_lines gives line i.
std::uint8_t line_attr(int i) {
  static constexpr int dos_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<std::uint8_t>(dos_of_ansi[i % 8] + (i % 3 == 0 ? 8 : 0) + 16 * dos_of_ansi[i % 2]);
}

// Esc during a paced display draws the rest at once: the screen at the
// prompt is the unpaced display's, the Esc is gone, and the keys typed
// before and after it wait for the prompt in their order.
TEST_F(DisplayTest, EscDrawsTheRestAtOnce) {
  std::string art = numbered_lines(40) + "\x1b[5;10H\x1b[1;33;44mmoved\x1b[s\x1b[12;3H\x1b[u*";
  // Bells after the Esc make no pause: 2,000 of them would be 200 s.
  for (int i = 0; i < 30; ++i) art += "\x1b[" + std::to_string(31 + i % 7) + "m#" + std::string(70, '\a');
  write_file("TALL.QzN", art);
  Cells unpaced{};
  artview::viewer.view_speed = 4;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    unpaced = text_console.screen_cells;
    b.type("\r");
  };
  artview::show_ansi_file("TALL.QzN", PaceMode::jittered);

  for (const PaceMode mode : {PaceMode::jittered, PaceMode::steady}) {
    SCOPED_TRACE(mode == PaceMode::steady ? "steady" : "jittered");
    ansi::reset_interpreter();
    console::start_console(hb);
    artview::viewer.view_speed = 1;  // 2 or 4 ms a byte: about 3 or 6 s in all
    hb.clock_ns = 0;
    hb.type("ab", 100);
    hb.press(console::Key{console::ascii::esc, 0}, 200);
    hb.type("c", 200);
    int waits = 0;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (waits++ == 0) {
        EXPECT_LE(b.now_ms(), 210);
        for (int y = 1; y <= 24; ++y) {
          for (int x = 1; x <= 80; ++x) {
            ASSERT_EQ(cell_at(x, y), unpaced[static_cast<std::size_t>((y - 1) * 80 + x - 1)])
                << x << "," << y;
          }
        }
        EXPECT_EQ(row(25), "Press [Enter] :abc");  // each typed key read by the prompt, the Esc not
        b.type("\r");
      }
    };
    artview::show_ansi_file("TALL.QzN", mode);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(hb.script.empty());
  }
}

// An Esc that came before the display, or from the file (a reply the
// interpreter queued), changes nothing: the pace holds.
TEST_F(DisplayTest, OnlyAnEscTypedDuringTheDisplaySkips) {
  write_file("ASKS.QzN", "\x1b[6n" + std::string(200, '.'));
  artview::viewer.view_speed = 1;
  hb.type("\r", 0);
  artview::show_ansi_file("ASKS.QzN", PaceMode::jittered);
  EXPECT_GE(hb.now_ms(), 2 * 204);
}

class ScrolledView : public DisplayTest {
 protected:
  // Rows 1 to 24 show lines first to first + 23 of the picture, cell by cell.
  static void expect_lines_from(int first) {
    for (int y = 1; y <= 24; ++y) {
      const int line = first + y - 1;
      const std::string text = "line " + std::to_string(line);
      EXPECT_EQ(row(y), text) << "row " << y;
      for (int x = 1; x <= static_cast<int>(text.size()); ++x)
        ASSERT_EQ(cell_at(x, y).attr, line_attr(line)) << x << "," << y;
    }
  }
  static void expect_prompt_row(const std::string& typed = {}) {
    EXPECT_EQ(row(25), "Press [Enter] :" + typed);
    EXPECT_EQ(console::row_attrs(text_console, 25).substr(0, 30), "050505050508080F0F0F0F0F080805");
  }
};

TEST_F(ScrolledView, KeysMoveOverTheKeptRowsAndTheFinalScreen) {
  write_file("TALL.QzN", numbered_lines(60));  // lines 1 to 36 scroll off
  artview::viewer.view_speed = 4;
  using namespace console::key;
  struct Step {
    std::uint8_t key;  // an extended key's code, or 0 for a typed "z"
    int first_line;    // on row 1 afterwards
  };
  const Step steps[] = {
      {up, 36},      {up, 35},     {down, 36},      {down, 37}, {down, 37},  // the end
      {home, 1},     {up, 1},      {page_down, 25}, {0, 25},    {page_down, 37}, {page_down, 37},
      {page_up, 13}, {page_up, 1}, {page_up, 1},    {end, 37},  {f1, 37},        {home, 1},
  };
  std::size_t next = 0;
  std::string typed;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (next == 0) {
      expect_lines_from(37);
      expect_prompt_row();
    } else {
      SCOPED_TRACE("after step " + std::to_string(next - 1));
      expect_lines_from(steps[next - 1].first_line);
      expect_prompt_row(typed);
    }
    if (next == std::size(steps)) {
      b.type("\r");
      return;
    }
    if (steps[next].key == 0) {
      b.type("z");
      typed += "z";
    } else {
      b.press_extended(steps[next].key);
    }
    ++next;
  };
  artview::show_ansi_file("TALL.QzN", PaceMode::jittered);
  EXPECT_EQ(next, std::size(steps));
  // Enter went back to the final screen, then ended the line.
  for (int y = 1; y <= 23; ++y) EXPECT_EQ(row(y), "line " + std::to_string(38 + y - 1));
  EXPECT_EQ(row(24), "Press [Enter] :z");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(text_console.on_scrolled_off, nullptr);
}

TEST_F(ScrolledView, AShortPictureHasNothingToScrollAndKeysChangeNothing) {
  write_file("SHORT.QzN", numbered_lines(24));  // fills rows 1 to 24 without scrolling
  int waits = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    expect_lines_from(1);
    expect_prompt_row();
    if (waits++ == 0) {
      b.press_extended(console::key::home);
      b.press_extended(console::key::page_up);
    } else {
      b.type("\r");
    }
  };
  artview::show_ansi_file("SHORT.QzN", PaceMode::jittered);
  EXPECT_EQ(waits, 2);
}

// The file keeps the last 65,536 rows of a taller picture; what it keeps is
// exactly what scrolled off.
TEST_F(ScrolledView, TheScratchFileKeepsTheLatestRowsAsTheyWere) {
  artview::Scrollback rows;
  {
    const artview::KeepScrolledRows keep(rows);
    ASSERT_GE(rows.fd, 0);
    for (std::uint32_t i = 0; i < artview::scrollback_max_rows + 30; ++i) {
      console::set_text_color(static_cast<int>(i % 16));
      console::write_line(std::to_string(i));
    }
  }
  console::write_line("after");  // no longer kept
  const std::uint32_t gone = artview::scrollback_max_rows + 30 + 1 - 25;
  EXPECT_EQ(rows.total, gone);
  EXPECT_EQ(artview::kept_rows(rows), artview::scrollback_max_rows);
  std::array<console::ScreenCell, 80> cells{};
  for (const std::uint32_t i : {0u, 1u, 4000u, artview::scrollback_max_rows - 1}) {
    ASSERT_TRUE(artview::read_kept_row(rows, i, cells.data()));
    const std::uint32_t line = gone - artview::scrollback_max_rows + i;
    const std::string digits = std::to_string(line);
    for (std::size_t x = 0; x < digits.size(); ++x) {
      EXPECT_EQ(cells[x], (console::ScreenCell{static_cast<std::uint8_t>(digits[x]),
                                               static_cast<std::uint8_t>(line % 16)}))
          << i;
    }
    EXPECT_EQ(cells[digits.size()].ch, ' ');
  }
  EXPECT_FALSE(artview::read_kept_row(rows, artview::scrollback_max_rows, cells.data()));
}

TEST(ViewOffset, StepsAndStopsAtBothEnds) {
  using namespace console::key;
  const struct {
    std::uint32_t offset, kept;
    std::uint8_t key;
    std::uint32_t after;
  } cases[] = {
      {0, 100, up, 1},       {100, 100, up, 100},     {5, 100, down, 4},       {0, 100, down, 0},
      {0, 100, page_up, 24}, {90, 100, page_up, 100}, {30, 100, page_down, 6}, {20, 100, page_down, 0},
      {37, 100, home, 100},  {37, 100, end, 0},       {37, 100, left, 37},     {37, 100, f1, 37},
      {0, 0, up, 0},         {0, 0, home, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(artview::view_offset_after(c.offset, c.kept, c.key), c.after) << c.offset << " " << int(c.key);
}

// A SAUCE record that asks for iCE colours sets them for its display and
// its prompt only; --blink and --ice overrule the record.
TEST_F(DisplayTest, IceColoursFollowTheSauceAndTheCommandLine) {
  std::string record = "SAUCE00";
  record += std::string(35 + 20 + 20, ' ') + "19940412";
  record += std::string("\x10\0\0\0", 4);  // file size
  record += std::string("\x01\x01", 2);    // character, ANSi
  record += std::string("\x50\0\x19\0\0\0\0\0", 8);
  record += std::string("\0\x01", 2);  // no comments; flags: iCE colours
  record += std::string(22, '\0');
  ASSERT_EQ(record.size(), 128u);
  write_file("ICE.QzN", "\x1b[5;44mbright\x1a" + record);
  std::string plain_record = record;
  plain_record[105] = '\0';
  write_file("BLINK.QzN", "\x1b[5;44mblinks\x1a" + plain_record);
  write_file("NONE.QzN", "\x1b[5;44mnone");
  using artview::BlinkRule;
  const struct {
    const char* file;
    BlinkRule rule;
    bool ice;
  } cases[] = {
      {"ICE.QzN", BlinkRule::from_sauce, true},   {"BLINK.QzN", BlinkRule::from_sauce, false},
      {"NONE.QzN", BlinkRule::from_sauce, false}, {"ICE.QzN", BlinkRule::blink, false},
      {"NONE.QzN", BlinkRule::ice, true},         {"BLINK.QzN", BlinkRule::ice, true},
  };
  artview::viewer.view_speed = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    artview::command_line.blink_rule = c.rule;
    bool at_prompt = false;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      at_prompt = text_console.ice_colours;
      EXPECT_NE(cell_at(1, 1).attr & 0x80, 0);  // the blink bit stays in the cell
      b.type("\r");
    };
    artview::show_ansi_file(c.file, PaceMode::jittered);
    EXPECT_EQ(at_prompt, c.ice);
    EXPECT_FALSE(text_console.ice_colours);  // for that display only
  }
  artview::command_line.blink_rule = BlinkRule::from_sauce;
  // The same in the scrolled view.
  write_file("TALLICE.QzN", numbered_lines(40) + "\x1a" + record);
  int waits = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    EXPECT_TRUE(text_console.ice_colours);
    if (waits++ == 0) {
      b.press_extended(console::key::home);
    } else {
      EXPECT_EQ(row(1), "line 1");
      b.type("\r");
    }
  };
  artview::show_ansi_file("TALLICE.QzN", PaceMode::jittered);
  EXPECT_EQ(waits, 2);
  EXPECT_FALSE(text_console.ice_colours);
}

// The display finds a long name's file from the alias the picker gave.
TEST_F(DisplayTest, ShowsAFileByItsAlias) {
  write_file("sunset over the bay.ans", "by its alias");
  show(test_support::expected_alias("sunset over the bay.ans"), PaceMode::steady);
  EXPECT_EQ(at_prompt(1), "by its alias");
}

}  // namespace

namespace {

// A SAUCE record of an ANSi W columns wide, after its comment block.
std::string sauce_tail(int width, const std::vector<std::string>& comments) {
  std::string out;
  if (!comments.empty()) {
    out += "COMNT";
    for (const std::string& c : comments) out += (c + std::string(64, ' ')).substr(0, 64);
  }
  std::string r = "SAUCE00" + std::string(35 + 20 + 20, 'S') + "20240101" + std::string(4, '\0');
  r += "\x01\x01";
  r += static_cast<char>(width & 0xFF);
  r += static_cast<char>(width >> 8);
  r += std::string("\x19\0\0\0\0\0", 6);
  r += static_cast<char>(comments.size());
  r += std::string(23, '\0');
  return out + r;
}

}  // namespace

// Neither the paced display nor the rest an Esc draws at once hands the
// SAUCE record or its comments to the interpreter when no mark comes first.
TEST_F(DisplayTest, SauceWithoutAMarkIsNeverDrawn) {
  write_file("NOMARK.QzN", "\x1b[1;33mart\r\n" + std::string(300, '.') + sauce_tail(80, {"COMMENTARY"}));
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "paced");
    console::start_console(hb);
    ansi::reset_interpreter();
    artview::viewer.view_speed = esc ? 1 : 4;
    hb.clock_ns = 0;
    if (esc) hb.press(console::Key{console::ascii::esc, 0}, 5);
    std::string screen;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      screen = console::screen_text(text_console);
      b.type("\r");
    };
    artview::show_ansi_file("NOMARK.QzN", PaceMode::jittered);
    EXPECT_NE(screen.find("art"), std::string::npos);
    EXPECT_EQ(screen.find("SAUCE"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("COMNT"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("SSS"), std::string::npos) << screen;
  }
}

// A 160-column piece: the view has followed the cursor when the prompt
// comes, Left, Right, < and > pan it within the piece, Tab switches iCE
// colours and blinking, and the menu's screen is 80 columns again after.
TEST_F(DisplayTest, WidePiecePansAtThePromptAndTabSwitchesIceColours) {
  std::string art = "\x1b[5;41m";
  for (int row = 0; row < 3; ++row) art += std::string(160, static_cast<char>('a' + row));
  art += "\x1b[1;150Hend";
  write_file("WIDE.QzN", art + "\x1a" + sauce_tail(160, {}));
  artview::viewer.view_speed = 4;
  struct Step {
    console::Key key;
    int view_left;  // after the key
    bool ice;
  };
  const Step steps[] = {
      {{'<', 0}, 41, false},
      {{0, console::key::right}, 42, false},
      {{0, console::key::left}, 41, false},
      {{'>', 0}, 81, false},
      {{'>', 0}, 81, false},
      {{console::ascii::tab, 0}, 81, true},
      {{console::ascii::tab, 0}, 81, false},
  };
  std::size_t at = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (at == 0) {
      EXPECT_EQ(console::screen_columns(), 160);
      EXPECT_EQ(text_console.view_left, 81);  // where the cursor went
      EXPECT_EQ(text_console.fixed_rows, 1);
    } else {
      EXPECT_EQ(text_console.view_left, steps[at - 1].view_left) << at;
      EXPECT_EQ(text_console.ice_colours, steps[at - 1].ice) << at;
    }
    if (at < std::size(steps)) {
      b.press(steps[at++].key);
    } else {
      b.type("\r");
    }
  };
  artview::show_ansi_file("WIDE.QzN", PaceMode::jittered);
  EXPECT_EQ(at, std::size(steps));
  EXPECT_EQ(console::screen_columns(), 80);
  EXPECT_EQ(text_console.view_left, 1);
  EXPECT_FALSE(text_console.ice_colours);
}

// The scrolled view shows the kept rows' true colours, and the final
// screen's again at End.
TEST_F(DisplayTest, ScrolledViewKeepsTrueColours) {
  std::string art = "\x1b[1;1;2;3tfirst\r\n\x1b[0m";
  art += numbered_lines(40);
  art += "\x1b[0;9;8;7tlast\r\n";
  write_file("TRUE.QzN", art + "\x1a" + sauce_tail(80, {}));
  artview::viewer.view_speed = 4;
  int waits = 0;
  const auto colour_at = [](int x, int y) {
    return text_console.screen_cells.colours()[static_cast<std::size_t>((y - 1) * 80 + x - 1)];
  };
  hb.on_wait = [&](console::HeadlessBackend& b) {
    ASSERT_TRUE(text_console.screen_cells.has_colours());
    switch (waits++) {
      case 0:
        EXPECT_EQ(colour_at(1, 24).bg, console::make_true_colour(9, 8, 7));
        b.press_extended(console::key::home);
        break;
      case 1:
        EXPECT_EQ(row(1), "first");
        EXPECT_EQ(colour_at(1, 1).fg, console::make_true_colour(1, 2, 3));
        EXPECT_EQ(colour_at(1, 2), console::CellColours{});
        b.press_extended(console::key::end);
        break;
      default: EXPECT_EQ(colour_at(1, 24).bg, console::make_true_colour(9, 8, 7)); b.type("\r");
    }
  };
  artview::show_ansi_file("TRUE.QzN", PaceMode::jittered);
  EXPECT_EQ(waits, 3);
}

// A piece one column wide wraps at its width, and the prompt below it is
// written whole.
TEST_F(DisplayTest, NarrowPieceWrapsAndThePromptDoesNot) {
  write_file("ONE.QzN", "abc\x1a" + sauce_tail(1, {}));
  artview::viewer.view_speed = 4;
  std::vector<std::string> rows;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    for (int y = 1; y <= 25; ++y) rows.push_back(row(y));
    b.type("\r");
  };
  artview::show_ansi_file("ONE.QzN", PaceMode::jittered);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "a");
  EXPECT_EQ(rows[1], "b");
  EXPECT_EQ(rows[2], "c");
  EXPECT_EQ(rows[24], "Press [Enter] :");
}
