// DOS names for host files: the alias rules, and every opener finding the
// host file from its DOS name.
#include "dos/dos_names.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory_resource>
#include <random>
#include <set>
#include <sstream>

#include "console/cp437.h"
#include "dos/command_line.h"
#include "dos/program_start.h"
#include "music/minimod.h"
#include "music/zip_job.h"
#include "support/dos_alias.h"
#include "viewer_fixture.h"

using namespace viewer_test;
using artview::dos_names;
namespace fs = std::filesystem;

namespace {

using test_support::expected_alias;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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
       {expected_alias("al_clX-al.ans"), expected_alias("longname1.ansi"), expected_alias("verylongname"),
        expected_alias("x.ansi")}},
      {"two dots", {"a.b.ans", "file.tar.gz"}, {expected_alias("a.b.ans"), expected_alias("file.tar.gz")}},
      {"characters DOS forbids and blanks",
       {"a+b.ans", "my file.ans", "x[1].a;s", "q=r,s.ans", "NAME.", " .ans", " x y.ans"},
       {expected_alias("a+b.ans"), expected_alias("my file.ans"), expected_alias("x[1].a;s"),
        expected_alias("q=r,s.ans"), expected_alias("NAME."), expected_alias(" .ans"),
        expected_alias(" x y.ans")}},
      {"same stem, other extension",
       {"pictures1.ans", "pictures1.asc"},
       {expected_alias("pictures1.ans"), expected_alias("pictures1.asc")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_names(c.host), c.dos) << c.what;
  }
}

// The hash is part of every alias ever shown: these stay as they are from
// one version to the next, or yesterday's alias would show another piece.
TEST(DosNames, AliasesOfKnownNamesStay) {
  using namespace cp437::literals;
  const struct {
    const char* host;
    const char* alias;
  } cases[] = {
      {"al_clX-al.ans", "ALE39A~1.ANS"}, {"longname1.ansi", "LO8AE6~1.ANS"}, {"verylongname", "VE932D~1"},
      {"x.ansi", "X74D3~1.ANS"},         {"file.tar.gz", "FI5389~1.GZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_names({c.host}), std::vector<std::string>{c.alias}) << c.host;
}

// Names outside plain ASCII: the letters CP437 has stand as themselves,
// whatever has no glyph (or is no UTF-8) as "_", and the hash is taken over
// the host's own bytes, so two names that look alike differ.
TEST(DosNames, AliasesOfNamesOutsideAscii) {
  const struct {
    const char* host;
    const char* letters;
    const char* ext;
  } cases[] = {
      {"snow☃.ans", "SN", "ANS"},
      {"ctl\x01.ans", "CT", "ANS"},
      {"Ørsted.ans", "_R", "ANS"},
      {"bad\xff.ans", "BA", "ANS"},
      {"\xe9t\xe9.ans", "_T", "ANS"},
      {"\xc3(.ans", "_(", "ANS"},
      {"a\xc2\xa0"
       "b.ans",
       "A_", "ANS"},  // the blank without a break is no DOS character
      {"☃☃.☃", "__", "_"},
  };
  std::set<std::string> seen;
  for (const auto& c : cases) {
    const std::string alias = dos_names({c.host})[0];
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(artview::alias_hash(c.host)));
    EXPECT_EQ(alias, std::string(c.letters) + hex + "~1." + c.ext) << c.host;
    EXPECT_TRUE(seen.insert(alias).second) << c.host;
  }
  EXPECT_NE(artview::alias_hash("Art Piece.ans"), artview::alias_hash("art piece.ans"));
}

// Names whose stem letters, hash and extension are all the same: found by
// trying numbered names until `count` of them share one alias basis.
std::vector<std::string> colliding_names(std::string_view stem, int count) {
  std::map<std::string, std::vector<std::string>> by_alias;
  for (int i = 0;; ++i) {
    std::string name = std::string(stem) + std::to_string(i) + ".ansi";
    auto& group = by_alias[expected_alias(name)];
    group.push_back(std::move(name));
    if (static_cast<int>(group.size()) == count) return group;
  }
}

// The same long name gets the same alias in any folder: alone, among
// others, in any order the directory gives them.
TEST(DosNames, AnAliasDependsOnlyOnItsName) {
  // A pack of names without a true collision among them (which could
  // renumber one), as most packs are.
  std::vector<std::string> pack;
  std::set<std::string> bases;
  for (int i = 0; pack.size() < 300; ++i) {
    std::string name = "ANSI_Showcase piece " + std::to_string(i) + ".ans";
    if (bases.insert(expected_alias(name)).second) pack.push_back(std::move(name));
  }
  std::minstd_rand random(11);
  for (int folder = 0; folder < 20; ++folder) {
    std::vector<std::string> names = pack;
    std::shuffle(names.begin(), names.end(), random);
    names.resize(static_cast<std::size_t>(1 + random() % names.size()));
    names.push_back("one more file " + std::to_string(folder) + ".gif");
    const auto dos = dos_names(names);
    std::map<std::string, int> per_alias;
    for (const auto& d : dos) ++per_alias[d];
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(per_alias[dos[i]], 1) << dos[i];
      EXPECT_EQ(dos[i], expected_alias(names[i])) << names[i];
    }
  }
}

// Only a true collision takes a number past 1: those names are numbered in
// case-blind order, an alias an 8.3 name holds is skipped, and from ~10 on
// the stem gives up a character per digit without meeting another alias.
TEST(DosNames, TrueCollisionsAreNumbered) {
  const auto pair = colliding_names("ANSI_S", 2);  // in the order they were made
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(dos_names({pair[1], pair[0]}),
            (std::vector<std::string>{expected_alias(pair[1], 2), expected_alias(pair[0], 1)}))
      << "numbered in sorted order, not the directory's";
  const std::string held = expected_alias(pair[0], 1);
  EXPECT_EQ(dos_names({pair[0], held}), (std::vector<std::string>{expected_alias(pair[0], 2), held}));
  EXPECT_EQ(dos_names({pair[0], "other.ansi"})[0], expected_alias(pair[0], 1)) << "no collision, no number";

  const auto dozen = colliding_names("piece", 12);
  const auto dos = dos_names(dozen);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dozen.size(); ++i) {
    EXPECT_TRUE(artview::fits_dos_name(dos[i])) << dos[i];
    EXPECT_TRUE(seen.insert(dos[i]).second) << dos[i];
  }
  std::vector<std::string> sorted = dozen;
  std::sort(sorted.begin(), sorted.end());
  const auto index_of = [&](const std::string& n) {
    return static_cast<int>(std::find(sorted.begin(), sorted.end(), n) - sorted.begin()) + 1;
  };
  for (std::size_t i = 0; i < dozen.size(); ++i)
    EXPECT_EQ(dos[i], expected_alias(dozen[i], index_of(dozen[i])));
  // A stem cut for ~10 can meet another name's alias: both stay distinct.
  const std::string cut_alias = expected_alias(sorted[9], 10);
  std::vector<std::string> with_other = dozen;
  with_other.push_back(cut_alias);  // an 8.3 name that holds it
  const auto renumbered = dos_names(with_other);
  EXPECT_EQ(renumbered.back(), cut_alias);
  EXPECT_EQ(std::count(renumbered.begin(), renumbered.end(), cut_alias), 1);
}

// 70,000 long names that share their first six characters: every one gets
// an alias of its own, which is its own alias alone unless its hash
// collides, and nothing spins (the numbers are 32 bits).
TEST(DosNames, SeventyThousandNamesWithOneStem) {
  std::vector<std::string> names;
  for (int i = 0; i < 70000; ++i) names.push_back("ANSI_Showcase_" + std::to_string(i) + ".ans");
  const auto dos = dos_names(names);
  std::map<std::string, int> groups;  // names a basis holds
  for (const auto& n : names) ++groups[expected_alias(n)];
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(artview::fits_dos_name(dos[i])) << dos[i];
    ASSERT_TRUE(seen.insert(dos[i]).second) << dos[i];
    if (groups[expected_alias(names[i])] == 1) {
      ASSERT_EQ(dos[i], expected_alias(names[i])) << names[i];
    }
  }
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
  const std::string first = expected_alias("al_clX-al.ans"), second = expected_alias("al_clX-bl.ans");
  const std::string inner = expected_alias("inner piece.ans");
  const std::string lower_second = lower(second);
  const struct {
    std::string dos;
    const char* host;
  } cases[] = {
      {first, "al_clX-al.ans"},
      {lower_second, "al_clX-bl.ans"},
      {"Short.ans", "Short.ans"},
      {"SHORT.ANS", "Short.ans"},
      {
          expected_alias("al_clX-al.ans", 2),
          "",
      },
      {"sub dir/" + inner, "sub dir/inner piece.ans"},
      {"sub dir\\" + inner, "sub dir/inner piece.ans"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(artview::dos_host_path(c.dos), *c.host ? std::string(c.host) : c.dos) << c.dos;
  }
  EXPECT_EQ(artview::find_host_file("", second), "al_clX-bl.ans");
  EXPECT_EQ(artview::find_host_file("sub dir", inner), "sub dir/inner piece.ans");
  EXPECT_EQ(artview::find_host_file("", expected_alias("al_clX-al.ans", 9)), std::nullopt);
  // A folder gets no alias: only ordinary files are listed.
  fs::create_directory("long folder name");
  EXPECT_EQ(artview::find_host_file("", expected_alias("long folder name")), std::nullopt);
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
  const std::string held_alias = expected_alias("al_clX-al.ans");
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
      // Capitals first, for accented letters as for plain ones, and the
      // commands and the openers alike.
      {"accented variants: capitals first",
       {{'f', "été.ans", ""}, {'f', "ÉTÉ.ANS", ""}},
       std::string("Été.ans"_cp437),
       "ÉTÉ.ANS",
       "ÉTÉ.ANS"},
      {"accented variants, the other way round",
       {{'f', "Été.ans", ""}, {'f', "été.ans", ""}},
       std::string("ÉTÉ.ANS"_cp437),
       "Été.ans",
       "Été.ans"},
      {"a name CP437 holds as a control byte leads to its own file",
       {{'f', "☺.ans", ""}},
       "\x01.ANS",
       "☺.ans",
       "\x01.ANS"},
      {"accented case variant", {{'f', "été.ans", ""}}, std::string("ÉTÉ.ANS"_cp437), "été.ans", "été.ans"},
      {"long name by its alias",
       {{'f', "Long Name.ans", ""}},
       lower(expected_alias("Long Name.ans")),
       "Long Name.ans",
       "Long Name.ans"},
      {"long name in another case: a command finds it, the openers list only its alias",
       {{'f', "Long Name.ans", ""}},
       "LONG NAME.ANS",
       "Long Name.ans",
       "LONG NAME.ANS"},
      {"an alias no file has",
       {{'f', "Long Name.ans", ""}},
       expected_alias("Long Name.ans", 2),
       nullptr,
       expected_alias("Long Name.ans", 2)},
      {"an 8.3 name holding an alias wins it",
       {{'f', "al_clX-al.ans", ""}, {'f', expected_alias("al_clX-al.ans"), ""}},
       lower(expected_alias("al_clX-al.ans")),
       held_alias.c_str(),
       held_alias},
      {"the long name takes the next alias",
       {{'f', "al_clX-al.ans", ""}, {'f', expected_alias("al_clX-al.ans"), ""}},
       expected_alias("al_clX-al.ans", 2),
       "al_clX-al.ans",
       "al_clX-al.ans"},
      {"a folder of that name", {{'d', "Pics", ""}}, "PICS", "Pics", "PICS"},
      {"a folder by its exact name", {{'d', "Pics", ""}}, "Pics", "Pics", "Pics"},
      {"a long folder name gets no alias",
       {{'d', "long folder", ""}},
       expected_alias("long folder"),
       nullptr,
       expected_alias("long folder")},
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
       expected_alias("linked long.ans"),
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
      {"directory part and an alias", sub, "sub dir/" + expected_alias("inner piece.ans"),
       "sub dir/inner piece.ans", "sub dir/inner piece.ans"},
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
  const std::string paint_alias = expected_alias("paint program.exe");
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
      {"bin", paint_alias.c_str(), "bin/paint program.exe"},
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

// A folder of a program's name, or one first in case-blind order, never
// hides the program beside it.
TEST(DosNameResolver, AFolderDoesNotHideAProgram) {
  const test_support::ScratchDir folder("dos_names_case");
  make_entries(
      {{'d', "Paint.exe", ""}, {'f', "paint.EXE", ""}, {'d', "DRAW.COM", ""}, {'f', "Draw.com", ""}});
  EXPECT_EQ(artview::find_host_file("", "PAINT.EXE"), "Paint.exe");  // the commands see any entry
  EXPECT_EQ(artview::find_host_regular_file("", "PAINT.EXE"), "paint.EXE");
  EXPECT_EQ(artview::find_host_regular_file("", "DRAW.COM"), "Draw.com");
  EXPECT_EQ(artview::command::find_program("PAINT"), "./paint.EXE");
  EXPECT_EQ(artview::command::find_program("DRAW"), "./Draw.com");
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
  const std::map<std::string, std::string> host_of = {{"Art.ans", "Art.ans"},
                                                      {"Link.ans", "Link.ans"},
                                                      {expected_alias("linked long.ans"), "linked long.ans"},
                                                      {expected_alias("Long Name.ans"), "Long Name.ans"},
                                                      {"ZETA.TXT", "ZETA.TXT"}};
  // Sorted case-blind: for these ASCII names, as their capitals sort.
  std::vector<std::string> expected;
  for (const auto& [dos, host] : host_of) expected.push_back(dos);
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  EXPECT_EQ(names, expected);
  for (const auto& name : names) {
    EXPECT_EQ(artview::find_host_file(name), host_of.at(name)) << name;
    EXPECT_EQ(artview::dos_host_path(name), host_of.at(name)) << name;
  }
}

TEST_F(DosNameLookup, CopyAndDelFindAliases) {
  write_file("a long piece one.ans", "one");
  write_file("a long piece two.ans", "two");
  artview::run_through_shell("Copy " + expected_alias("a long piece two.ans") + " COPIED.ANS > Nul");
  EXPECT_EQ(read("COPIED.ANS"), "two");
  artview::run_through_shell("Copy COPIED.ANS " + lower(expected_alias("a long piece one.ans")) +
                             " > Nul");  // over the aliased file
  EXPECT_EQ(read("a long piece one.ans"), "two");
  artview::run_through_shell("Del " + expected_alias("a long piece one.ans"));
  EXPECT_FALSE(fs::exists("a long piece one.ans"));
  EXPECT_TRUE(fs::exists("a long piece two.ans"));
}

TEST_F(DosNameLookup, PkunzipTakesAnAliasedArchive) {
  // The viewer's reader: the helper.
  archive::set_zip_opener(minimod::open_zip_in_helper);
  int err = 0;
  zip_t* z = zip_open("Pack of 2024.zip", ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  static const char data[] = "inside";
  zip_file_add(z, "MEMBER.ANS", zip_source_buffer(z, data, sizeof data - 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  const std::string zip_alias = expected_alias("Pack of 2024.zip");
  artview::run_through_shell("Pkunzip -o " + zip_alias + " MEMBER.ANS > Nul");
  EXPECT_EQ(read("MEMBER.ANS"), "inside");
  fs::remove("MEMBER.ANS");
  artview::run_through_shell("Pkunzip -o " + zip_alias.substr(0, zip_alias.find('.')) +
                             " MEMBER.ANS > Nul");  // ".ZIP" added
  EXPECT_EQ(read("MEMBER.ANS"), "inside");
}

TEST_F(DosNameLookup, ProgramStartRunsAnAliasedProgram) {
  write_file("paint program.sh", "#!/bin/sh\necho ran > MARKER.TXT\n");
  fs::permissions("paint program.sh", fs::perms::owner_all, fs::perm_options::add);
  artview::run_through_shell(expected_alias("paint program.sh"));
  EXPECT_EQ(read("MARKER.TXT"), "ran\n");
}

TEST_F(DosNameLookup, ModulePlayerOpensAnAliasedModule) {
  fs::copy_file(fs::path(QZ_DEMO_DIR) / "QUORVANE.MOD", "Quorvane theme (final).mod");
  std::int16_t status = -1;
  minimod::minimod_play(status, minimod::device_none, 8000, 0, minimod::song_end_repeat,
                        expected_alias("Quorvane theme (final).mod"));
  EXPECT_EQ(status, minimod::status_playing);
  minimod::minimod_stop();
  minimod::minimod_play(status, minimod::device_none, 8000, 0, minimod::song_end_repeat,
                        expected_alias("Quorvane theme (final).mod", 2));
  EXPECT_EQ(status, minimod::status_not_a_module);
}

}  // namespace
