// "Temp.Dat" as hostile input: whatever stands at the name that is not a
// plain file ends the start-up with a message and run-time error 5 before
// any screen, and nothing it points to is touched; the file goes at every
// way out; the archive scratch folder survives a TMPDIR that is missing;
// a picked program that cannot run leaves its message on the screen until
// Enter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "artview/archive.h"
#include "console/safe_file.h"
#include "support/scratch_dir.h"
#include "viewer_fixture.h"

using namespace viewer_test;
namespace fs = std::filesystem;

namespace {

using test_support::read_all;

class ScratchFile : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    driver.attach(hb);
  }
  // The run to its end: exit code and the message it ends with.
  std::pair<int, std::string> run() {
    try {
      artview::run_artview(hb);
    } catch (const console::ProgramExit& e) {
      console::run_cleanups();
      return {e.code, e.message};
    } catch (const console::ScriptExhausted& e) {
      console::run_cleanups();
      ADD_FAILURE() << "the run waited for keys:\n" << e.screen;
    }
    return {-1, {}};
  }
  console::HeadlessBackend hb;
  Driver driver;
};

TEST_F(ScratchFile, AnythingButAPlainFileAtTheNameEndsTheStartUpAndIsLeftAlone) {
  const fs::path outside = dir / "outside";
  fs::create_directory(outside);
  write_file(outside / "dotfile", "precious");
  const struct {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(outside / "dotfile", "Temp.Dat"); }, "symbolic link"},
      {"dangling link", [&] { fs::create_symlink(outside / "new", "Temp.Dat"); }, "symbolic link"},
      {"link to a folder", [&] { fs::create_directory_symlink(outside, "Temp.Dat"); }, "symbolic link"},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("Temp.Dat", 0666), 0); }, "FIFO"},
      {"folder", [] { fs::create_directory("Temp.Dat"); }, "folder"},
      // A second name of someone's file: truncated, it would lose what it holds.
      {"hard link", [&] { fs::create_hard_link(outside / "dotfile", "Temp.Dat"); }, "other hard links"},
  };
  for (const auto& c : cases) {
    c.make();
    const fs::file_status before = fs::symlink_status("Temp.Dat");
    const auto [code, message] = run();
    EXPECT_EQ(code, 5) << c.what;
    EXPECT_NE(message.find("cannot create Temp.Dat: "), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find("(run-time error 5)"), std::string::npos) << message;
    EXPECT_EQ(hb.presents, 0) << c.what << ": a screen was drawn";
    // The thing at the name and what it points to are as they were,
    // clean-up path included.
    EXPECT_EQ(fs::symlink_status("Temp.Dat").type(), before.type()) << c.what;
    EXPECT_EQ(read_all(outside / "dotfile"), "precious") << c.what;
    EXPECT_FALSE(fs::exists(outside / "new")) << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << c.what;
    fs::remove("Temp.Dat");
  }
}

TEST(PlainFile, OpensOnlyRegularFilesAndTruncatesOnlyThem) {
  test_support::ScratchDir scratch("plain_file");
  std::ofstream("kept") << "kept";
  fs::create_symlink("kept", "link");
  const console::PlainFile via_link = console::open_plain_file("link", O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_FALSE(via_link.ok());
  EXPECT_EQ(via_link.problem, console::FileProblem::link);
  EXPECT_EQ(read_all("kept"), "kept");
  EXPECT_EQ(console::open_plain_file("/dev/null", O_WRONLY | O_TRUNC).problem, console::FileProblem::special);
  EXPECT_EQ(console::open_plain_file("missing", O_RDONLY).problem, console::FileProblem::system);
  EXPECT_EQ(console::open_plain_file("missing", O_RDONLY).err, ENOENT);

  // A file with a second name is read, never written.
  std::ofstream("shared") << "shared";
  fs::create_hard_link("shared", "second name");
  for (const int flags : {O_WRONLY | O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_APPEND}) {
    const console::PlainFile linked = console::open_plain_file("second name", flags);
    EXPECT_FALSE(linked.ok()) << flags;
    EXPECT_EQ(linked.problem, console::FileProblem::hard_link) << flags;
  }
  EXPECT_EQ(read_all("shared"), "shared");
  EXPECT_EQ(console::check_plain_name("shared").problem, console::FileProblem::hard_link);
  const console::PlainFile reading = console::open_plain_file("second name", O_RDONLY);
  EXPECT_TRUE(reading.ok());
  ::close(reading.fd);

  const console::PlainFile f = console::open_plain_file("kept", O_WRONLY | O_TRUNC);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(::fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again once checked
  ::close(f.fd);
  EXPECT_EQ(read_all("kept"), "");
}

TEST_F(ScratchFile, GoesOnTheCleanUpPathOfABreakButALinkPutThereStays) {
  driver.steps = {[](console::HeadlessBackend& b) {
    EXPECT_TRUE(fs::is_regular_file("Temp.Dat"));
    console::request_break(console::exit_break);  // Ctrl+C or SIGTERM
    b.type("x");
  }};
  EXPECT_EQ(run().first, console::exit_break);
  EXPECT_FALSE(fs::exists(fs::symlink_status("Temp.Dat")));

  write_file("target", "precious");
  driver.next = 0;
  driver.steps = {[](console::HeadlessBackend& b) {
    fs::remove("Temp.Dat");
    fs::create_symlink("target", "Temp.Dat");
    console::request_break(console::exit_break);
    b.type("x");
  }};
  EXPECT_EQ(run().first, console::exit_break);
  EXPECT_TRUE(fs::is_symlink("Temp.Dat"));
  EXPECT_EQ(read_all("target"), "precious");
}

TEST_F(ScratchFile, MissingTmpdirFallsBackToTheDefaultTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (dir / "no-such-folder").c_str(), 1);
  std::string scratch_dir;
  driver.steps = {[&](console::HeadlessBackend& b) {
    EXPECT_TRUE(row(20).starts_with("Your Command")) << row(20);
    scratch_dir = artview::archive_scratch_dir();
    b.type("9");
  }};
  const auto [code, message] = run();
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(code, 0) << message;
  EXPECT_EQ(scratch_dir.rfind(std::string(P_tmpdir) + "/artview.", 0), 0u) << scratch_dir;
  EXPECT_FALSE(fs::exists(scratch_dir));  // removed at the end all the same
}

// The picked program's failure stays on the screen with the press-Enter
// prompt, and the menu comes back only after Enter.
TEST_F(ScratchFile, PictureProgramThatCannotRunShowsItsMessageUntilEnter) {
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  const fs::path empty_bin = dir / "bin";
  fs::create_directory(empty_bin);
  setenv("PATH", empty_bin.c_str(), 1);  // no dosbox
  const struct {
    const char* name;
    const char* bytes;
    bool executable;
    const char* message;
  } cases[] = {
      {"LOCKED.EXE", "#!/bin/sh\necho ran > RAN\n", false, "Access denied"},
      {"GAME.EXE", "MZ a DOS program", true, "Cannot run GAME.EXE: it is a DOS program and no DOS emulator"},
  };
  for (const auto& c : cases) {
    write_file(c.name, c.bytes);
    if (c.executable) fs::permissions(c.name, fs::perms::owner_all, fs::perm_options::add);
    std::string seen_row1, seen_row25;
    int menus_before_enter = -1;
    int menus = 0;
    driver.next = 0;
    driver.steps = {[](console::HeadlessBackend& b) { b.type("7"); },
                    [](console::HeadlessBackend& b) { b.type("\r"); },  // the one program in the list
                    [&](console::HeadlessBackend& b) {
                      seen_row1 = row(1);
                      seen_row25 = row(25);
                      menus_before_enter = menus;
                      b.type("\r");
                    },
                    [](console::HeadlessBackend& b) { b.type("9"); }};
    auto inner = hb.on_wait;
    hb.on_wait = [&](console::HeadlessBackend& b) {
      if (row(20).starts_with("Your Command")) ++menus;
      inner(b);
    };
    const auto [code, message] = run();
    hb.on_wait = inner;
    EXPECT_EQ(code, 0) << message;
    EXPECT_EQ(seen_row1.rfind(c.message, 0), 0u) << c.name << ": " << seen_row1;
    EXPECT_EQ(seen_row25, "Press [Enter] :") << c.name;
    EXPECT_EQ(menus_before_enter, 1) << c.name << ": the menu came back before Enter";
    EXPECT_FALSE(fs::exists("RAN"));
    fs::remove(c.name);
  }
  setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
