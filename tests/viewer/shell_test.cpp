/*
 * Drives the viewer's menu with scripted keys on a headless console and checks the screen, the
 * stored settings and the way a run ends. A test fills driver.steps with functions; a step runs
 * when the program waits for a key, checks what is shown at that moment and types what comes next.
 * The driver has to be attached to the backend before run_headless. The console and
 * artview::viewer are global and keep their last state, so checks after the run read the results
 * from there.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "artview/menu_image.h"
#include "console/cp437.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using console::text_console;

namespace {

// The menu's rows as the menu describes them: drawn stretch, its text, and
// attribute runs written "from-to:AA" (hex); every other cell is a white
// blank.
struct MenuRowCase {
  // Rows and columns count from 1, and last is included. text is UTF-8, so its length in bytes is
  // not the number of columns.
  int row, first, last;
  const char* text;
  const char* runs;
};

// A row missing here must be entirely blank on the screen. Runs have to name each column that is
// not 0x0F, because columns left out are expected in that colour.
const MenuRowCase menu_rows[] = {
    {4, 19, 62, "· ┌─┐ ┌─┐                          · ┌─┐ ┌─┐",
     "19-20:07 21-26:0F 27:07 28-53:0F 54-55:07 56-61:0F 62:07"},
    {5, 14, 67, "· ─ ─:─|─|─|─: ─── Q·Z·N Ansi Viewer ───:─|─|─|─:─ ─ ·",
     "14-18:08 19:07 20:08 21:07 22:08 23:07 24:08 25:07 26:08 27:07 28:07 29-53:08 "
     "54:07 55:08 56:07 57:08 58:07 59:08 60:07 61:08 62:07 63-67:08"},
    {6, 19, 62, "└─┘ └─┘ ·                          └─┘ └─┘ ·",
     "19:07 20-26:0F 27:07 28-53:0F 54:07 55-61:0F 62:07"},
    {7, 17, 64, "┌·────────────────────·┐┌·────────────────────·┐",
     "17-20:08 21-25:07 26-31:0F 32-36:07 37-44:08 45-49:07 50-55:0F 56-60:07 61-64:08"},
    {8, 17, 64, ": ▐1▌ Play Mod         :: ▐5▌ View Ansi        :",
     "17-18:08 19:0F 20:70 21-30:08 31-39:0F 40-42:08 43:0F 44:70 45-55:08 56-63:0F 64:08"},
    {9, 17, 64, "· ▐2▌ Stop The Music   ·· ▐6▌ View Zipped Ansi ·",
     "17-18:08 19:0F 20:70 21-42:08 43:0F 44:70 45-64:08"},
    {10, 17, 64, "· ▐3▌ Change Mod Volume·· ▐7▌ View VGA Graphic ·",
     "17-18:08 19:0F 20:70 21-42:08 43:0F 44:70 45-64:08"},
    {11, 17, 64, ": ▐4▌ Set Viewer Speed :: ▐8▌ Change Filespec  :",
     "17-18:08 19:0F 20:70 21-42:08 43:0F 44:70 45-64:08"},
    {12, 17, 64, "└ ───────────┬────────·┘└·────────┬───────────·┘",
     "17-20:08 21-25:07 26-31:0F 32-36:07 37-44:08 45-49:07 50-55:0F 56-60:07 61-64:08"},
    {13, 30, 51, "|▐9▌ Exit To Dos     |", "30:08 31:0F 32:70 33-45:08 46-50:0F 51:08"},
    {14, 30, 51, "└────────────────────┘", "30-51:08"},
    {20, 1, 20, "Your Command ·-──[ ]", "1-20:08"},
};

// The expected attribute of every column of a row.
std::vector<int> expected_attrs(const char* runs) {
  // Has 81 entries so that columns 1 to 80 index it directly; entry 0 goes unused. Empty runs
  // leave the whole row at 0x0F.
  std::vector<int> attrs(81, 0x0F);
  std::istringstream in(runs);
  std::string run;
  while (in >> run) {
    const auto colon = run.find(':');
    const auto dash = run.find('-');
    // A single column has no dash, and find then gives npos, which is larger than any position;
    // the smaller of the two ends the first number in both forms. "21-26:0F" gives 21 to 26 with
    // 15, "19:07" gives 19 to 19 with 7.
    const int from = std::stoi(run.substr(0, std::min(dash, colon)));
    const int to = dash < colon ? std::stoi(run.substr(dash + 1, colon - dash - 1)) : from;
    const int attr = std::stoi(run.substr(colon + 1), nullptr, 16);
    for (int x = from; x <= to; ++x) attrs[static_cast<std::size_t>(x)] = attr;
  }
  return attrs;
}

// Goes through all 25 by 80 cells, so stray characters outside the menu fail as well. where names
// the calling test's situation in the failure text.
void expect_menu_on_screen(const char* where) {
  for (int y = 1; y <= 25; ++y) {
    // Stays null for a row the table does not have; the checks below then expect blanks across the
    // full width.
    const MenuRowCase* drawn = nullptr;
    for (const auto& r : menu_rows) {
      if (r.row == y) drawn = &r;
    }
    const std::vector<int> attrs = expected_attrs(drawn ? drawn->runs : "");
    for (int x = 1; x <= 80; ++x) {
      const console::ScreenCell c = console::cell_at(x, y);
      // Checked for blanks too, since a blank in the wrong colour can't be found by comparing
      // text.
      EXPECT_EQ(c.attr, attrs[static_cast<std::size_t>(x)]) << where << ": cell " << x << "," << y;
      if (!drawn || x < drawn->first || x > drawn->last) {
        EXPECT_EQ(c.ch, ' ') << where << ": cell " << x << "," << y;
      }
    }
    if (drawn) {
      EXPECT_EQ(console::cells_text(text_console, drawn->first, drawn->last, y), drawn->text) << where;
    }
  }
}

class ShellTest : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  Driver driver;
  void SetUp() override {
    InScratchDir::SetUp();
    driver.attach(hb);
  }
  // A step that checks the menu waits at the prompt and then types keys.
  std::function<void(console::HeadlessBackend&)> at_menu_type(std::string keys) {
    // Copies keys, because the step runs long after at_menu_type has returned.
    return [keys](console::HeadlessBackend& b) {
      EXPECT_EQ(row(20), "Your Command ·-──[ ]");
      b.type(keys);
    };
  }
};

TEST(MenuImage, IsTheDescribedScreenCellByCell) {
  console::HeadlessBackend hb;
  console::start_console(hb);
  // Draws straight to the console without the command loop, so a failure here lies in the image
  // and not in the loop.
  artview::draw_menu_image();
  expect_menu_on_screen("image");
  // 80 by 25 cells of two bytes each, character and attribute.
  EXPECT_EQ(artview::menu_image.size(), 4000u);
  // The vertical strokes are the plain bar, and the dots are CP437 0xFA.
  EXPECT_EQ(console::cell_at(20, 5).ch, 0xC4);
  EXPECT_EQ(console::cell_at(21, 5).ch, '|');
  EXPECT_EQ(console::cell_at(30, 13).ch, '|');
  EXPECT_EQ(console::cell_at(19, 4).ch, 0xFA);
}

TEST_F(ShellTest, CommandLoopShowsTheMenuAndWaitsBetweenTheBrackets) {
  driver.steps = {[](console::HeadlessBackend& b) {
    expect_menu_on_screen("loop");
    EXPECT_EQ(text_console.text_attr, 0x08);
    // Column 19 of row 20 is the blank between the brackets at 18 and 20.
    EXPECT_EQ(console::where_x(), 19);
    EXPECT_EQ(console::where_y(), 20);
    b.type("9");
  }};
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  // No command has changed the settings, so these are the values the viewer starts with.
  EXPECT_EQ(artview::viewer.view_speed, 2);
  EXPECT_EQ(artview::viewer.ansi_filespec, "*.QzN");
}

TEST_F(ShellTest, KeysThatAreNoCommandRedrawTheMenuWithoutEcho) {
  int menus = 0;
  auto other_key = [&menus](std::string key) {
    return [&menus, key](console::HeadlessBackend& b) {
      // Counts the waits at the menu: five keys, the last of them the exit, must give five menus.
      ++menus;
      EXPECT_EQ(row(20), "Your Command ·-──[ ]");
      // The top row is where a command's prompt or an echoed key would show, so it has to be
      // empty.
      EXPECT_EQ(row(1), "");
      b.type(key);
    };
  };
  driver.steps = {other_key("x"), other_key("0"), other_key(" "), other_key("\r"), other_key("9")};
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(menus, 5);
}

// An extended key's 0 runs nothing; its second code is the next command
// key, read without a further wait.
TEST_F(ShellTest, ExtendedKeyRunsTheCommandOfItsSecondCode) {
  driver.steps = {
      [](console::HeadlessBackend& b) { b.press_extended(console::key::f1); },  // 59 ';': nothing
      at_menu_type(""),
      [](console::HeadlessBackend& b) { b.press_extended('4'); },
      [](console::HeadlessBackend& b) {
        EXPECT_EQ(row(1), "What Speed Would You Like To View At [1(Slow)-4(Fast)] : [ ]");
        b.type("3\r");
      },
      [](console::HeadlessBackend& b) { b.press_extended('9'); },
  };
  // at_menu_type("") types nothing, so the step after it answers the same wait.
  driver.steps[1] = [this](console::HeadlessBackend& b) {
    EXPECT_EQ(row(20), "Your Command ·-──[ ]");
    driver.steps[driver.next++](b);
  };
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(artview::viewer.view_speed, 3);
  // A script used up completely shows that none of the extended keys ended the run early.
  EXPECT_EQ(driver.next, driver.steps.size());
}

// One conversation with the pace prompt. lines are the answers in order, and the last of them is
// the one that gets stored.
struct PaceCase {
  std::vector<std::string> lines;  // typed one line per wait
  int stored;
  int prompts;        // how often the question was asked
  bool told = false;  // a number outside 1-4 is kept, and said so once
};

TEST_F(ShellTest, PacePromptStoresNumbersAndRefusesText) {
  // A number counts when a blank or the end of the line follows it: "2 and more" is 2, but "3x" is
  // refused. It must also fit 16 signed bits, so 32767 is stored and 99999 asks again. An empty
  // line waits on without asking a second time.
  const PaceCase cases[] = {
      {{"7\r"}, 7, 1, true},
      {{"1\r"}, 1, 1},
      {{"-5\r"}, -5, 1, true},
      {{"  4  \r"}, 4, 1},
      {{"2 and more\r"}, 2, 1},
      {{"\r", "\r", "3\r"}, 3, 1},
      {{"fast\r", "4\r"}, 4, 2},
      {{"99999\r", "1\r"}, 1, 2},
      {{"32767\r"}, 32767, 1, true},
      {{"-32768\r"}, -32768, 1, true},
      {{"3x\r", "abc\r", "0\r"}, 0, 3, true},
      {{"16\r"}, 16, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // Each case gets its own backend and driver, so keys and steps left over from a failed case
    // can't reach the next one.
    console::HeadlessBackend b;
    Driver d;
    int prompts = 0;
    d.steps.push_back(at_menu_type("4"));
    for (const std::string& line : c.lines) {
      d.steps.push_back([line](console::HeadlessBackend& k) { k.type(line); });
    }
    // A pace outside 1 to 4 brings a notice that waits for Enter. The script needs a step for it,
    // or the later steps would answer the wrong waits.
    if (c.told) {
      d.steps.push_back([&c](console::HeadlessBackend& k) {
        EXPECT_EQ(row(2),
                  std::to_string(c.stored) + " is not a pace from 1 to 4: pictures now show as fast as at 4");
        EXPECT_TRUE(row(25).starts_with("Press [Enter] :")) << row(25);
        k.type("\r");
      });
    }
    d.steps.push_back(at_menu_type("9"));
    d.attach(b);
    // Wraps the driver's handler to look at the screen before the step types anything. inner must
    // be called, or no keys would arrive.
    auto inner = b.on_wait;
    b.on_wait = [&](console::HeadlessBackend& k) {
      // A fresh question has the cursor in its brackets, at column 59 of row 1. The cursor test
      // keeps the waits after an empty line and at the notice from counting as questions.
      if (row(1).starts_with("What Speed") && console::where_y() == 1 && console::where_x() == 59) ++prompts;
      inner(k);
    };
    const RunResult r = run_headless(b);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(artview::viewer.view_speed, c.stored);
    EXPECT_EQ(prompts, c.prompts);
  }
}

TEST_F(ShellTest, PacePromptColoursAndEcho) {
  driver.steps = {at_menu_type("4"),
                  [](console::HeadlessBackend& b) {
                    EXPECT_EQ(console::cell_at(1, 1).attr, 0x05);
                    EXPECT_EQ(console::cell_at(60, 1).attr, 0x05);
                    // Typed without Enter, so the program waits once more and the next step can
                    // see the echo before the line is finished.
                    b.type("7");
                  },
                  [](console::HeadlessBackend& b) {
                    EXPECT_EQ(console::cell_at(59, 1), (console::ScreenCell{'7', 0x07}));
                    b.type("\r");
                  },
                  [](console::HeadlessBackend& b) {
                    EXPECT_TRUE(row(2).starts_with("7 is not a pace from 1 to 4")) << row(2);
                    b.type("\r");
                  },
                  at_menu_type("9")};
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(artview::viewer.view_speed, 7);
}

TEST_F(ShellTest, FileMaskPromptTakesTheWholeLineAndAnEmptyOneMatchesNothing) {
  // The starting mask would match this file, so the empty list further down comes from the empty
  // mask and not from an empty folder.
  write_file("A.QzN", "x");
  driver.steps = {at_menu_type("8"),
                  [](console::HeadlessBackend& b) {
                    EXPECT_EQ(row(1), "Enter a FileSpec (i.e. *.ANS) :");
                    EXPECT_EQ(console::cell_at(1, 1).attr, 0x08);
                    EXPECT_EQ(console::where_x(), 33);
                    // The leading blank and the second word must both be stored; the prompt
                    // neither trims the line nor stops at a blank.
                    b.type(" *.ans x\r");
                  },
                  at_menu_type("8"),
                  [](console::HeadlessBackend& b) { b.type("\r"); },
                  at_menu_type("5"),
                  [](console::HeadlessBackend& b) {
                    EXPECT_EQ(row(1), "No Files Match FileSpec");
                    EXPECT_EQ(console::cell_at(1, 1).attr, 0x07);
                    EXPECT_EQ(row(25), "Press [Enter] :");
                    b.type("\r");
                  },
                  at_menu_type("9")};
  std::string first_answer;
  // Takes the place of the third step to pick up the first answer while it still stands; the empty
  // line typed next overwrites it.
  driver.steps[2] = [&first_answer](console::HeadlessBackend& b) {
    first_answer = artview::viewer.ansi_filespec;
    b.type("8");
  };
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(first_answer, " *.ans x");
  EXPECT_EQ(artview::viewer.ansi_filespec, "");
}

// Command 8 takes several masks separated by ";", longer together than
// the 12 characters one mask is read to, and command 5 lists what each
// matches.
TEST_F(ShellTest, FileMaskPromptTakesSeveralMasks) {
  // Three names match the masks below and two do not, so a list that ignored the masks would be
  // longer.
  for (const char* name : {"ONE.ANS", "TWO.ASC", "THREE.NFO", "FOUR.GIF", "FIVE.QzN"}) write_file(name, "x");
  std::vector<std::string> listed;
  driver.steps = {at_menu_type("8"), [](console::HeadlessBackend& b) { b.type("*.ANS;*.ASC;*.NFO\r"); },
                  at_menu_type("5"),
                  [&listed](console::HeadlessBackend& b) {
                    // The names appear sorted by name, not in the order of the masks: THREE.NFO
                    // stands before TWO.ASC.
                    for (int y = 3; y <= 5; ++y)
                      listed.push_back(console::cells_text(console::text_console, 38, 42, y));
                    // The frame's bottom edge right under the third name shows that the list ends
                    // there.
                    EXPECT_EQ(console::cells_text(console::text_console, 36, 47, 6), "╚══════════╝");
                    b.press(console::Key{console::ascii::esc, 0});
                  },
                  at_menu_type("9")};
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(artview::viewer.ansi_filespec, "*.ANS;*.ASC;*.NFO");
  EXPECT_EQ(listed, (std::vector<std::string>{"ONE  ", "THREE", "TWO  "}));
}

TEST_F(ShellTest, ExitLeavesTheTwoCyanLinesInTextModeThreeAndEndsWithZero) {
  EXPECT_FALSE(std::filesystem::exists("Temp.Dat"));
  driver.steps = {[](console::HeadlessBackend& b) {
    EXPECT_TRUE(std::filesystem::exists("Temp.Dat"));
    EXPECT_EQ(std::filesystem::file_size("Temp.Dat"), 0u);
    b.type("9");
  }};
  // Noted before the run, so that the difference below counts what the run itself changes.
  const int mode_changes = hb.text_mode_changes;
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_FALSE(std::filesystem::exists("Temp.Dat"));  // deleted through the command interpreter
  EXPECT_EQ(row(1), "QzN Ansi Viewer 1.0");
  EXPECT_EQ(row(2), "Updated On 12/28/93");
  // Both lines are 19 characters long, so this covers their full width.
  for (int x = 1; x <= 19; ++x) {
    EXPECT_EQ(console::cell_at(x, 1).attr, 0x03);
    EXPECT_EQ(console::cell_at(x, 2).attr, 0x03);
  }
  for (int y = 3; y <= 25; ++y) EXPECT_EQ(row(y), "");
  EXPECT_EQ(text_console.text_mode, 3);
  EXPECT_EQ(hb.text_mode_changes - mode_changes, 1);
  EXPECT_EQ(text_console.text_attr, 0x07);
  // The cursor is left on the line below the two, where a shell prompt would go on.
  EXPECT_EQ(console::where_y(), 3);
}

TEST_F(ShellTest, StartUpEmptiesAnExistingScratchFile) {
  // Has content on purpose: a start-up that opened the file without truncating it would leave its
  // size above 0.
  write_file("Temp.Dat", "left from an earlier run");
  driver.steps = {[](console::HeadlessBackend& b) {
    EXPECT_EQ(std::filesystem::file_size("Temp.Dat"), 0u);
    b.type("9");
  }};
  EXPECT_EQ(run_headless(hb).exit_code, 0);
}

// A file that switched the text mode leaves the menu usable: the mode is
// set back before the menu is drawn.
TEST_F(ShellTest, MenuComesBackInModeThreeAfterAModeChange) {
  console::HeadlessBackend b;
  Driver d;
  d.steps = {[](console::HeadlessBackend& k) {
               console::set_text_mode(1);  // as ESC[=1h in a file would
               // No command, so the loop goes round and draws the menu again; the next step sees
               // that new screen.
               k.type("x");
             },
             [](console::HeadlessBackend& k) {
               EXPECT_EQ(text_console.text_mode, 3);
               expect_menu_on_screen("after mode 1");
               k.type("9");
             }};
  d.attach(b);
  EXPECT_EQ(run_headless(b).exit_code, 0);
}

// Where "Temp.Dat" cannot be created the run ends with the run-time error
// number, before anything reaches the screen.
TEST_F(ShellTest, ScratchFileThatCannotBeCreatedEndsTheRunBeforeAnyScreen) {
  // /proc takes no new files even from root, where a folder without write permission would not
  // stop the create.
  std::filesystem::current_path("/proc");
  const int fd = ::open("Temp.Dat", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_LT(fd, 0) << "/proc took a new file";
  // Takes the system's own error from the failed open, so the test does not fix one number. errno
  // has to be read here, before the run makes calls that may change it.
  const int expected = console::runtime_error_number(errno, true);
  const RunResult r = run_headless(hb);
  EXPECT_EQ(r.exit_code, expected);
  EXPECT_FALSE(r.script_ran_out);
  EXPECT_EQ(hb.presents, 0);
  EXPECT_EQ(hb.waits, 0);
}

TEST(RandomDraw, StaysInRangeAndCoversIt) {
  // A fixed seed gives the same draws on each run, so the count below can't fail by chance.
  artview::viewer.random_generator.seed(42);
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 4000; ++i) {
    const int d = artview::random_draw(4);
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 4);
    ++seen[static_cast<std::size_t>(d)];
  }
  // An even draw gives about 1000 of each value in 4000; 800 leaves room for the usual spread but
  // catches a value that is rare or missing.
  for (int n : seen) EXPECT_GT(n, 800);
}

}  // namespace
