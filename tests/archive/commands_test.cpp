// Commands 6 and 7 on the headless console: the prompts, the command lines
// they build, and what they leave behind, with a recording COMSPEC and with
// the built-in interpreter.
#include "archive_fixture.h"
#include "artview/display.h"
#include "console/cp437.h"
#include "dos/dos_names.h"
#include "support/dos_alias.h"
#include "support/old_zip_encoders.h"
#include "support/private_tmpfs.h"
#include "support/text_format_fixtures.h"

using namespace archive_test;
using artview::viewer;

namespace {

using console::text_console;

constexpr std::string_view member_prompt = "Name Of Ansi You Wish To View/Extract [?/List] [            ]";

class ZipCommand : public InScratchDir {
 protected:
  // Runs command 6: the first archive of the list is taken, then each
  // answer is typed at the member prompt in turn, and Enter at the
  // press-Enter prompt.
  void run_choose_zip(const std::vector<std::string>& answers) {
    hb.type("\r");  // the picker's first name
    for (const auto& a : answers) hb.type(a + "\r");
    hb.on_wait = [this](console::HeadlessBackend& b) {
      if (b.script.empty() && row(25).starts_with("Press [Enter] :")) {
        ++enter_prompts;
        b.type("\r");
      }
    };
    artview::choose_zip();
  }
  int enter_prompts = 0;
  std::string scratch() { return artview::archive_scratch_dir(); }
};

TEST_F(ZipCommand, CommandLinesForListingTwiceThenViewing) {
  use_recording_comspec();
  make_zip("GALLERY.ZIP", {{"CAT.ANS", "cat", false}});
  std::vector<int> prompt_rows;
  std::vector<int> prompt_columns;
  hb.type("\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    if (row(console::where_y()).starts_with(member_prompt)) {
      prompt_rows.push_back(console::where_y());
      prompt_columns.push_back(console::where_x());
      EXPECT_EQ(console::cell_at(1, console::where_y()).attr, 0x05);
      EXPECT_EQ(text_console.text_attr, 0x07);
      b.type(prompt_rows.size() < 3 ? "?\r" : "cat.ans\r");
    } else if (row(25).starts_with("Press [Enter] :")) {
      b.type("\r");
    }
  };
  artview::choose_zip();

  const std::string s = scratch();
  EXPECT_EQ(log_lines(comspec_log()), (std::vector<std::string>{
                                          "[/C][Pkunzip -v GALLERY.ZIP *.ANS]",
                                          "[/C][Pkunzip -v GALLERY.ZIP *.ANS]",
                                          "[/C][Pkunzip -o GALLERY.ZIP cat.ans " + s + "/ > Nul]",
                                          "[/C][Copy " + s + "/cat.ans Temp.Dat > Nul]",
                                          "[/C][Del " + s + "/cat.ans]",
                                      }));
  // Each prompt on the row below the answer before it, the cursor on the
  // first of the twelve blanks.
  EXPECT_EQ(prompt_rows, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(prompt_columns, (std::vector<int>{49, 49, 49}));
  EXPECT_EQ(viewer.zip_name, "GALLERY.ZIP");
  EXPECT_EQ(viewer.member_name, "");
  EXPECT_EQ(viewer.shell_command, "");
  EXPECT_EQ(viewer.chosen_file, "");
  EXPECT_EQ(read_file("Temp.Dat"), "");  // emptied; the recorder copies nothing
}

TEST_F(ZipCommand, TheArchivePickerAsksBelowItsTitle) {
  use_recording_comspec();
  make_zip("GALLERY.ZIP", {{"CAT.ANS", "cat", false}});
  bool seen = false;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (seen) return;
    seen = true;
    EXPECT_EQ(row(1), "Choose A Zip File :");
    EXPECT_EQ(console::cell_at(1, 1).attr, 0x05);
    EXPECT_NE(row(3).find("GALLERY"), std::string::npos) << screen();  // the list's first row
    b.press(console::Key{console::ascii::esc, 1});
  };
  artview::choose_zip();
  EXPECT_TRUE(seen);
  EXPECT_EQ(viewer.zip_name, "");
  EXPECT_FALSE(fs::exists(comspec_log()));
  EXPECT_EQ(screen(), console::screen_text(console::TextConsole{}));
}

TEST_F(ZipCommand, AnswersThatAreNoPlainNameStartNothing) {
  use_recording_comspec();
  make_zip("GALLERY.ZIP", {{"CAT.ANS", "cat", false}});
  for (const char* answer :
       {"",          "*.ANS",       "C?T.ANS", "CAT.*", "??",  "   ",         "\"*.ANS\"",
        "\"\"",      "\"A\"B\"",    "A>B",     "A<B",   "A|B", "..\\CAT.ANS", "../CAT.ANS",
        "C:CAT.ANS", "/etc/passwd", "A\"B",    ".",     "..",  "\tCAT.ANS"}) {
    viewer = artview::ViewerState{};
    hb.script.clear();
    enter_prompts = 0;
    run_choose_zip({answer});
    EXPECT_FALSE(fs::exists(comspec_log())) << answer;
    EXPECT_EQ(enter_prompts, 0) << answer;
    EXPECT_EQ(viewer.member_name, "") << answer;
  }
  EXPECT_EQ(artview::is_plain_member_name(std::string("A\x01.ANS")), false);
  EXPECT_EQ(artview::is_plain_member_name(std::string("A\x7f.ANS")), false);
  EXPECT_EQ(artview::is_plain_member_name("A&B;C$(D)`E`'F'.ANS"), true);
}

struct MemberAnswer {
  std::string typed;
  const std::string* bytes;
};

// Members with blanks, in lower case, with bytes that are no UTF-8, or in a
// folder: each by its name as typed, in double quotes, case-blind, or by
// the alias the listing shows, made by the rule for host files.
TEST_F(ZipCommand, MembersByAnyName) {
  const std::string night = "\x1b[1;34mNIGHT\x1b[0m", sunset = "sunset", odd = "odd bytes", deep = "deep";
  make_zip("PACK.ZIP", {{"Night Watch by kfx.ans", night, true},
                        {"sunset.ans", sunset, false},
                        {"bad\xff piece.ans", odd, false},
                        {"art/Deep Folder Piece.ans", deep, true}});
  const std::string night_alias = test_support::expected_alias("Night Watch by kfx.ans");
  // The stored byte 0xFF is CP437's blank without a break, U+00A0.
  const std::string odd_alias = artview::dos_names({"bad\xc2\xa0 piece.ans"})[0];
  const std::string deep_alias = test_support::expected_alias("Deep Folder Piece.ans");
  std::string lower_alias = night_alias;
  for (char& c : lower_alias) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const MemberAnswer cases[] = {
      {"Night Watch by kfx.ans", &night},
      {"\"Night Watch by kfx.ans\"", &night},
      {"night watch by KFX.ANS", &night},
      {night_alias, &night},
      {lower_alias, &night},
      {"SUNSET.ANS", &sunset},
      {odd_alias, &odd},
      {"\"" + odd_alias + "\"", &odd},
      {"Deep Folder Piece.ans", &deep},
      {deep_alias, &deep},
  };
  for (const auto& c : cases) {
    write_file("Temp.Dat", "");
    enter_prompts = 0;
    run_choose_zip({c.typed});
    EXPECT_EQ(read_file("Temp.Dat"), *c.bytes) << c.typed;
    EXPECT_EQ(enter_prompts, 1) << c.typed;
    EXPECT_EQ(names_in("."), (std::set<std::string>{"PACK.ZIP", "Temp.Dat"})) << c.typed;
    EXPECT_TRUE(names_in(scratch()).empty()) << c.typed;
  }
  // The listing shows the aliases to type, and each stored name below its own.
  hb.script.clear();
  std::string listed;
  hb.type("\r");
  hb.type("?\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    listed = screen();
    b.type("\r");
  };
  artview::choose_zip();
  std::vector<std::string> rows;  // without their trailing blanks
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  const auto has_row = [&](const std::function<bool(const std::string&)>& test) {
    return std::any_of(rows.begin(), rows.end(), test);
  };
  for (const auto& alias : {night_alias, odd_alias, deep_alias}) {
    EXPECT_TRUE(has_row([&](const std::string& r) { return r.ends_with("  " + cp437::to_utf8(alias)); }))
        << alias << "\n"
        << listed;
  }
  for (const char* stored : {"Night Watch by kfx.ans", "art/Deep Folder Piece.ans", "bad\u00a0 piece.ans"}) {
    EXPECT_TRUE(has_row([&](const std::string& r) { return r == std::string("         ") + stored; }))
        << stored << "\n"
        << listed;
  }
  EXPECT_TRUE(has_row([](const std::string& r) { return r.ends_with(" sunset.ans"); })) << listed;
}

// A piece with a SAUCE record of title, author and group after its EOF mark.
std::string with_sauce(std::string art, const std::string& title, const std::string& author,
                       const std::string& group) {
  std::string out = std::move(art) + "\x1a" + "SAUCE00";
  for (const auto& [text, width] : {std::pair{title, 35}, std::pair{author, 20}, std::pair{group, 20}}) {
    std::string field = text.substr(0, static_cast<std::size_t>(width));
    field.resize(static_cast<std::size_t>(width), ' ');
    out += field;
  }
  out += "19940412" + std::string(4, '\0') + "\x01\x01" + std::string("\x50\x00\x19\x00", 4) +
         std::string(6, '\0') + std::string(22, '\0');
  return out;
}

struct SauceRowCase {
  std::string member;
  std::string bytes;
  bool deflate;
  std::string second_row;  // below the member's row, "" for none
};

// The listing shows a piece's SAUCE on the row below it, with the name as
// stored where the row above shows an alias; a member too large to read
// quickly, or without a record, shows none.
TEST_F(ZipCommand, TheListingShowsEachPiecesSauce) {
  const std::string big = with_sauce(std::string(2u << 20, 'x'), "Too Big", "kfx", "Quorvane");
  const SauceRowCase cases[] = {
      {"NIGHT.ANS", with_sauce("night", "Night Watch", "kfx", "Quorvane"), false,
       "         Night Watch by kfx / Quorvane"},
      {"DEFLATED.ANS", with_sauce(std::string(5000, 'd'), "Packed", "", "Quorvane"), true,
       "         Packed / Quorvane"},
      {"Long Night Watch.ans", with_sauce("long", "Long One", "kfx", ""), true,
       "         Long Night Watch.ans  Long One by kfx"},
      {"PLAIN.ANS", "no record", false, ""},
      {"BIG.ANS", big, true, ""},
  };
  std::vector<Member> members;
  for (const auto& c : cases) members.push_back({c.member, c.bytes, c.deflate});
  make_zip("PACK.ZIP", members);
  std::string listed;
  hb.type("\r");
  hb.type("?\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    listed = screen();
    b.type("\r");
  };
  artview::choose_zip();
  std::vector<std::string> rows;  // without their trailing blanks
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  for (const auto& c : cases) {
    const std::string shown = artview::dos_names({c.member})[0];
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const std::string& r) { return r.ends_with("  " + shown); });
    ASSERT_NE(at, rows.end()) << shown << "\n" << listed;
    const std::string next = at + 1 == rows.end() ? "" : *(at + 1);
    if (c.second_row.empty()) {
      EXPECT_FALSE(next.starts_with("         ") && !next.starts_with("         -"))
          << c.member << ": " << next;
    } else {
      EXPECT_EQ(next, c.second_row) << c.member;
    }
  }
}

// The command lines keep their form; a name with blanks stands in double
// quotes in each of them.
TEST_F(ZipCommand, CommandLinesQuoteANameWithBlanks) {
  use_recording_comspec();
  make_zip("PACK.ZIP", {{"Night Watch.ans", "x", false}});
  run_choose_zip({"Night Watch.ans"});
  const std::string s = scratch();
  EXPECT_EQ(log_lines(comspec_log()), (std::vector<std::string>{
                                          "[/C][Pkunzip -o PACK.ZIP \"Night Watch.ans\" " + s + "/ > Nul]",
                                          "[/C][Copy \"" + s + "/Night Watch.ans\" Temp.Dat > Nul]",
                                          "[/C][Del \"" + s + "/Night Watch.ans\"]",
                                      }));
}

TEST_F(ZipCommand, NoArchiveInTheDirectory) {
  use_recording_comspec();
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    EXPECT_EQ(row(1), "No Zip Files Found In Current Dir");
    EXPECT_EQ(console::cell_at(1, 1).attr, 0x07);
    EXPECT_TRUE(row(25).starts_with("Press [Enter] :"));
    ++enter_prompts;
    b.type("\r");
  };
  artview::choose_zip();
  EXPECT_EQ(enter_prompts, 1);
  EXPECT_EQ(viewer.zip_name, "?");
  EXPECT_FALSE(fs::exists(comspec_log()));
}

class ZipCommandBuiltIn : public ZipCommand {
 protected:
  void SetUp() override {
    ZipCommand::SetUp();
    make_zip("GALLERY.ZIP", {{"CAT.ANS", cat, false},
                             {"DOG.ANS", dog, true},
                             {"ART/BIRD.ANS", "\x1b[1;33mBIRD\x1b[0m", true},
                             {"A&B;C$(D)`E`.ANS", "odd name", false}});
    write_file("Temp.Dat", "");
  }
  const std::string cat = "\x1b[2J\x1b[1;31mCAT\x1b[0m art \x1a after the end mark";
  const std::string dog = "\x1b[2J" + std::string(3000, 'D');
};

TEST_F(ZipCommandBuiltIn, ViewingAMemberFillsTempDatAndRemovesTheMember) {
  write_file("CAT.ANS", "the user's own file");  // same name as the member
  const auto before = names_in(".");
  const auto stamp = fs::last_write_time("CAT.ANS");
  std::string shown;
  hb.type("\r");
  hb.type("cat.ans\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty() || !row(25).starts_with("Press [Enter] :")) return;
    shown = row(1);
    EXPECT_EQ(console::cell_at(1, 1).attr, 0x0C);  // bright red, as the member says
    // While the member is shown, it sits in the scratch directory only.
    EXPECT_EQ(names_in(scratch()), std::set<std::string>{"CAT.ANS"});
    b.type("\r");
  };
  artview::choose_zip();
  EXPECT_EQ(shown, "CAT art");  // the end-of-file mark ends the display
  EXPECT_EQ(read_file("Temp.Dat"), cat);
  EXPECT_TRUE(names_in(scratch()).empty());
  EXPECT_EQ(names_in("."), before);
  EXPECT_EQ(read_file("CAT.ANS"), "the user's own file");
  EXPECT_EQ(fs::last_write_time("CAT.ANS"), stamp);
}

TEST_F(ZipCommandBuiltIn, ShownWithTheSteadyPace) {
  viewer.view_speed = 1;  // 4 ms a byte when steady
  run_choose_zip({"DOG.ANS"});
  EXPECT_EQ(read_file("Temp.Dat"), dog);
  EXPECT_EQ(hb.now_ms(), 4 * static_cast<std::int64_t>(dog.size()));
}

TEST_F(ZipCommandBuiltIn, FolderMemberAndOddNamesAreViewedByTheirPlainName) {
  for (const auto& [answer, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"bird.ans", "\x1b[1;33mBIRD\x1b[0m"}, {"A&B;C$(D)`E`.ANS", "odd name"}}) {
    write_file("Temp.Dat", "");
    run_choose_zip({answer});
    EXPECT_EQ(read_file("Temp.Dat"), bytes) << answer;
  }
  EXPECT_EQ(names_in("."), (std::set<std::string>{"GALLERY.ZIP", "Temp.Dat"}));
  EXPECT_TRUE(names_in(scratch()).empty());
}

TEST_F(ZipCommandBuiltIn, ListingLandsBelowThePromptWhichIsAskedAgainBelowIt) {
  std::vector<int> prompt_rows;
  hb.type("\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    if (row(console::where_y()).starts_with(member_prompt)) {
      prompt_rows.push_back(console::where_y());
      b.type(prompt_rows.size() < 2 ? "?\r" : "\r");
    }
  };
  artview::choose_zip();
  // Prompt, "Searching ZIP", blank, two heading rows, four members (the
  // one that needs an alias on two rows: the alias, then its name as
  // stored), two totals rows: the next prompt twelve rows further down.
  ASSERT_EQ(prompt_rows, (std::vector<int>{1, 13})) << screen();
  EXPECT_EQ(row(2), "Searching ZIP: GALLERY.ZIP");
  EXPECT_TRUE(row(6).ends_with(" CAT.ANS")) << screen();
  EXPECT_TRUE(row(8).ends_with(" ART/BIRD.ANS")) << screen();
  EXPECT_TRUE(row(9).ends_with(" " + test_support::expected_alias("A&B;C$(D)`E`.ANS"))) << screen();
  EXPECT_EQ(row(10), "         A&B;C$(D)`E`.ANS") << screen();
  EXPECT_TRUE(row(12).ends_with(" 4")) << screen();
  EXPECT_EQ(viewer.shell_command,
            "Pkunzip -v GALLERY.ZIP *.ANS");  // an empty answer ends with nothing emptied
  EXPECT_EQ(read_file("Temp.Dat"), "");
}

// What the screen holds at the press-Enter prompt of command 6, typed
// answer by answer.
class ZipCommandScreens : public ZipCommand {
 protected:
  std::array<console::ScreenCell, console::screen_size> view(const std::string& answer) {
    std::array<console::ScreenCell, console::screen_size> cells{};
    hb.type("\r");
    hb.type(answer + "\r");
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (!b.script.empty() || !row(25).starts_with("Press [Enter] :")) return;
      cells = text_console.screen_cells;
      at_prompt = screen();
      first_row = row(1);
      b.type("\r");
    };
    artview::choose_zip();
    return cells;
  }
  std::string at_prompt;
  std::string first_row;
};

// Each member of an archive packed the PKZIP 1 way shows exactly as the
// same bytes do from a plain file.
TEST_F(ZipCommandScreens, ShrunkReducedAndImplodedMembersShowAsThePlainFileDoes) {
  std::vector<old_zip::RawMember> members;
  std::vector<std::pair<std::string, std::string>> shown;
  // Shrink, the four Reduce factors, Implode with the 4 KB window and two
  // trees and with the 8 KB window and three.
  const std::pair<std::uint16_t, std::uint16_t> packings[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0},
                                                              {5, 0}, {6, 0}, {6, 6}};
  for (const auto& [method, flags] : packings) {
    std::string picture = "\x1b[2J";
    for (int y = 0; y < 22; ++y) {
      picture += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(1 + (y * method) % 9) + "H\x1b[" +
                 std::to_string(30 + (y + method) % 8) + ";4" + std::to_string(y % 8) + "m";
      for (int x = 0; x < 60; ++x) picture += static_cast<char>(x % 5 == 0 ? '\xdb' : 0xB0 + (x + y) % 3);
      picture += " row " + std::to_string(y);
    }
    picture += "\x1b[0m\x1a SAUCE-like tail after the mark";
    const std::string name = "PACK" + std::to_string(method) + std::to_string(flags) + ".ANS";
    members.push_back(old_zip::packed(name, method, picture, flags));
    shown.emplace_back(name, picture);
  }
  write_file("PACK.ZIP", old_zip::zip_archive(members));
  for (const auto& [name, picture] : shown) {
    write_file("Temp.Dat", "");
    const auto from_zip = view(name);
    EXPECT_EQ(read_file("Temp.Dat"), picture) << name;
    const std::string zip_screen = at_prompt;
    write_file("PLAIN.ANS", picture);
    console::start_console(hb);
    ansi::start_ansi_engine();
    std::array<console::ScreenCell, console::screen_size> plain{};
    std::string plain_screen;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (!b.script.empty() || !row(25).starts_with("Press [Enter] :")) return;
      plain = text_console.screen_cells;
      plain_screen = screen();
      b.type("\r");
    };
    artview::show_ansi_file("PLAIN.ANS", artview::PaceMode::steady);
    EXPECT_NE(plain_screen.find("row 21"), std::string::npos);
    EXPECT_TRUE(zip_screen == plain_screen) << name << "\n" << zip_screen;
    EXPECT_TRUE(from_zip == plain) << name;
    fs::remove("PLAIN.ANS");
  }
}

TEST_F(ZipCommandScreens, MembersThatCannotBeShownSayWhyInOneLine) {
  const std::string old_art = "\x1b[1;35mOLD ART\x1b[0m from an early pack, long enough to read";
  auto lzma = old_zip::packed("NIGHT.ANS", 0, "packed by something newer");
  lzma.method = 14;
  auto bad_crc = old_zip::packed("OLD.ANS", 1, old_art);
  bad_crc.crc ^= 0x100;
  auto cut = old_zip::packed("OLD.ANS", 3, old_art);
  cut.compressed.resize(cut.compressed.size() - 8);
  auto locked = old_zip::packed("OLD.ANS", 0, old_art);
  locked.flags = 1;
  auto huge = old_zip::packed("OLD.ANS", 1, old_art);
  huge.size = 0xFFFFFFF0u;
  const struct {
    old_zip::RawMember member;
    const char* answer;
    const char* line;
  } cases[] = {
      {lzma, "NIGHT.ANS", "Cannot unpack NIGHT.ANS: method LZMA not supported"},
      {lzma, "FISH.ANS", "Cannot unpack FISH.ANS: not in the archive"},
      {bad_crc, "old.ans", "Cannot unpack old.ans: damaged member (CRC-32 wrong)"},
      {cut, "OLD.ANS", "Cannot unpack OLD.ANS: damaged member (compressed data ends early)"},
      {locked, "OLD.ANS", "Cannot unpack OLD.ANS: encrypted"},
      {huge, "OLD.ANS", "Cannot unpack OLD.ANS: larger than 64 MiB unpacked"},
  };
  for (const auto& c : cases) {
    write_file("OLD.ZIP", old_zip::zip_archive({c.member}));
    write_file("Temp.Dat", "the last member shown");
    const auto cells = view(c.answer);
    EXPECT_EQ(first_row, c.line) << at_prompt;
    EXPECT_EQ(cells[0].attr, 0x07);
    // Nothing else above the prompt, and nothing reached Temp.Dat.
    EXPECT_EQ(at_prompt.substr(81, 23 * 81), console::screen_text(console::TextConsole{}).substr(81, 23 * 81))
        << at_prompt;
    EXPECT_EQ(read_file("Temp.Dat"), "") << c.line;
    EXPECT_TRUE(names_in(artview::archive_scratch_dir()).empty()) << c.line;
    EXPECT_EQ(names_in("."), (std::set<std::string>{"OLD.ZIP", "Temp.Dat"})) << c.line;
  }
  fs::remove("OLD.ZIP");
  write_file("BROKEN.ZIP", "PK\x03\x04 but nothing after it");
  view("CAT.ANS");
  EXPECT_EQ(first_row, "Cannot unpack CAT.ANS: damaged archive or no ZIP file") << at_prompt;
}

// A folder whose disk is full: the member unpacks (into the scratch
// directory elsewhere), but its copy into Temp.Dat fails, and the screen
// says so instead of showing an empty picture.
TEST_F(ZipCommandScreens, ACopyThatFailsSaysWhy) {
  const fs::path full = fs::absolute("FULL");
  fs::create_directory(full);
  const std::string picture(12000, '\xDB');
  const int code = test_support::in_private_tmpfs(full, [&] {
    fs::current_path(full);
    write_file("ART.ZIP", old_zip::zip_archive({old_zip::packed("BIG.ANS", 0, picture)}));
    write_file("Temp.Dat", "");
    // What is left of the disk goes to a filler, a page at a time.
    std::ofstream filler("FILLER", std::ios::binary);
    const std::string page(4096, 'x');
    while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
    }
    view("BIG.ANS");
    EXPECT_EQ(first_row, "Cannot copy BIG.ANS to Temp.Dat: disk full") << at_prompt;
    EXPECT_NE(at_prompt.find("Press [Enter] :"), std::string::npos);
    EXPECT_TRUE(names_in(artview::archive_scratch_dir()).empty());
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

// With an outside command interpreter nothing tells why: the empty
// Temp.Dat shows as an empty screen and the prompt, as it always did.
TEST_F(ZipCommandScreens, AnOutsideInterpreterGivesNoReason) {
  auto lzma = old_zip::packed("NIGHT.ANS", 0, "packed by something newer");
  lzma.method = 14;
  write_file("OLD.ZIP", old_zip::zip_archive({lzma}));
  write_file("Temp.Dat", "");
  use_recording_comspec();
  view("NIGHT.ANS");
  EXPECT_EQ(at_prompt.substr(0, 24 * 81), console::screen_text(console::TextConsole{}).substr(0, 24 * 81))
      << at_prompt;
  ASSERT_EQ(log_lines(comspec_log()).size(), 3u);
  EXPECT_TRUE(log_lines(comspec_log())[0].starts_with("[/C][Pkunzip -o OLD.ZIP NIGHT.ANS "));
}

TEST_F(ZipCommandBuiltIn, ShellMetacharactersInNamesDoNothingElse) {
  const auto before = names_in(".");
  for (const char* answer :
       {"x;touch${IFS}PWNED", "$(touch${IFS}PWNED)", "`touch${IFS}PWNED`", "x&&touch${IFS}PWNED",
        "x'||'touch${IFS}PWNED", "CAT.ANS;rm${IFS}GALLERY.ZIP", "x\"y", "a&b", "$HOME"}) {
    write_file("Temp.Dat", "");
    enter_prompts = 0;
    run_choose_zip({answer});
    EXPECT_EQ(read_file("Temp.Dat"), "") << answer;
    EXPECT_LE(enter_prompts, 1) << answer;
  }
  EXPECT_EQ(names_in("."), before);
  EXPECT_EQ(names_in(base), (std::set<std::string>{"bin", "gallery"}));
  EXPECT_TRUE(names_in(scratch()).empty());
}

TEST_F(ZipCommandBuiltIn, ScratchDirectoryGoesAtTheEndOfTheRun) {
  const std::string s = scratch();
  ASSERT_TRUE(fs::is_directory(s));
  write_file(fs::path(s) / "LEFT.ANS", "left over");
  console::run_cleanups();
  EXPECT_FALSE(fs::exists(s));
  EXPECT_NE(scratch(), "");  // made again on the next use
}

class VgaCommand : public InScratchDir {
 protected:
  void pick_first_program() {
    hb.type("\r");
    artview::run_vga_program();
  }
};

TEST_F(VgaCommand, CommandLineIsTheProgramsNameAndFieldsAreEmptiedAfterwards) {
  use_recording_comspec();
  write_file("PLASMA.EXE", "MZ");
  bool seen_title = false;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    seen_title = row(1) == "Choose A VGA :" && console::cell_at(1, 1).attr == 0x05 &&
                 row(3).find("PLASMA") != std::string::npos;
    b.type("\r");
  };
  artview::run_vga_program();
  EXPECT_TRUE(seen_title) << screen();
  fs::remove("PLASMA.EXE");
  artview::run_vga_program();  // "?": nothing in the directory
  hb.on_wait = nullptr;
  write_file("PLASMA.EXE", "MZ");
  hb.press(console::Key{console::ascii::esc, 1});
  artview::run_vga_program();  // Esc
  EXPECT_EQ(log_lines(comspec_log()), (std::vector<std::string>{"[/C][PLASMA.EXE]", "[/C][?]", "[/C][]"}));
  EXPECT_EQ(viewer.program_name, "");
  EXPECT_EQ(viewer.shell_command, "");
  EXPECT_EQ(hb.suspends, 3);
  EXPECT_EQ(text_console.text_mode, 3);
}

TEST_F(VgaCommand, NativeProgramRunsInTheCurrentDirectoryWithTheTerminalHandedOver) {
  fs::copy_file(MARKER_PROGRAM, "PAINT.EXE");
  console::write_text("left on the screen");
  pick_first_program();
  EXPECT_EQ(read_file("MARKER.TXT"), "ran");
  EXPECT_EQ(hb.suspends, 1);
  EXPECT_EQ(text_console.text_mode, 3);
  EXPECT_EQ(screen(), console::screen_text(console::TextConsole{}));  // the 80 x 25 text screen, blank
  EXPECT_EQ(text_console.text_attr, 0x07);
}

TEST_F(VgaCommand, OddProgramNamesRunAsThemselvesOrNotAtAll) {
  // A program on the PATH with a dot in its name, that a name split at its
  // quotes would start.
  write_file(bin / "rec.sh", recorder_script(base / "rec.log"), true);
  const struct {
    const char* name;
    const char* marker;  // what the marker program wrote, or nullptr
  } cases[] = {
      {"A>B.EXE", "ran"},
      {"A<B.EXE", "ran"},
      {"A|B.EXE", "ran"},
      {"A B.EXE", "ran"},
      {"rec.sh\" \"PWNED.EXE", "ran"},  // by its alias
      {"rec.sh\" -x \"Y.EXE", "ran"},   // by its alias
      {"A\"B.EXE", "ran"},              // by its alias
  };
  for (const auto& c : cases) {
    fs::copy_file(MARKER_PROGRAM, c.name);
    pick_first_program();
    const auto marker = read_file("MARKER.TXT");
    if (c.marker) {
      EXPECT_EQ(marker, c.marker) << c.name;
    } else {
      EXPECT_FALSE(marker) << c.name;
    }
    EXPECT_FALSE(fs::exists(base / "rec.log")) << c.name << ": another program started";
    EXPECT_EQ(viewer.shell_command, "") << c.name;
    fs::remove(c.name);
    fs::remove("MARKER.TXT");
    fs::remove(base / "rec.log");
  }
}

TEST_F(VgaCommand, DosProgramGoesToTheEmulatorOrIsRefused) {
  write_file("DEMO.EXE", "MZ\x01\x02 a DOS program");
  pick_first_program();  // no dosbox on PATH
  EXPECT_EQ(hb.suspends, 0);

  write_file(bin / "dosbox", recorder_script(base / "dosbox.log"), true);
  pick_first_program();
  EXPECT_EQ(log_lines(base / "dosbox.log"),
            std::vector<std::string>{"[" + fs::canonical("DEMO.EXE").string() + "][-exit]"});
  EXPECT_EQ(hb.suspends, 1);
}

// A zipped XBin is shown as an XBin: Temp.Dat has no extension of its
// own, the member's name tells the format.
TEST_F(ZipCommand, AZippedXBinIsShownByItsMembersFormat) {
  fixtures::XBinFields f;
  f.width = 80, f.height = 4, f.compression = 3, f.palette = true;
  const auto cells = fixtures::pattern_cells(80, 4);
  const fixtures::Bytes xb = fixtures::xbin(f, cells);
  make_zip("PACK.ZIP", {{"PIECE.XB", std::string(xb.begin(), xb.end()), true}});
  write_file("Temp.Dat", "");
  std::vector<console::ScreenCell> shown;
  bool coloured = false;
  hb.type("\r");
  hb.type("piece.xb\r");
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty() || !row(25).starts_with("Press [Enter] :")) return;
    shown.assign(text_console.screen_cells.begin(), text_console.screen_cells.end());
    coloured = text_console.screen_cells.has_colours();
    b.type("\r");
  };
  artview::choose_zip();
  ASSERT_EQ(shown.size(), console::screen_size);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ASSERT_EQ(shown[i].ch, cells[i].glyph) << i;
    ASSERT_EQ(shown[i].attr, cells[i].attr) << i;
  }
  EXPECT_TRUE(coloured) << "its palette went to the true-colour layer";
  EXPECT_EQ(row(1).find("XBIN"), std::string::npos);
}

}  // namespace
