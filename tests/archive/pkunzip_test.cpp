// The built-in PKUNZIP: listings and unpacking of archives made here, and
// the messages for archives it cannot use.
#include <cinttypes>
#include <cstdio>

#include "archive_fixture.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"

using namespace archive_test;
using artview::run_through_shell;

namespace {

// Numbers without a name of their own come out as "Unk:" and at least three digits: 11 gives
// Unk:011, 65535 all five digits.
TEST(PkunzipMethods, EveryMethodHasAName) {
  const struct {
    std::uint16_t method;
    const char* name;
  } cases[] = {{0, "Stored"},    {1, "Shrunk"},       {2, "Reduced1"}, {3, "Reduced2"},  {4, "Reduced3"},
               {5, "Reduced4"},  {6, "Imploded"},     {7, "Tokenizd"}, {8, "Deflated"},  {9, "Deflat64"},
               {10, "DCLImplo"}, {12, "BZip2"},       {14, "LZMA"},    {18, "IBMTerse"}, {19, "IBMLZ77"},
               {93, "Zstd"},     {95, "XZ"},          {98, "PPMd"},    {99, "AES"},      {11, "Unk:011"},
               {200, "Unk:200"}, {65535, "Unk:65535"}};
  for (const auto& c : cases) EXPECT_EQ(artview::command::method_name(c.method), c.name) << c.method;
}

// Every test starts with TEST.ZIP and an empty OUT. The four members cover stored and deflated
// data, a name in small letters, one inside a folder and one that *.ANS does not match.
class Pkunzip : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    make_zip("TEST.ZIP", {{"CAT.ANS", cat, false},
                          {"dog.ans", dog, true},
                          {"ART/BIRD.ANS", bird, true},
                          {"NOTES.TXT", "notes", true}});
    fs::create_directory(out);
  }
  // The screen rows from `from` on, up to the first empty one.
  std::vector<std::string> rows_from(int from) const {
    std::vector<std::string> rows;
    // Row numbers start at 1. The height bounds the loop when no row down to the bottom is empty.
    for (int y = from; y <= console::screen_height && !row(y).empty(); ++y) rows.push_back(row(y));
    return rows;
  }

  const std::string cat = awkward_bytes(20000);
  // The 0x1A in the middle is the DOS end-of-file mark; unpacking must carry on past it, and the
  // text after it proves that.
  const std::string dog = std::string(30000, 'd') + "\x1a tail";
  const std::string bird = "bird in a folder";
  const fs::path out = "OUT";
};

// Builds the row a listing should show for a member, column by column, so that a whole row can be
// compared at once.
std::string listing_row(std::size_t length, const char* method, std::size_t size, int ratio,
                        std::uint32_t crc, const char* name) {
  std::tm when{};
  const std::time_t t = 757080000;
  // The expected date and time are in the local zone, so the comparison holds wherever the test
  // runs.
  localtime_r(&t, &when);
  char line[160];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: a tm_year of 93
  // prints as 93, one of 100 as 00.
  std::snprintf(line, sizeof line, "%7zu  %-8s %7zu  %4d%%  %02d-%02d-%02d  %02d:%02d  %08" PRIx32 "  %s",
                length, method, size, ratio, when.tm_mon + 1, when.tm_mday, when.tm_year % 100, when.tm_hour,
                when.tm_min, crc, name);
  // The row as the screen shows it, without trailing blanks.
  return line;
}

TEST_F(Pkunzip, VerboseListingShowsTheMatchingMembersAndTotals) {
  // Typed in small letters though the file is TEST.ZIP: it must be found all the same, and row 1
  // repeats the name as typed.
  run_through_shell("Pkunzip -v test.zip *.ANS");
  EXPECT_EQ(row(1), "Searching ZIP: test.zip");
  EXPECT_EQ(row(2), "");
  // Two heading rows, three members, a rule and the totals fill rows 3 to 9. An ASSERT, because
  // the checks below count on that layout.
  ASSERT_EQ(rows_from(3).size(), 7u) << screen();
  EXPECT_EQ(row(3), " Length  Method      Size  Ratio  Date      Time   CRC-32    Name");
  EXPECT_EQ(row(4), " ------  ------      ----  -----  ----      ----   ------    ----");
  // Stored data keep their size and have a ratio of 0, so this row is known in full beforehand.
  EXPECT_EQ(row(5), listing_row(cat.size(), "Stored", cat.size(), 0, crc32_of(cat), "CAT.ANS"));
  // The deflated members: the compressed size is what libzip wrote.
  EXPECT_NE(row(6).find("Deflated"), std::string::npos) << row(6);
  // The space in front makes sure that the name column starts here and no folder precedes the
  // name.
  EXPECT_NE(row(6).find(" dog.ans"), std::string::npos) << row(6);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, crc32_of(dog));
  EXPECT_NE(row(6).find(crc), std::string::npos) << row(6);
  // The pattern *.ANS also matches a member inside a folder, and the listing shows its whole path.
  EXPECT_NE(row(7).find(" ART/BIRD.ANS"), std::string::npos) << row(7);
  EXPECT_EQ(screen().find("NOTES.TXT"), std::string::npos);
  // Totals: the lengths summed and the count of members.
  const std::string totals = row(9);
  char total_length[16];
  // The blank after the number is part of the comparison, so a longer number with the same first
  // digits does not pass.
  std::snprintf(total_length, sizeof total_length, "%7zu ", cat.size() + dog.size() + bird.size());
  EXPECT_TRUE(totals.starts_with(total_length)) << totals;
  EXPECT_TRUE(totals.ends_with(" 3")) << totals;
  EXPECT_EQ(console::where_y(), 10);  // the cursor waits below the listing
  EXPECT_EQ(console::where_x(), 1);
}

TEST_F(Pkunzip, ListingWithoutPatternsShowsEveryMemberAndNamesOldMethods) {
  make_zip("OLD.ZIP", {{"OLD.ANS", "packed by an old PKZIP", false}});
  // Only the method number changes and the data stay stored; a listing reads no data, so that is
  // enough.
  set_method("OLD.ZIP", 1);             // shrunk
  run_through_shell("Pkunzip -v old");  // .ZIP is understood
  EXPECT_NE(row(5).find("Shrunk"), std::string::npos) << screen();
  EXPECT_NE(row(5).find("OLD.ANS"), std::string::npos) << screen();

  // Row 10 below is counted from the top, so the earlier listing has to go.
  console::clear_window();
  run_through_shell("Pkunzip -v TEST.ZIP");
  EXPECT_NE(screen().find("NOTES.TXT"), std::string::npos);
  // Four members on rows 5 to 8 and the rule on row 9 put the totals on row 10.
  EXPECT_TRUE(row(10).ends_with(" 4")) << screen();
}

// One listing to page through: its length, the row it starts on, the keys pressed and what should
// come of it.
struct PagingCase {
  const char* what;
  int members;
  int start_row;
  std::vector<console::Key> keys;  // at each "-- More --" in turn
  int pauses;
  bool totals;  // the listing ran to its end
};

// A listing longer than the screen stops when the screen is full, with
// nothing scrolled away unread, and goes on after a key; Esc ends it.
TEST_F(Pkunzip, LongListingPagesWithAMorePrompt) {
  const console::Key space{' ', 0}, esc{console::ascii::esc, 0}, pg_dn{0, console::key::page_down};
  // A listing takes six lines besides its members, and 24 lines fit above the prompt. So 10
  // members (16 lines) need no pause, 40 (46 lines) need one and 60 (66 lines) need two. A start
  // at row 20 costs no extra pause, since the screen can scroll until unread lines would be lost.
  const PagingCase cases[] = {
      {"fits: no prompt", 10, 1, {}, 0, true},
      {"one screenful more", 40, 20, {space}, 1, true},
      {"an extended key goes on too", 40, 20, {pg_dn}, 1, true},
      {"two pauses", 60, 1, {space, space}, 2, true},
      {"Esc ends it", 40, 20, {esc}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the console anew, so neither text nor cursor position of the last case shifts the
    // pages of this one.
    console::start_console(hb);
    std::vector<Member> many;
    for (int i = 0; i < c.members; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.ANS", i);
      many.push_back({name, "x", false});
    }
    make_zip("MANY.ZIP", many);
    console::goto_xy(1, c.start_row);
    int pauses = 0;
    std::size_t next_key = 0;
    std::vector<std::string> seen;  // every listing row, in order, as the pages showed them
    // Called when the command waits for a key. It notes the page on show, then presses the next
    // key of the case, which lets the listing go on.
    hb.on_wait = [&](console::HeadlessBackend& b) {
      EXPECT_EQ(row(25), "-- More --");
      EXPECT_EQ(console::where_y(), 25);
      ++pauses;
      // Must be read before the key is pressed, since the next page pushes these rows away.
      for (int y = 1; y <= 24; ++y) seen.push_back(row(y));
      // A prompt too many fails here and does not read past the end of the keys.
      ASSERT_LT(next_key, c.keys.size());
      b.press(c.keys[next_key++]);
    };
    run_through_shell("Pkunzip -v MANY.ZIP *.ANS");
    EXPECT_EQ(pauses, c.pauses);
    // The prompt has to be wiped once it is answered, after Esc as well.
    EXPECT_NE(row(25), "-- More --");
    // The last page has no prompt after it, so the callback never saw it; it is added here.
    for (int y = 1; y <= 24; ++y) seen.push_back(row(y));
    // Every member's row stood on some page: none scrolled away unread.
    std::set<int> rows_seen;
    for (const auto& line : seen) {
      const auto at = line.find(" F");
      // "F07.ANS" at the end of a row gives 7. The numbers go into a set, as a row may stand on
      // two pages in turn and must count once.
      if (at != std::string::npos && line.ends_with(".ANS"))
        rows_seen.insert(std::stoi(line.substr(at + 2, 2)));
    }
    const std::string totals = " " + std::to_string(c.members);
    // The last 24 lines of seen are the final screen, added just above, so going back 24 from the
    // end stays in range.
    const bool totals_shown = std::any_of(seen.end() - 24, seen.end(),
                                          [&](const std::string& line) { return line.ends_with(totals); });
    EXPECT_EQ(totals_shown, c.totals) << screen();
    if (c.totals) {
      EXPECT_EQ(static_cast<int>(rows_seen.size()), c.members);
    } else {
      // After Esc some members were never listed; were all of them seen, the key would have ended
      // nothing.
      EXPECT_LT(static_cast<int>(rows_seen.size()), c.members);
    }
  }
  // Into "Nul" nothing waits.
  hb.on_wait = nullptr;
  // With no callback set there is nobody to press a key, so this line also checks that a discarded
  // listing does not ask for one.
  run_through_shell("Pkunzip -v MANY.ZIP *.ANS > Nul");
}

TEST_F(Pkunzip, UnpacksByteForByteWithCaseBlindLookupWithoutFolders) {
  // What is typed, the file expected and its bytes. The file takes its spelling from the archive,
  // not from the command line, and loses the folder.
  const struct {
    const char* typed;
    const char* file;
    const std::string* bytes;
  } cases[] = {
      {"cat.ans", "CAT.ANS", &cat},
      {"DOG.ANS", "dog.ans", &dog},
      {"bird.ans", "BIRD.ANS", &bird},
      {"ART/BIRD.ANS", "BIRD.ANS", &bird},
  };
  for (const auto& c : cases) {
    run_through_shell(std::string("Pkunzip -o TEST.ZIP ") + c.typed + " OUT/ > Nul");
    EXPECT_EQ(names_in(out), std::set<std::string>{c.file}) << c.typed;
    EXPECT_EQ(read_file(out / c.file), *c.bytes) << c.typed;
    // Removed so that the next case, too, can expect exactly one file.
    fs::remove(out / c.file);
  }
  // With the output sent to Nul the screen must look like that of a console never written to.
  EXPECT_EQ(screen(), console::screen_text(console::TextConsole{}));
  // Nothing but the folder and the archive may remain, so a temporary file left behind would show
  // up here.
  EXPECT_EQ(names_in("."), (std::set<std::string>{"OUT", "TEST.ZIP"}));
}

TEST_F(Pkunzip, ExactMemberNameWinsOverAFolderMemberOfTheSameName) {
  // The folder member comes first on purpose: a lookup that took the first match by bare name
  // would pick the wrong one.
  make_zip("TWO.ZIP", {{"ART/SAME.ANS", "in the folder", false}, {"SAME.ANS", "at the top", false}});
  run_through_shell("Pkunzip -o TWO.ZIP SAME.ANS OUT/");
  EXPECT_EQ(read_file(out / "SAME.ANS"), "at the top");
  // With the folder typed, the other member is meant. It lands on the same file name, so -o is
  // needed to replace the first result.
  run_through_shell("Pkunzip -o TWO.ZIP art/same.ans OUT/");
  EXPECT_EQ(read_file(out / "SAME.ANS"), "in the folder");
  EXPECT_EQ(row(1), "Searching ZIP: TWO.ZIP");
  EXPECT_EQ(row(3), "  Extracting: SAME.ANS");
}

TEST_F(Pkunzip, MinusOReplacesWithoutAskingAndWithoutItTheFileStays) {
  // The existing file differs from the member name in case only, and must still count as the same
  // file.
  write_file(out / "cat.ans", "older");
  run_through_shell("Pkunzip TEST.ZIP CAT.ANS OUT/");
  EXPECT_EQ(read_file(out / "cat.ans"), "older");
  EXPECT_NE(screen().find("already exists"), std::string::npos) << screen();
  run_through_shell("Pkunzip -o TEST.ZIP CAT.ANS OUT/ > Nul");
  EXPECT_EQ(names_in(out), std::set<std::string>{"cat.ans"});  // the existing name, replaced
  EXPECT_EQ(read_file(out / "cat.ans"), cat);
}

// -o replaces only a file of the folder's own: a symbolic link or a second
// name of a file elsewhere is refused, and what it points to stays.
TEST_F(Pkunzip, MinusONeverWritesThroughALink) {
  const fs::path elsewhere = "elsewhere";
  fs::create_directory(elsewhere);
  write_file(elsewhere / "precious", "precious");
  const struct {
    const char* what;
    // Makes name a link to target. The symbolic link is given an absolute target, because a
    // relative one would be looked up from OUT, where the link lies, and lead nowhere.
    void (*make)(const fs::path& target, const fs::path& name);
  } cases[] = {
      {"symbolic link", [](const fs::path& t, const fs::path& n) { fs::create_symlink(fs::absolute(t), n); }},
      {"hard link", [](const fs::path& t, const fs::path& n) { fs::create_hard_link(t, n); }},
  };
  for (const auto& c : cases) {
    c.make(elsewhere / "precious", out / "cat.ans");
    run_through_shell("Pkunzip -o TEST.ZIP CAT.ANS OUT/");
    EXPECT_NE(screen().find("Can't create CAT.ANS"), std::string::npos) << c.what << ": " << screen();
    EXPECT_EQ(read_file(elsewhere / "precious"), "precious") << c.what;
    // Takes away the link only; the precious file stays for the next case.
    fs::remove(out / "cat.ans");
  }
}

TEST_F(Pkunzip, UnpacksIntoTheCurrentDirectoryWithoutADirectory) {
  run_through_shell("Pkunzip -o TEST.ZIP DOG.ANS > Nul");
  EXPECT_EQ(read_file("dog.ans"), dog);
}

TEST_F(Pkunzip, ArchivesAndMembersItCannotUseGiveMessagesAndLeaveNothing) {
  make_zip("LZMA.ZIP", {{"OLD.ANS", "newer packing", false}});
  set_method("LZMA.ZIP", 14);
  make_zip("BADCRC.ZIP", {{"BAD.ANS", "some stored bytes to damage", false}});
  {
    std::string bytes = *read_file("BADCRC.ZIP");
    // The member is stored, so its text can be found in the archive. Flipping one bit turns the
    // "e" of "some" into "E": all sizes and offsets still hold and only the checksum is off.
    bytes[bytes.find("some stored") + 3] ^= 0x20;
    write_file("BADCRC.ZIP", bytes);
  }
  write_file("JUNK.ZIP", "this is not an archive at all, though it is called one");
  {
    const std::string whole = *read_file("TEST.ZIP");
    // The central directory stands at the end of a ZIP file, so the first half has none and cannot
    // be opened.
    write_file("CUT.ZIP", whole.substr(0, whole.size() / 2));
  }
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"Pkunzip -o LZMA.ZIP OLD.ANS OUT/", "Can't unpack OLD.ANS (method LZMA not supported)"},
      {"Pkunzip -o BADCRC.ZIP BAD.ANS OUT/", "BAD.ANS fails CRC check"},
      {"Pkunzip -o JUNK.ZIP CAT.ANS OUT/", "JUNK.ZIP is damaged or not a ZIP file"},
      {"Pkunzip -o CUT.ZIP CAT.ANS OUT/", "CUT.ZIP is damaged or not a ZIP file"},
      {"Pkunzip -o TEST.ZIP FISH.ANS OUT/", "No file(s) found matching FISH.ANS"},
      {"Pkunzip -o NOSUCH.ZIP CAT.ANS OUT/", "Zip file NOSUCH.ZIP not found"},
      {"Pkunzip -o TEST.ZIP CAT.ANS NOWHERE/", "Path not found: NOWHERE/"},
      {"Pkunzip -v JUNK.ZIP *.ANS", "JUNK.ZIP is damaged or not a ZIP file"},
  };
  for (const auto& c : cases) {
    console::clear_window();
    run_through_shell(c.line);
    EXPECT_NE(screen().find(c.message), std::string::npos) << c.line << "\n" << screen();
    EXPECT_TRUE(names_in(out).empty()) << c.line;
    console::clear_window();
    // The same failure once more with the output discarded: the message must vanish, and there
    // must still be no file.
    run_through_shell(std::string(c.line) + " > Nul");
    EXPECT_EQ(screen(), console::screen_text(console::TextConsole{})) << c.line;
    EXPECT_TRUE(names_in(out).empty()) << c.line;
  }
}

TEST_F(Pkunzip, StoredNamesCannotLeaveTheTargetDirectory) {
  make_zip("SLIP.ZIP", {{"../../ESCAPE.ANS", "out of the box", false}, {"/abs/ROOT.ANS", "root", false}});
  // Asked for by the bare name, the member is found although its stored path climbs out of the
  // folder; only the last part of that path may name the file.
  run_through_shell("Pkunzip -o SLIP.ZIP ESCAPE.ANS OUT/ > Nul");
  run_through_shell("Pkunzip -o SLIP.ZIP ROOT.ANS OUT/ > Nul");
  EXPECT_EQ(names_in(out), (std::set<std::string>{"ESCAPE.ANS", "ROOT.ANS"}));
  EXPECT_FALSE(fs::exists(base / "ESCAPE.ANS"));
  // This is where a single step up from OUT would have put the file.
  EXPECT_FALSE(fs::exists("ESCAPE.ANS"));
}

}  // namespace
