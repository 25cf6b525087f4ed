// DOS names for host files: the alias rules, and every opener finding the
// host file from its DOS name.
#include "dos/dos_names.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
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
