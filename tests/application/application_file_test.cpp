#include "joinform/application/application_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/program.h"
#include "joinform/application/skill_items.h"
#include "joinform/help.h"
#include "support.h"
#include "support/private_tmpfs.h"
#include "support/scratch_dir.h"

using namespace joinform;
using namespace cp437::literals;
using qz_test::JoinformTest;
namespace fs = std::filesystem;

namespace {

constexpr ApplicantRole all_roles[] = {ApplicantRole::ansi_artist, ApplicantRole::coder,
                                       ApplicantRole::mod_composer, ApplicantRole::vga_artist};

const char* role_tag(ApplicantRole role) {
  switch (role) {
    case ApplicantRole::ansi_artist: return "ansi";
    case ApplicantRole::coder: return "coder";
    case ApplicantRole::mod_composer: return "mod";
    case ApplicantRole::vga_artist: return "vga";
    default: return "none";
  }
}

// A whole application, every field filled, the skill form opened once.
ApplicationRecord filled_record(ApplicantRole role) {
  JoinformState saved = joinform_state;
  joinform_state.application = ApplicationRecord{};
  joinform_state.application.role = role;
  load_skill_items(role);
  ApplicationRecord r = joinform_state.application;
  joinform_state = saved;
  const char* personal[] = {"",
                            "Nightshade",
                            "Jonas Albrecht",
                            "03/14/1976",
                            "(503) 555-0142",
                            "(503) 555-0177, 14.4k",
                            "1142 Larchmont Avenue, Apt. 3B",
                            "Portland, OR",
                            "Yes, two nodes, 14.4k",
                            "The Tin Lantern (503) 555-0177",
                            "Five years, since the summer of 1989"};
  for (int f = 1; f <= 10; ++f) r.personal[static_cast<std::size_t>(f)] = personal[f];
  const std::vector<std::string> answers[] = {
      {"Dark Matter, ACiD trial", "Three years", "About six hours", "Twenty hours", "Now and then",
       "TheDraw and ACiDDraw"},
      {"none", "Since 1988", "Two weeks for a small one", "Forty hours", "Intros and BBS doors",
       "Pascal, C and assembler"},
      {"Kosmic, iCE music", "Four years", "A weekend", "Thirty hours", "Techno and chip tunes",
       "FastTracker and ScreamTracker"},
      {"none yet", "Two years", "Ten hours", "Fifty hours", "Tseng ET4000, 800x600", "Deluxe Paint IIe"},
  };
  for (int i = 1; i <= 6; ++i) {
    r.skill_answers[static_cast<std::size_t>(i)] =
        answers[static_cast<int>(role) - 1][static_cast<std::size_t>(i - 1)];
  }
  r.free_text[1] = "References: Sable knows my work from the Umber Signal packs.";
  r.free_text[2] = "I want to join because Quorvane releases the best packs around.";
  r.free_text[3] = "I can draw two ANSIs a month and help with the news files.";
  r.free_text[4] = "Greets to all of Quorvane!";
  return r;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string golden(const std::string& name, const std::string& actual) {
  const fs::path p = fs::path(APPLICATION_GOLDEN_DIR) / name;
  if (std::getenv("QZ_UPDATE_GOLDEN")) std::ofstream(p, std::ios::binary) << actual;
  return read_bytes(p);
}

std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
    lines.push_back(text.substr(start, pos - start));
  }
  EXPECT_EQ(start, text.size()) << "the text ends with CR LF";
  return lines;
}

using ScopedDir = test_support::ScratchDir;

// ---- Names and question texts ----

TEST(ApplicationFileName, AbbreviationAndRoleSuffix) {
  const struct {
    std::string abbreviation;
    ApplicantRole role;
    std::string name, shown;
  } cases[] = {
      {"", ApplicantRole::ansi_artist, "-ANSI.APP", "-ANSI.APP"},
      {"", ApplicantRole::coder, "-CODER.APP", "-CODER.APP"},
      {"", ApplicantRole::mod_composer, "-MOD.APP", "-MOD.APP"},
      {"", ApplicantRole::vga_artist, "-VGA.APP", "-VGA.APP"},
      {"q", ApplicantRole::vga_artist, "q-VGA.APP", "Q-VGA.APP"},
      {"qz", ApplicantRole::coder, "qz-CODER.APP", "QZ-CODER.APP"},
      {"Rv", ApplicantRole::ansi_artist, "Rv-ANSI.APP", "RV-ANSI.APP"},
      {"4a", ApplicantRole::mod_composer, "4a-MOD.APP", "4A-MOD.APP"},
      {"\x82z", ApplicantRole::mod_composer, "\x82z-MOD.APP", "\x82Z-MOD.APP"},  // é stays é
  };
  for (const auto& c : cases) {
    const std::string name = application_file_name(c.abbreviation, c.role);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(upper_case_first_two(name), c.shown);
  }
  EXPECT_EQ(application_file_name("qz", ApplicantRole::coder).find('.'), 8u)
      << "eight characters before the dot";
}

TEST(ApplicationFileName, RefusedCharacters) {
  for (char c : std::string("/\\:*?\"<>|\x7f\x1b\t")) {
    EXPECT_FALSE(abbreviation_allowed(std::string("a") + c)) << int(c);
    EXPECT_FALSE(abbreviation_allowed(std::string(1, c))) << int(c);
  }
  for (std::string ok : {"", "QZ", "q", "..", "-.", "\xE9\xFA", "\xFF ", "a b"}) {
    EXPECT_TRUE(abbreviation_allowed(ok)) << ok;
  }
}

TEST(StripMarkupPadded, CodesAndDotsDroppedExactlyFortyFour) {
  const struct {
    std::string_view text;
    std::string_view want;  // without the padding
  } cases[] = {
      {"", ""},
      {"Plain", "Plain"},
      {"ΘhΘ1OΘ9tΘFher current affiliationsΘ8·"_cp437, "Other current affiliations"},
      {"ΘhΘ1AΘ9vΘFerage time spent on MOD composing per month?Θ8·"_cp437,
       "Average time spent on MOD composing per mont"},
      {"ΘhΘ1WΘ9hΘFat is your graphics card type and resolution?Θ8·"_cp437,
       "What is your graphics card type and resoluti"},
      {"a·b··c"_cp437, "abc"},
      {"ΘΘxy"_cp437, "xy"},  // the second escape byte is the first one's code
      {"ends in an escapeΘ"_cp437, "ends in an escape"},
      {"12345678901234567890123456789012345678901234567890", "12345678901234567890123456789012345678901234"},
  };
  for (const auto& c : cases) {
    const std::string got = strip_markup_padded(c.text);
    EXPECT_EQ(got.size(), 44u) << c.want;
    EXPECT_EQ(got, std::string(c.want) + std::string(44 - c.want.size(), ' '));
  }
}

// ---- The file's text ----

// The limits the forms enforce, so that every golden file can be typed.
constexpr std::size_t personal_limits[11] = {0, 24, 20, 16, 24, 21, 61, 58, 51, 39, 38};

TEST(ApplicationFileText, GoldenFilePerRoleEveryFieldFilled) {
  for (ApplicantRole role : all_roles) {
    const ApplicationRecord r = filled_record(role);
    for (std::size_t f = 1; f <= 10; ++f) EXPECT_LE(r.personal[f].size(), personal_limits[f]) << f;
    for (std::size_t i = 1; i <= 6; ++i)
      EXPECT_LE(r.skill_answers[i].size(), r.skill_items[i].max_length) << i;
    for (std::size_t t = 1; t <= 4; ++t) EXPECT_LE(r.free_text[t].size(), 68u) << t;
    const std::string text = application_file_text(r);
    EXPECT_EQ(text, golden(std::string(role_tag(role)) + "-filled.app", text)) << role_tag(role);
  }
}

TEST(ApplicationFileText, NothingFilledAndSkillFormNeverOpened) {
  ApplicationRecord r;
  r.role = ApplicantRole::ansi_artist;
  const std::string text = application_file_text(r);
  EXPECT_EQ(text, golden("empty.app", text));
  const auto lines = split_crlf(text);
  ASSERT_EQ(lines.size(), 47u);
  for (int n = 8; n <= 17; ++n) {
    EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)].size(), 37u) << n;
    EXPECT_TRUE(lines[static_cast<std::size_t>(n - 1)].ends_with(" - ")) << n;
  }
  for (int n = 19; n <= 24; ++n)
    EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], std::string(47, ' ') + " - ") << n;
  for (int n = 26; n <= 29; ++n) EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], "   - ") << n;
}

TEST(ApplicationFileText, LayoutOfEveryLine) {
  for (ApplicantRole role : all_roles) {
    const ApplicationRecord r = filled_record(role);
    const std::string text = application_file_text(r);
    EXPECT_EQ(text.find('\x1A'), std::string::npos) << "no end-of-file byte";
    const auto lines = split_crlf(text);
    ASSERT_EQ(lines.size(), 47u);
    for (const std::string& l : lines) {
      EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
      EXPECT_LE(l.size(), 80u) << l;
    }
    const std::string sep =
        " -────────────────---────────────────---────────────────---────────────────--"_cp437.data();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " Quorvane, membership application");
    for (int n : {3, 4, 5}) EXPECT_TRUE(lines[static_cast<std::size_t>(n - 1)].starts_with("   ")) << n;
    EXPECT_NE(lines[2].find("1.1"), std::string::npos) << "the credit names the version";
    EXPECT_EQ(lines[5], "");
    for (int n : {7, 18, 30}) EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], sep) << n;
    EXPECT_EQ(sep.size(), 77u);
    const char* labels[] = {"Alias",
                            "Real Name",
                            "Age",
                            "Phone",
                            "Data/BBS",
                            "Address",
                            "City, State",
                            "Do you run a BBS?",
                            "If so, List the Name and Number",
                            "How long have you been BBSing?"};
    for (int f = 1; f <= 10; ++f) {
      const std::string& l = lines[static_cast<std::size_t>(6 + f)];
      std::string label = std::string("   ") + labels[f - 1];
      label.resize(34, ' ');
      EXPECT_EQ(l, label + " - " + r.personal[static_cast<std::size_t>(f)]) << f;
    }
    for (int q = 1; q <= 6; ++q) {
      const std::string& l = lines[static_cast<std::size_t>(17 + q)];
      EXPECT_EQ(l.substr(0, 3), "   ");
      EXPECT_EQ(l.substr(3, 44), strip_markup_padded(r.skill_items[static_cast<std::size_t>(q)].question));
      EXPECT_EQ(l.substr(47), " - " + r.skill_answers[static_cast<std::size_t>(q)])
          << "answers start at column 51";
    }
    EXPECT_EQ(lines[24], "   Write any references, why you want to join, & other relevant info. below");
    for (int t = 1; t <= 4; ++t)
      EXPECT_EQ(lines[static_cast<std::size_t>(24 + t)], "   - " + r.free_text[static_cast<std::size_t>(t)]);
    EXPECT_EQ(lines[30], "");
    EXPECT_TRUE(lines[31].starts_with("   ") && lines[31][3] != ' ') << "the note starts at column 4";
    for (int n = 33; n <= 38; ++n) {
      const std::string& l = lines[static_cast<std::size_t>(n - 1)];
      EXPECT_TRUE(l.starts_with(std::string(22, ' ')) && l[22] != ' ') << n;
    }
    EXPECT_EQ(lines[34], "                      You may upload it to the transfer section also.");
    EXPECT_EQ(lines[36], "                      have to get it to one of the members listed above at one");
    EXPECT_EQ(lines[37], "                      our other distribution sites.  Here are the BBS Numbers:");
    EXPECT_EQ(lines[38], "");
    for (int n = 40; n <= 45; ++n) {
      const std::string& l = lines[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(l.substr(0, 5), "     ") << n;
      EXPECT_NE(l[5], ' ') << n;
      EXPECT_EQ(static_cast<unsigned char>(l[27]), 0xB3) << n << ": bar after the 22-character name";
      EXPECT_EQ(l.substr(28, 2), "  ") << n;
      const std::string phone = l.substr(30, 14);
      EXPECT_TRUE(phone[0] == '(' && phone[4] == ')' && phone[5] == ' ' && phone[9] == '-') << phone;
      EXPECT_EQ(l.substr(44, 2), "  ") << n;
      EXPECT_EQ(static_cast<unsigned char>(l[46]), 0xB3) << n;
      EXPECT_EQ(l.substr(47), n == 40 ? "  Headquarters" : "  Distribution Site") << n;
    }
    EXPECT_EQ(lines[45], "");
    EXPECT_EQ(lines[46], std::string(33, ' ') + std::string("-──-- EOF -──--"_cp437));
  }
}

// The note asks for a message to one of the five senior staff the help text
// lists, at the headquarters board that heads the BBS table.
TEST(ApplicationFileText, TheNoteNamesTheSeniorStaffAndTheHeadquarters) {
  std::vector<std::string> staff;
  bool in_staff = false;
  for (std::string_view l : help_lines) {
    if (l.find("[SENIOR STAFF]") != std::string_view::npos) {
      in_staff = true;
    } else if (in_staff && l.empty()) {
      break;
    } else if (in_staff) {
      std::string name(l.substr(1, 15));
      name.erase(name.find_last_not_of(' ') + 1);
      staff.push_back(name);
    }
  }
  ASSERT_EQ(staff.size(), 5u);
  const auto lines = split_crlf(application_file_text(filled_record(ApplicantRole::coder)));
  const std::string note = lines[31] + " " + lines[32].substr(22);
  for (const std::string& name : staff)
    EXPECT_NE(note.find(name), std::string::npos) << name << " in: " << note;
  const std::string hq = lines[39].substr(5, 22).substr(0, lines[39].substr(5, 22).find_last_not_of(' ') + 1);
  EXPECT_NE(lines[33].find(hq), std::string::npos) << "line 34 names " << hq;
  EXPECT_NE(lines[35].find(hq), std::string::npos) << "line 36 names " << hq;
}

TEST(ApplicationFileText, QuestionCutsAndRawTexts) {
  ApplicationRecord mod = filled_record(ApplicantRole::mod_composer);
  EXPECT_EQ(split_crlf(application_file_text(mod))[21],
            "   Average time spent on MOD composing per mont - Thirty hours");
  ApplicationRecord vga = filled_record(ApplicantRole::vga_artist);
  vga.personal[1] = "ΘF·AceΘ"_cp437;
  vga.skill_answers[1] = "··"_cp437;
  vga.free_text[4] = "Θ4red?"_cp437;
  const auto lines = split_crlf(application_file_text(vga));
  EXPECT_EQ(lines[22], "   What is your graphics card type and resoluti - Tseng ET4000, 800x600");
  EXPECT_EQ(lines[7], std::string("   Alias                           - ΘF·AceΘ"_cp437));
  EXPECT_EQ(lines[18].substr(47), std::string(" - ··"_cp437));
  EXPECT_EQ(lines[28], std::string("   - Θ4red?"_cp437));
}

// ---- The whole stage on the screen and on disk ----

class WriteApplication : public JoinformTest {
 protected:
  void SetUp() override { JoinformTest::SetUp(); }
  void type_keys(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '\x01' && i + 1 < keys.size()) {
        hb.press_extended(static_cast<std::uint8_t>(keys[++i]));
      } else {
        hb.type(std::string(1, keys[i]));
      }
    }
  }
  void expect_closing_screen(const std::string& shown_utf8) {
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), " ■ SAVING  . . . DONE!");
    EXPECT_EQ(attr(2, 2), 0x87) << "blinking light grey square";
    EXPECT_EQ(attr(4, 2), 0x0F);
    EXPECT_EQ(attr(12, 2), 0x08) << "dark grey dots";
    EXPECT_EQ(attr(18, 2), 0x0F);
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), "   Thank you for using KTF 1.1");
    EXPECT_EQ(row(5), "");
    for (int y : {6, 7, 8, 10, 11}) EXPECT_TRUE(row(y).starts_with("   ") && row(y).size() > 10) << y;
    for (int y : {9, 12, 16}) EXPECT_EQ(row(y), "") << y;
    EXPECT_EQ(row(13), "   Please, read the instructions at the end of the file " + shown_utf8 + ", and");
    EXPECT_EQ(attr(4, 13), 0x07);
    EXPECT_EQ(attr(57, 13), 0x0C) << "the file name in light red";
    EXPECT_EQ(attr(57 + static_cast<int>(cp437::from_utf8(shown_utf8)->size()), 13), 0x0C) << "and its comma";
    EXPECT_EQ(row(14), "   do what it says!  Check the file to make sure you have completed the whole");
    EXPECT_EQ(row(15), "   thing before submitting it for evaluation ... good luck! :)");
    EXPECT_EQ(attr(4, 15), 0x07);
    EXPECT_TRUE(row(17).starts_with(std::string(39, ' ')) && row(17)[39] != ' ') << row(17);
    EXPECT_EQ(row(18), "");
    EXPECT_EQ(cursor(), (std::pair{1, 19}));
    EXPECT_TRUE(console::cursor_visible(con.cursor_shape));
  }
};

TEST_F(WriteApplication, PromptThenFileThenClosingScreen) {
  ScopedDir dir;
  app = filled_record(ApplicantRole::coder);
  bool prompt_checked = false;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (prompt_checked) return;
    prompt_checked = true;
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), " Please select a two-character abbreviation for your application");
    EXPECT_EQ(row(3), " file.  This is commonly your alias' initials, but it doesn't have");
    EXPECT_TRUE(row(4).starts_with(" to be.  Examples: ") && row(4).ends_with(" ... Etc., etc.")) << row(4);
    EXPECT_EQ(row(4).size(), std::string(" to be.  Examples: AA, BB, CC, DD ... Etc., etc.").size());
    for (int y = 2; y <= 4; ++y) EXPECT_EQ(attr(2, y), 0x09) << y;
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), " What abbreviation do you choose?");
    EXPECT_EQ(attr(2, 6), 0x0F);
    EXPECT_EQ(cursor(), (std::pair{35, 6}));
    EXPECT_EQ(con.text_attr, 0x04);
    EXPECT_TRUE(console::cursor_visible(con.cursor_shape));
    b.type("rv\r");
  };
  write_application();
  EXPECT_TRUE(prompt_checked);
  EXPECT_EQ(app.abbreviation, "rv");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"RV-CODER.APP"}));
  EXPECT_EQ(read_bytes(dir.path() / "RV-CODER.APP"),
            read_bytes(fs::path(APPLICATION_GOLDEN_DIR) / "coder-filled.app"));
  expect_closing_screen("RV-CODER.APP");
}

TEST_F(WriteApplication, TheClosingScreenIsLeftBehindWhenTheProgramEnds) {
  ScopedDir dir;
  app = filled_record(ApplicantRole::ansi_artist);
  type_keys("zz\r");
  ::testing::internal::CaptureStdout();
  const int code = console::run_program([] {
    write_application();
    return 0;
  });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  std::string want;
  for (int y = 1; y <= 17; ++y) want += row(y) + "\n";
  EXPECT_EQ(printed, want);
  EXPECT_NE(printed.find("the end of the file ZZ-ANSI.APP, and\n"), std::string::npos);
}

TEST_F(WriteApplication, NamesFromTheKeysTyped) {
  const struct {
    ApplicantRole role;
    std::string keys;
    std::string file;  // UTF-8, as the host names it and the closing screen shows it
    std::string abbreviation;
  } cases[] = {
      {ApplicantRole::ansi_artist, "\r", "-ANSI.APP", ""},
      {ApplicantRole::vga_artist, "q\r", "Q-VGA.APP", "q"},
      {ApplicantRole::mod_composer, "abc\r", "AB-MOD.APP", "ab"},
      {ApplicantRole::coder, "\b\bx\b\byz\r", "YZ-CODER.APP", "yz"},
      {ApplicantRole::coder, "\x1b\t\x01\x48z\r", "HZ-CODER.APP", "Hz"},
      {ApplicantRole::ansi_artist, "\x82\x31\r", "é1-ANSI.APP", "\x82\x31"},
      {ApplicantRole::mod_composer, "\xE9x\r", "ΘX-MOD.APP", "\xE9x"},
  };
  for (const auto& c : cases) {
    SetUp();
    ScopedDir dir;
    app = filled_record(c.role);
    type_keys(c.keys);
    write_application();
    EXPECT_EQ(app.abbreviation, c.abbreviation) << c.file;
    EXPECT_EQ(dir.names(), (std::set<std::string>{c.file}));
    EXPECT_EQ(read_bytes(dir.path() / c.file), application_file_text(app)) << c.file;
    EXPECT_EQ(row(13), "   Please, read the instructions at the end of the file " + c.file + ", and");
  }
}

TEST_F(WriteApplication, AnExistingFileIsReplacedWhole) {
  ScopedDir dir;
  app = filled_record(ApplicantRole::vga_artist);
  std::ofstream(dir.path() / "QZ-VGA.APP", std::ios::binary) << std::string(20000, 'x');
  type_keys("qz\r");
  write_application();
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-VGA.APP"}));
  EXPECT_EQ(read_bytes(dir.path() / "QZ-VGA.APP"),
            read_bytes(fs::path(APPLICATION_GOLDEN_DIR) / "vga-filled.app"));
}

TEST_F(WriteApplication, RefusedCharactersAreAskedAgain) {
  for (char bad : std::string("/\\:*?\"<>|\x7f")) {
    SetUp();
    ScopedDir dir;
    app = filled_record(ApplicantRole::ansi_artist);
    const ApplicationRecord before = app;
    int asks = 0;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (++asks == 1) {
        b.type(std::string("a") + bad + "\r");
      } else if (asks == 2) {
        EXPECT_NE(row(8).find("cannot hold"), std::string::npos) << int(bad) << ": " << row(8);
        EXPECT_EQ(row(6), " What abbreviation do you choose?") << "the answer is cleared";
        EXPECT_EQ(cursor(), (std::pair{35, 6}));
        EXPECT_TRUE(dir.names().empty()) << "nothing written for a refused name";
        b.type("ok\r");
      }
    };
    write_application();
    EXPECT_EQ(asks, 2) << int(bad);
    EXPECT_EQ(app.abbreviation, "ok");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"OK-ANSI.APP"})) << int(bad);
    EXPECT_EQ(read_bytes(dir.path() / "OK-ANSI.APP"), application_file_text(before));
    expect_closing_screen("OK-ANSI.APP");
  }
}

// A failed save: the reason on the saving line, the name asked again, the
// retry writing everything that was typed.
void failed_then_saved(qz_test::JoinformTest& t, console::HeadlessBackend& hb, ApplicationRecord& app,
                       const fs::path& retry_dir, const std::function<void()>& mend,
                       const std::string& reason) {
  app = filled_record(ApplicantRole::mod_composer);
  const ApplicationRecord before = app;
  bool saw_failure = false;
  hb.type("qz\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (b.script.empty() && !saw_failure) {
      saw_failure = true;
      const std::string line = console::row_text(console::text_console, 2);
      EXPECT_TRUE(line.starts_with(" ■ SAVING  . . . FAILED: " + reason)) << line;
      EXPECT_EQ(line.find("DONE"), std::string::npos);
      EXPECT_NE(console::screen_text(console::text_console).find("What abbreviation do you choose?"),
                std::string::npos);
      mend();
      b.type("qz\r");
    }
  };
  write_application();
  EXPECT_TRUE(saw_failure);
  EXPECT_EQ(read_bytes(retry_dir / "QZ-MOD.APP"), application_file_text(before));
  EXPECT_EQ(read_bytes(retry_dir / "QZ-MOD.APP"),
            read_bytes(fs::path(APPLICATION_GOLDEN_DIR) / "mod-filled.app"));
  EXPECT_EQ(console::row_text(console::text_console, 2), " ■ SAVING  . . . DONE!");
  (void)t;
}

TEST_F(WriteApplication, AFailedCreateInADirectoryThatRefusesIsRetried) {
  // Root ignores mode bits; sysfs refuses new files whoever asks.
  ScopedDir dir;
  if (::chdir("/sys") != 0) GTEST_SKIP() << "no /sys";
  const int probe = ::open(".qz-probe", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (probe >= 0) {
    ::close(probe);
    ::unlink(".qz-probe");
    GTEST_SKIP() << "/sys takes new files here";
  }
  failed_then_saved(
      *this, hb, app, dir.path(), [&] { fs::current_path(dir.path()); }, "");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-MOD.APP"}));
}

using test_support::in_private_tmpfs;

TEST_F(WriteApplication, AFullDiskIsReportedAndTheRetrySavesEverything) {
  ScopedDir dir;
  const int code = in_private_tmpfs(dir.path(), [&] {
    fs::current_path(dir.path());
    {
      std::ofstream fill(dir.path() / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 16 && fill; ++i) fill << block;
    }
    failed_then_saved(
        *this, hb, app, dir.path(),
        [&] {
          EXPECT_EQ(dir.names(), (std::set<std::string>{"filler"})) << "no half-written file is left";
          fs::remove(dir.path() / "filler");
        },
        "No space left on device");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-MOD.APP"}));
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

TEST_F(WriteApplication, AReadOnlyFileSystemIsReportedAndTheRetrySavesEverything) {
  ScopedDir dir;
  const int code = in_private_tmpfs(dir.path(), [&] {
    std::ofstream(dir.path() / "QZ-MOD.APP", std::ios::binary) << "an older application";
    ASSERT_EQ(mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    fs::current_path(dir.path());
    failed_then_saved(
        *this, hb, app, dir.path(),
        [&] {
          EXPECT_EQ(read_bytes(dir.path() / "QZ-MOD.APP"), "an older application") << "the old file is kept";
          ASSERT_EQ(mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT, nullptr), 0);
        },
        "Read-only file system");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-MOD.APP"}));
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

}  // namespace
