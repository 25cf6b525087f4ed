// DOS names for host files: the alias rules, and every opener finding the
// host file from its DOS name.
#include "dos/dos_names.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory_resource>
#include <random>
#include <sstream>

#include "console/cp437.h"
#include "dos/command_line.h"
#include "music/minimod.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using artview::dos_names;
namespace fs = std::filesystem;

namespace {

struct AliasCase {
  const char* what;
  std::vector<std::string> host;  // one directory's names
  std::vector<std::string> dos;   // their DOS names, in the same order
};

TEST(DosNames, AliasRules) {
  using namespace cp437::literals;
  const AliasCase cases[] = {
      {"fits 8.3",
       {"ART.ANS", "README", "A.B", "12345678.123", "~TILDE~.$$$"},
       {"ART.ANS", "README", "A.B", "12345678.123", "~TILDE~.$$$"}},
      {"lower case fits as it stands", {"sunset.ans", "Mixed.Ans"}, {"sunset.ans", "Mixed.Ans"}},
      {"CP437 letters fit", {"été.ans"}, {std::string("été.ans"_cp437)}},
      {"too long",
       {"al_clX-al.ans", "longname1.ansi", "verylongname", "x.ansi"},
       {"AL_CLX~1.ANS", "LONGNA~1.ANS", "VERYLO~1", "X~1.ANS"}},
      {"two dots", {"a.b.ans", "file.tar.gz"}, {"AB~1.ANS", "FILETA~1.GZ"}},
      {"characters DOS forbids",
       {"a+b.ans", "my file.ans", "x[1].a;s", "q=r,s.ans", "NAME.", " .ans"},
       {"A_B~1.ANS", "MYFILE~1.ANS", "X_1_~1.A_S", "Q_R_S~1.ANS", "NAME~1", "_~1.ANS"}},
      {"no CP437 glyph or a control byte",
       {"snow☃.ans", "ctl\x01.ans", "Ørsted.ans"},
       {"SNOW_~1.ANS", "CTL_~1.ANS", "_RSTED~1.ANS"}},
      {"not UTF-8", {"bad\xff.ans", "\xe9t\xe9.ans", "\xc3(.ans"}, {"BAD_~1.ANS", "_T_~1.ANS", "_(~1.ANS"}},
      {"numbered in case-blind order",
       {"abcdefhh1.ans", "ABCDEFii1.ans", "ABCDEFGG1.ans"},
       {"ABCDEF~2.ANS", "ABCDEF~3.ANS", "ABCDEF~1.ANS"}},
      {"an alias an 8.3 name holds is skipped",
       {"al_clX-al.ans", "AL_CLX~1.ANS", "al_clx~2.ans", "al_clX-bl.ans"},
       {"AL_CLX~3.ANS", "AL_CLX~1.ANS", "al_clx~2.ans", "AL_CLX~4.ANS"}},
      {"same stem, other extension", {"pictures1.ans", "pictures1.asc"}, {"PICTUR~1.ANS", "PICTUR~1.ASC"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_names(c.host), c.dos) << c.what;
  }
}

// Past ~9 the stem gives up a character per digit; the numbers follow the
// sorted order whatever order the directory gives.
TEST(DosNames, CollisionsBeyondNine) {
  std::vector<std::string> host;
  for (int i = 1; i <= 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "al_clX-al%03d.ans", i);
    host.push_back(name);
  }
  std::vector<std::string> shuffled = host;
  std::shuffle(shuffled.begin(), shuffled.end(), std::minstd_rand(7));
  const auto names = dos_names(shuffled);
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    const auto n = std::find(host.begin(), host.end(), shuffled[i]) - host.begin() + 1;
    const std::string expected = n <= 9    ? "AL_CLX~" + std::to_string(n) + ".ANS"
                                 : n <= 99 ? "AL_CL~" + std::to_string(n) + ".ANS"
                                           : "AL_C~" + std::to_string(n) + ".ANS";
    EXPECT_EQ(names[i], expected) << shuffled[i];
  }
  // A shorter stem can meet a longer one's alias: both stay distinct.
  const auto mixed = dos_names({"abcde~10.ans", "abcdexx1.ansi", "abcdexx2.ansi", "abcdexx3.ansi",
                                "abcdexx4.ansi", "abcdexx5.ansi", "abcdexx6.ansi", "abcdexx7.ansi",
                                "abcdexx8.ansi", "abcdexx9.ansi", "abcdexy0.ansi", "abcdexy1.ansi"});
  EXPECT_EQ(mixed[0], "abcde~10.ans");
  EXPECT_EQ(mixed[10], "ABCDE~11.ANS");
  EXPECT_EQ(mixed[11], "ABCDE~12.ANS");
}

TEST(DosNames, FitsEightThree) {
  const struct {
    const char* name;
    bool fits;
  } cases[] = {
      {"A", true},          {"ABCDEFGH.ABC", true}, {"abcdefgh.abc", true}, {"ABCDEFGHI", false},
      {"A.ABCD", false},    {"A.B.C", false},       {"A.", false},          {".A", false},
      {"A B.ANS", false},   {"A*B", false},         {"A?B", false},         {"A\"B", false},
      {"A\x01.ANS", false}, {"A~1.ANS", true},      {"\x82t\x82", true},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(artview::fits_dos_name(c.name), c.fits) << c.name;
}

class DosNameLookup : public InScratchDir {
 protected:
  console::HeadlessBackend hb;
  void SetUp() override {
    InScratchDir::SetUp();
    console::start_console(hb);
    artview::viewer = artview::ViewerState{};
  }
  void TearDown() override {
    console::run_cleanups();
    InScratchDir::TearDown();
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(DosNameLookup, FindsTheHostFileOfAnAliasOrAnEightThreeName) {
  write_file("al_clX-al.ans", "first");
  write_file("al_clX-bl.ans", "second");
  write_file("Short.ans", "short");
  fs::create_directory("sub dir");
  write_file("sub dir/inner piece.ans", "inner");
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"AL_CLX~1.ANS", "al_clX-al.ans"},
      {"al_clx~2.ans", "al_clX-bl.ans"},
      {"Short.ans", "Short.ans"},
      {"SHORT.ANS", "Short.ans"},
      {"AL_CLX~3.ANS", "AL_CLX~3.ANS"},
      {"sub dir/INNERP~1.ANS", "sub dir/inner piece.ans"},
      {"sub dir\\INNERP~1.ANS", "sub dir/inner piece.ans"},
  };
  for (const auto& c : cases) EXPECT_EQ(artview::dos_host_path(c.dos), c.host) << c.dos;
  EXPECT_EQ(artview::find_host_file("", "AL_CLX~2.ANS"), "al_clX-bl.ans");
  EXPECT_EQ(artview::find_host_file("sub dir", "INNERP~1.ANS"), "sub dir/inner piece.ans");
  EXPECT_EQ(artview::find_host_file("", "AL_CLX~9.ANS"), std::nullopt);
  // A folder gets no alias: only ordinary files are listed.
  fs::create_directory("long folder name");
  EXPECT_EQ(artview::find_host_file("", "LONGFO~1"), std::nullopt);
}

// One folder's entries for a resolver case: a file (holding its own name),
// a folder, or a symbolic link to target.
struct Entry {
  char kind;  // 'f', 'd' or 'l'
  std::string name;
  std::string target;
};

void make_entries(const std::vector<Entry>& entries) {
  for (const auto& e : entries) {
    if (e.kind == 'f') {
      std::ofstream(e.name, std::ios::binary) << e.name;
    } else if (e.kind == 'd') {
      fs::create_directories(e.name);
    } else {
      fs::create_symlink(e.target, e.name);
    }
  }
}

struct ResolveCase {
  const char* what;
  std::vector<Entry> folder;
  std::string word;     // CP437, as typed or listed
  const char* command;  // find_host_file's answer, nullptr for none
  std::string opener;   // dos_host_path's answer
};

// Both questions asked of one resolver, each case in a folder of its own:
// the commands find any entry case-blind, the openers only the files the
// folder lists; an exact name wins over both, and an alias comes last.
TEST(DosNameResolver, WhichHostFileADosNameIs) {
  using namespace cp437::literals;
  const std::vector<Entry> sub = {{'d', "sub dir", ""},
                                  {'f', "sub dir/Inner.ans", ""},
                                  {'f', "sub dir/inner piece.ans", ""},
                                  {'f', "Inner.ans", ""}};
  const ResolveCase cases[] = {
      {"exact", {{'f', "ART.ANS", ""}}, "ART.ANS", "ART.ANS", "ART.ANS"},
      {"case variant", {{'f', "Art.Ans", ""}}, "ART.ANS", "Art.Ans", "Art.Ans"},
      {"not there", {{'f', "ART.ANS", ""}}, "MISSING.ANS", nullptr, "MISSING.ANS"},
      {"exact case beside a variant", {{'f', "a.txt", ""}, {'f', "A.TXT", ""}}, "a.txt", "a.txt", "a.txt"},
      {"the other exact case", {{'f', "a.txt", ""}, {'f', "A.TXT", ""}}, "A.TXT", "A.TXT", "A.TXT"},
      {"neither case: the first in order",
       {{'f', "a.txt", ""}, {'f', "A.TXT", ""}},
       "A.txt",
       "A.TXT",
       "A.TXT"},
      // "é" sorts before "É" in CP437 and after it in UTF-8.
      {"accented variants: commands in CP437 order, openers in host order",
       {{'f', "été.ans", ""}, {'f', "ÉTÉ.ANS", ""}},
       std::string("Été.ans"_cp437),
       "été.ans",
       "ÉTÉ.ANS"},
      {"accented case variant", {{'f', "été.ans", ""}}, std::string("ÉTÉ.ANS"_cp437), "été.ans", "été.ans"},
      {"long name by its alias",
       {{'f', "Long Name.ans", ""}},
       "longna~1.ans",
       "Long Name.ans",
       "Long Name.ans"},
      {"long name in another case: a command finds it, the openers list only its alias",
       {{'f', "Long Name.ans", ""}},
       "LONG NAME.ANS",
       "Long Name.ans",
       "LONG NAME.ANS"},
      {"an alias no file has", {{'f', "Long Name.ans", ""}}, "LONGNA~2.ANS", nullptr, "LONGNA~2.ANS"},
      {"an 8.3 name holding an alias wins it",
       {{'f', "al_clX-al.ans", ""}, {'f', "AL_CLX~1.ANS", ""}},
       "al_clx~1.ans",
       "AL_CLX~1.ANS",
       "AL_CLX~1.ANS"},
      {"the long name takes the next alias",
       {{'f', "al_clX-al.ans", ""}, {'f', "AL_CLX~1.ANS", ""}},
       "AL_CLX~2.ANS",
       "al_clX-al.ans",
       "al_clX-al.ans"},
      {"a folder of that name", {{'d', "Pics", ""}}, "PICS", "Pics", "PICS"},
      {"a folder by its exact name", {{'d', "Pics", ""}}, "Pics", "Pics", "Pics"},
      {"a long folder name gets no alias", {{'d', "long folder", ""}}, "LONGFO~1", nullptr, "LONGFO~1"},
      {"a folder first in order beside a file",
       {{'d', "ART.ANS", ""}, {'f', "art.ans", ""}},
       "Art.ans",
       "ART.ANS",
       "art.ans"},
      {"a link by its exact name",
       {{'f', "t.ans", ""}, {'l', "Link.ans", "t.ans"}},
       "Link.ans",
       "Link.ans",
       "Link.ans"},
      {"a link to a file in another case",
       {{'f', "t.ans", ""}, {'l', "Link.ans", "t.ans"}},
       "LINK.ANS",
       "Link.ans",
       "Link.ans"},
      {"a long-named link to a file by its alias",
       {{'f', "t.ans", ""}, {'l', "linked long.ans", "t.ans"}},
       "LINKED~1.ANS",
       "linked long.ans",
       "linked long.ans"},
      {"a dangling link by its exact name",
       {{'l', "Gone.ans", "nowhere"}},
       "Gone.ans",
       "Gone.ans",
       "Gone.ans"},
      {"a dangling link in another case: no file to list",
       {{'l', "Gone.ans", "nowhere"}},
       "GONE.ANS",
       "Gone.ans",
       "GONE.ANS"},
      {"a dangling link by its exact name beside a file in another case",
       {{'f', "GONE.ANS", ""}, {'l', "gone.ans", "nowhere"}},
       "gone.ans",
       "gone.ans",
       "gone.ans"},
      {"a dot file in another case: hidden from the list",
       {{'f', ".Hidden", ""}},
       ".HIDDEN",
       ".Hidden",
       ".HIDDEN"},
      {"directory part, \\ as separator", sub, "sub dir\\INNER.ANS", "sub dir/Inner.ans",
       "sub dir/Inner.ans"},
      {"directory part and an alias", sub, "sub dir/INNERP~1.ANS", "sub dir/inner piece.ans",
       "sub dir/inner piece.ans"},
      {"the directory part is taken as it stands", sub, "SUB DIR/INNER.ANS", nullptr, "SUB DIR/INNER.ANS"},
      {"nothing from outside the folder named", sub, "sub dir/INNER", nullptr, "sub dir/INNER"},
      {"no name after the directory part", sub, "sub dir/", nullptr, "sub dir/"},
      {"no name", {{'f', "ART.ANS", ""}}, "", nullptr, ""},
      {"a wildcard is part of the name", {{'f', "ART.ANS", ""}}, "*.ANS", nullptr, "*.ANS"},
  };
  for (const auto& c : cases) {
    const test_support::ScratchDir folder("dos_names_case");
    make_entries(c.folder);
    const auto found = artview::find_host_file(c.word);
    EXPECT_EQ(found, c.command ? std::optional<std::string>(c.command) : std::nullopt) << c.what;
    EXPECT_EQ(artview::dos_host_path(c.word), c.opener) << c.what;
  }
}

// A folder given as a host path, as program start searches PATH: with or
// without a trailing "/", never the current folder instead.
TEST(DosNameResolver, InAFolderGivenAsAHostPath) {
  const test_support::ScratchDir folder("dos_names_case");
  make_entries({{'d', "bin", ""},
                {'f', "bin/Paint.com", ""},
                {'f', "bin/paint program.exe", ""},
                {'f', "Here.com", ""}});
  const struct {
    const char* dir;
    const char* name;
    const char* host;  // nullptr for none
  } cases[] = {
      {"bin", "PAINT.COM", "bin/Paint.com"},
      {"bin/", "PAINT.COM", "bin/Paint.com"},
      {"bin", "PAINTP~1.EXE", "bin/paint program.exe"},
      {"bin", "HERE.COM", nullptr},
      {"", "HERE.COM", "Here.com"},
      {".", "HERE.COM", "./Here.com"},
      {"nowhere", "PAINT.COM", nullptr},
      {"bin", "", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(artview::find_host_file(c.dir, c.name),
              c.host ? std::optional<std::string>(c.host) : std::nullopt)
        << c.dir << " " << c.name;
  }
}

// The second question: every name a folder lists is found again, by the
// commands and the openers alike, as the file it was listed for; what is
// no ordinary file is not listed.
TEST(DosNameResolver, EveryListedNameLeadsBackToItsFile) {
  const test_support::ScratchDir folder("dos_names_case");
  make_entries({{'f', "Art.ans", ""},
                {'f', "ZETA.TXT", ""},
                {'f', "Long Name.ans", ""},
                {'f', ".hidden", ""},
                {'d', "Pics", ""},
                {'d', "long folder", ""},
                {'l', "Link.ans", "Art.ans"},
                {'l', "linked long.ans", "ZETA.TXT"},
                {'l', "Gone.ans", "nowhere"}});
  std::pmr::monotonic_buffer_resource arena;
  const auto listed = artview::list_dos_names("*.*", 255, &arena);
  const std::vector<std::string> names(listed.begin(), listed.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Art.ans", "Link.ans", "LINKED~1.ANS", "LONGNA~1.ANS", "ZETA.TXT"}));
  const std::map<std::string, std::string> host_of = {{"Art.ans", "Art.ans"},
                                                      {"Link.ans", "Link.ans"},
                                                      {"LINKED~1.ANS", "linked long.ans"},
                                                      {"LONGNA~1.ANS", "Long Name.ans"},
                                                      {"ZETA.TXT", "ZETA.TXT"}};
  for (const auto& name : names) {
    EXPECT_EQ(artview::find_host_file(name), host_of.at(name)) << name;
    EXPECT_EQ(artview::dos_host_path(name), host_of.at(name)) << name;
  }
}

TEST_F(DosNameLookup, CopyAndDelFindAliases) {
  write_file("a long piece one.ans", "one");
  write_file("a long piece two.ans", "two");
  artview::run_through_shell("Copy ALONGP~2.ANS COPIED.ANS > Nul");
  EXPECT_EQ(read("COPIED.ANS"), "two");
  artview::run_through_shell("Copy COPIED.ANS alongp~1.ans > Nul");  // over the aliased file
  EXPECT_EQ(read("a long piece one.ans"), "two");
  artview::run_through_shell("Del ALONGP~1.ANS");
  EXPECT_FALSE(fs::exists("a long piece one.ans"));
  EXPECT_TRUE(fs::exists("a long piece two.ans"));
}

TEST_F(DosNameLookup, PkunzipTakesAnAliasedArchive) {
  int err = 0;
  zip_t* z = zip_open("Pack of 2024.zip", ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  static const char data[] = "inside";
  zip_file_add(z, "MEMBER.ANS", zip_source_buffer(z, data, sizeof data - 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  artview::run_through_shell("Pkunzip -o PACKOF~1.ZIP MEMBER.ANS > Nul");
  EXPECT_EQ(read("MEMBER.ANS"), "inside");
  fs::remove("MEMBER.ANS");
  artview::run_through_shell("Pkunzip -o PACKOF~1 MEMBER.ANS > Nul");  // ".ZIP" added
  EXPECT_EQ(read("MEMBER.ANS"), "inside");
}

TEST_F(DosNameLookup, ProgramStartRunsAnAliasedProgram) {
  write_file("paint program.sh", "#!/bin/sh\necho ran > MARKER.TXT\n");
  fs::permissions("paint program.sh", fs::perms::owner_all, fs::perm_options::add);
  artview::run_through_shell("PAINTP~1.SH");
  EXPECT_EQ(read("MARKER.TXT"), "ran\n");
}

TEST_F(DosNameLookup, ModulePlayerOpensAnAliasedModule) {
  fs::copy_file(fs::path(QZ_DEMO_DIR) / "QUORVANE.MOD", "Quorvane theme (final).mod");
  std::int16_t status = -1;
  minimod::minimod_play(status, minimod::device_none, 8000, 0, minimod::song_end_repeat, "QUORVA~1.MOD");
  EXPECT_EQ(status, minimod::status_playing);
  minimod::minimod_stop();
  minimod::minimod_play(status, minimod::device_none, 8000, 0, minimod::song_end_repeat, "QUORVA~2.MOD");
  EXPECT_EQ(status, minimod::status_not_a_module);
}

}  // namespace
