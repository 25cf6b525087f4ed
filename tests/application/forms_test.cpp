#include "joinform/application/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "joinform/application/key_wait.h"
#include "joinform/application/skill_items.h"
#include "support.h"

using namespace joinform;
using namespace cp437::literals;
using qz_test::JoinformTest;

namespace {

constexpr std::uint8_t grey_panel = 0x70;
constexpr std::uint8_t dark_on_grey = 0x78;
constexpr std::uint8_t white_on_grey = 0x7F;

struct Place {
  int row, marker, max_length;
};

// The personal fields as the form lays them out.
constexpr Place personal_places[11] = {{},           {10, 11, 24}, {11, 15, 20}, {12, 19, 16},
                                       {13, 11, 24}, {14, 14, 21}, {18, 13, 61}, {19, 16, 58},
                                       {20, 23, 51}, {21, 35, 39}, {22, 36, 38}};

// Key script: "\x01" then a scan code is an extended key.
void script(console::HeadlessBackend& hb, std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\x01' && i + 1 < keys.size()) {
      hb.press_extended(static_cast<std::uint8_t>(keys[++i]));
    } else {
      hb.type(std::string(1, keys[i]));
    }
  }
}
const std::string up = "\x01\x48";
const std::string down = "\x01\x50";
std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class FormTest : public JoinformTest {
 protected:
  void SetUp() override {
    JoinformTest::SetUp();
    restart_key_wait();
    console::hide_cursor();  // as start-up leaves it
  }
  // Light-grey panels with a dark-grey dot on every marker, standing in for
  // the form screens where a test is about the form alone.
  void paint_panel(int row, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) console::cell_at(x, row) = {' ', grey_panel};
  }
  void paint_personal_fixture() {
    con.screen_cells.fill({' ', 0x00});
    for (int f = 1; f <= 10; ++f) {
      const Place& p = personal_places[f];
      paint_panel(p.row, 3, p.row <= 14 ? 39 : 78);
      console::cell_at(p.marker, p.row) = {0xFA, dark_on_grey};
    }
  }
  void paint_skill_fixture() {
    con.screen_cells.fill({' ', 0x00});
    for (int r : {10, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23}) paint_panel(r, 3, 78);
    for (int r = 20; r <= 23; ++r) console::cell_at(6, r) = {0xFA, dark_on_grey};
  }
  void fill_personal(const std::string& prefix) {
    for (int f = 1; f <= 10; ++f) app.personal[static_cast<std::size_t>(f)] = prefix + std::to_string(f);
  }
  // What the row shows from column x on for the given number of cells.
  std::string shown(int x, int y, std::size_t n) { return cells(x, x + static_cast<int>(n) - 1, y); }
};

// ---- Personal infoform ----

TEST_F(FormTest, PersonalEscFirstDrawsOnlyTheFirstMarker) {
  paint_personal_fixture();
  fill_personal("v");
  const auto before = con.screen_cells;
  script(hb, "\x1b");
  run_personal_form();
  EXPECT_EQ(console::cell_at(11, 10), (console::ScreenCell{0xAF, white_on_grey}));
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != con.screen_cells[i];
  EXPECT_EQ(changed, 1) << "only the marker of field 1";
  EXPECT_EQ(cursor(), (std::pair{11, 10}));
}

struct NavCase {
  const char* what;
  std::string keys;   // before the final Esc
  int current;        // the field with "»"
  std::string drawn;  // the fields whose value is drawn, as digits 1-9 and 0 for 10
};

TEST_F(FormTest, PersonalNavigationMarkersAndWhichValuesAreDrawn) {
  const NavCase cases[] = {
      {"Up on field 1 stays, draws field 1", up, 1, "1"},
      {"Down moves one field", down, 2, "2"},
      {"Down and Up", down + up, 1, "12"},
      {"Down nine times reaches field 10", times(9, down), 10, "234567890"},
      {"Down on field 10 stays", times(12, down), 10, "234567890"},
      {"ordinary H and P do not move", "HP", 1, "1"},
      {"a letter redraws the current field", "q", 1, "1"},
      {"Tab and a function key redraw too", down + "\t\x01\x3B", 2, "2"},
  };
  for (const NavCase& c : cases) {
    SetUp();
    paint_personal_fixture();
    fill_personal("v");
    script(hb, c.keys + "\x1b");
    run_personal_form();
    for (int f = 1; f <= 10; ++f) {
      const Place& p = personal_places[f];
      const console::ScreenCell want_marker =
          f == c.current ? console::ScreenCell{0xAF, white_on_grey} : console::ScreenCell{0xFA, dark_on_grey};
      EXPECT_EQ(console::cell_at(p.marker, p.row), want_marker) << c.what << ", field " << f;
      const bool drawn = c.drawn.find(static_cast<char>('0' + f % 10)) != std::string::npos;
      const std::string value = "v" + std::to_string(f);
      EXPECT_EQ(shown(p.marker + 2, p.row, value.size()), drawn ? value : std::string(value.size(), ' '))
          << c.what << ", field " << f;
      if (drawn) {
        EXPECT_EQ(attr(p.marker + 2, p.row), dark_on_grey) << c.what << ", field " << f;
      }
    }
    EXPECT_EQ(cursor(), (std::pair{personal_places[c.current].marker, personal_places[c.current].row}))
        << c.what;
    for (int f = 1; f <= 10; ++f) {
      EXPECT_EQ(app.personal[static_cast<std::size_t>(f)], "v" + std::to_string(f)) << c.what << ": no edit";
    }
  }
}

TEST_F(FormTest, PersonalEveryFieldTypedToItsLimitEndsAtThePanelEdge) {
  paint_personal_fixture();
  std::string keys;
  for (int f = 1; f <= 10; ++f) keys += "\r" + std::string(80, static_cast<char>('a' + f)) + "\r" + down;
  script(hb, keys + "\x1b");
  run_personal_form();
  for (int f = 1; f <= 10; ++f) {
    const Place& p = personal_places[f];
    const int end = p.row <= 14 ? 36 : 75;
    EXPECT_EQ(app.personal[static_cast<std::size_t>(f)],
              std::string(static_cast<std::size_t>(p.max_length), static_cast<char>('a' + f)))
        << f;
    EXPECT_EQ(p.marker + 2 + p.max_length - 1, end) << f;
    EXPECT_EQ(console::cell_at(end, p.row),
              (console::ScreenCell{static_cast<std::uint8_t>('a' + f), dark_on_grey}))
        << f;
    EXPECT_EQ(console::cell_at(end + 1, p.row), (console::ScreenCell{' ', grey_panel})) << f;
    EXPECT_EQ(console::cell_at(p.marker + 1, p.row), (console::ScreenCell{' ', grey_panel})) << f;
  }
}

TEST_F(FormTest, PersonalEditStartsFromTheStoredValueInWhite) {
  paint_personal_fixture();
  app.personal[1] = "abcdef";
  std::vector<std::uint8_t> attrs_while_editing;
  hb.on_idle_poll = [&](console::HeadlessBackend& b) {
    if (!attrs_while_editing.empty() || !console::cursor_visible(con.cursor_shape)) return;
    for (int x = 13; x <= 18; ++x) attrs_while_editing.push_back(attr(x, 10));
    EXPECT_EQ(shown(13, 10, 6), "abcdef");
    EXPECT_TRUE(console::cursor_visible(con.cursor_shape));
    b.type("\b\b\b\r\x1b");
  };
  script(hb, "\r");
  run_personal_form();
  EXPECT_EQ(attrs_while_editing, std::vector<std::uint8_t>(6, white_on_grey));
  EXPECT_EQ(app.personal[1], "abc");
  EXPECT_EQ(shown(13, 10, 7), "abc    ") << "the shorter text leaves no trace";
  EXPECT_FALSE(console::cursor_visible(con.cursor_shape));
}

TEST_F(FormTest, PersonalReopenedFormShowsBlanksUntilVisited) {
  paint_personal_fixture();
  script(hb, "\rAce\r" + down + "\rBo\r\x1b");
  run_personal_form();
  EXPECT_EQ(app.personal[1], "Ace");
  EXPECT_EQ(app.personal[2], "Bo");

  paint_personal_fixture();
  restart_key_wait();
  script(hb, down + "\x1b");
  run_personal_form();
  EXPECT_EQ(shown(13, 10, 3), "   ") << "field 1 not visited";
  EXPECT_EQ(shown(17, 11, 2), "Bo");
  EXPECT_EQ(app.personal[1], "Ace") << "reopening clears nothing";
}

TEST_F(FormTest, PersonalValuesAreWrittenRaw) {
  paint_personal_fixture();
  app.personal[1] = "Θ4·"_cp437;  // escape byte and field dot: shown as glyphs
  script(hb, "q\x1b");
  run_personal_form();
  EXPECT_EQ(shown(13, 10, 3), "Θ4·");
}

// ---- Skill infoform ----

struct QuestionRow {
  ApplicantRole role;
  int item;
  const char* text;  // as the form shows it, dot excluded
  int marker;
  int max_length;
};

constexpr QuestionRow question_table[] = {
    {ApplicantRole::ansi_artist, 2, "How long have you been making ANSI's?", 43, 31},
    {ApplicantRole::ansi_artist, 3, "Average time spent on an ANSI?", 36, 38},
    {ApplicantRole::ansi_artist, 4, "Average time spent on ANSI art per month?", 47, 27},
    {ApplicantRole::ansi_artist, 5, "Do you do ANSI animation also?", 36, 38},
    {ApplicantRole::ansi_artist, 6, "Program(s) used to edit your ANSI's?", 42, 32},
    {ApplicantRole::coder, 2, "How long have you been coding?", 36, 38},
    {ApplicantRole::coder, 3, "Average time spent coding each program?", 45, 29},
    {ApplicantRole::coder, 4, "Average time spent coding per month?", 42, 32},
    {ApplicantRole::coder, 5, "What type of programs do you usually write?", 49, 25},
    {ApplicantRole::coder, 6, "What languages do you code in?", 36, 38},
    {ApplicantRole::mod_composer, 2, "How long have you been making MOD's?", 42, 32},
    {ApplicantRole::mod_composer, 3, "Average time spent on a MOD?", 34, 40},
    {ApplicantRole::mod_composer, 4, "Average time spent on MOD composing per month?", 52, 22},
    {ApplicantRole::mod_composer, 5, "What type of music do you usually compose?", 48, 26},
    {ApplicantRole::mod_composer, 6, "Program(s) used to edit your MOD's?", 41, 33},
    {ApplicantRole::vga_artist, 2, "How long have you been making VGA Artwork?", 48, 26},
    {ApplicantRole::vga_artist, 3, "Average time spent on each VGA?", 37, 37},
    {ApplicantRole::vga_artist, 4, "Average time spent on VGA's per month?", 44, 30},
    {ApplicantRole::vga_artist, 5, "What is your graphics card type and resolution?", 53, 21},
    {ApplicantRole::vga_artist, 6, "Program(s) used to edit your VGA's?", 41, 33},
};

constexpr ApplicantRole all_roles[] = {ApplicantRole::ansi_artist, ApplicantRole::coder,
                                       ApplicantRole::mod_composer, ApplicantRole::vga_artist};

std::vector<QuestionRow> questions_of(ApplicantRole role) {
  std::vector<QuestionRow> rows{{role, 1, "Other current affiliations", 32, 42}};
  for (const QuestionRow& q : question_table) {
    if (q.role == role) rows.push_back(q);
  }
  return rows;
}

TEST_F(FormTest, SkillQuestionsOfEveryRoleWithTheirColoursAndMarkers) {
  for (ApplicantRole role : all_roles) {
    SetUp();
    paint_skill_fixture();
    app.role = role;
    script(hb, "\x1b");
    run_skill_form();
    for (const QuestionRow& q : questions_of(role)) {
      const std::string label = "role " + std::to_string(int(role)) + " item " + std::to_string(q.item);
      const int y = 9 + q.item;
      const std::string text = q.text;
      EXPECT_EQ(shown(6, y, text.size() + 1), text + (q.item == 1 ? "»" : "·")) << label;
      EXPECT_EQ(6 + static_cast<int>(text.size()), q.marker) << label << ": the dot is the marker";
      EXPECT_EQ(attr(6, y), 0x71) << label;
      EXPECT_EQ(attr(7, y), 0x79) << label;
      EXPECT_EQ(attr(8, y), white_on_grey) << label;
      EXPECT_EQ(attr(q.marker - 1, y), white_on_grey) << label;
      const std::uint8_t marker_attr = attr(q.marker, y);
      EXPECT_EQ(marker_attr, q.item == 1 ? white_on_grey : dark_on_grey) << label;
      EXPECT_EQ(console::cell_at(q.marker, y).ch, q.item == 1 ? 0xAF : 0xFA) << label;
      const SkillItem& item = app.skill_items[static_cast<std::size_t>(q.item)];
      EXPECT_EQ(item.marker_column, q.marker) << label;
      EXPECT_EQ(item.max_length, q.max_length) << label;
      EXPECT_EQ(q.marker + 2 + q.max_length - 1, 75) << label;
    }
    EXPECT_EQ(row(19).substr(5), "Write any references, why you want to join, & other relevant info. below·");
    EXPECT_EQ(attr(6, 19), 0x71);
    EXPECT_EQ(attr(78, 19), dark_on_grey) << "the heading's dot falls on column 78";
    for (int i = 7; i <= 10; ++i) {
      EXPECT_EQ(app.skill_items[static_cast<std::size_t>(i)].question, "");
      EXPECT_EQ(app.skill_items[static_cast<std::size_t>(i)].marker_column, 6);
      EXPECT_EQ(app.skill_items[static_cast<std::size_t>(i)].max_length, 68);
    }
  }
}

TEST_F(FormTest, SkillNavigationSkipsTheHeadingRowAndStopsAtTheEnds) {
  const struct {
    const char* what;
    std::string keys;
    int row, marker;
  } cases[] = {
      {"Up on item 1 stays", up, 10, 32},
      {"Down five times: item 6", times(5, down), 15, 36},
      {"Down from item 6 goes to row 20", times(6, down), 20, 6},
      {"Down on item 10 stays", times(11, down), 23, 6},
      {"Down then Up from item 7 back to item 6", times(6, down) + up, 15, 36},
  };
  for (const auto& c : cases) {
    SetUp();
    paint_skill_fixture();
    app.role = ApplicantRole::coder;
    script(hb, c.keys + "\x1b");
    run_skill_form();
    EXPECT_EQ(console::cell_at(c.marker, c.row), (console::ScreenCell{0xAF, white_on_grey})) << c.what;
    EXPECT_EQ(cursor(), (std::pair{c.marker, c.row})) << c.what;
    int markers = 0;
    for (const auto& cell : con.screen_cells) markers += cell.ch == 0xAF;
    EXPECT_EQ(markers, 1) << c.what;
    EXPECT_EQ(console::cell_at(6, 19).ch, 'W') << c.what << ": the heading is never an item";
  }
}

TEST_F(FormTest, SkillEveryAnswerOfEveryRoleEndsAtColumn75) {
  for (ApplicantRole role : all_roles) {
    SetUp();
    paint_skill_fixture();
    app.role = role;
    std::string keys;
    for (int i = 1; i <= 10; ++i) keys += "\r" + std::string(90, static_cast<char>('A' + i)) + "\r" + down;
    script(hb, keys + "\x1b");
    run_skill_form();
    for (int i = 1; i <= 10; ++i) {
      const std::string label = "role " + std::to_string(int(role)) + " item " + std::to_string(i);
      const SkillItem& item = app.skill_items[static_cast<std::size_t>(i)];
      const std::string& value = i <= 6 ? app.skill_answers[static_cast<std::size_t>(i)]
                                        : app.free_text[static_cast<std::size_t>(i - 6)];
      EXPECT_EQ(value, std::string(item.max_length, static_cast<char>('A' + i))) << label;
      const int y = i <= 6 ? 9 + i : 13 + i;
      EXPECT_EQ(console::cell_at(item.marker_column + 2, y).ch, 'A' + i) << label;
      EXPECT_EQ(console::cell_at(75, y),
                (console::ScreenCell{static_cast<std::uint8_t>('A' + i), dark_on_grey}))
          << label;
      EXPECT_EQ(console::cell_at(76, y), (console::ScreenCell{' ', grey_panel})) << label;
    }
  }
}

TEST_F(FormTest, SkillVgaItemFiveTakesTwentyOneFromColumn55) {
  paint_skill_fixture();
  app.role = ApplicantRole::vga_artist;
  script(hb, times(4, down) + "\rVGA 640x480 256 colours and more\r\x1b");
  run_skill_form();
  EXPECT_EQ(app.skill_answers[5], "VGA 640x480 256 colou");
  EXPECT_EQ(shown(55, 14, 21), "VGA 640x480 256 colou");
  EXPECT_EQ(cells(53, 54, 14), "» ");
}

TEST_F(FormTest, SkillReopenedFormRedrawsQuestionsButNotAnswers) {
  paint_skill_fixture();
  app.role = ApplicantRole::ansi_artist;
  EXPECT_EQ(app.skill_items[1].question, "") << "no questions before the first visit";
  script(hb, "\rQZN\r" + times(6, down) + "\rgreets\r\x1b");
  run_skill_form();
  EXPECT_EQ(app.skill_answers[1], "QZN");
  EXPECT_EQ(app.free_text[1], "greets");

  paint_skill_fixture();
  restart_key_wait();
  script(hb, "\x1b");
  run_skill_form();
  EXPECT_EQ(row(10).substr(5), "Other current affiliations»");
  EXPECT_EQ(row(20), "     ·");
  EXPECT_EQ(app.skill_answers[1], "QZN");
}

}  // namespace
