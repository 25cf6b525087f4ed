// The application file as hostile ground: a replaced file keeps its
// permissions (a 600 file stays private), a new one gets the umask's; a
// link, FIFO or folder at the name is refused with its reason on the
// saving line and nothing it points to is touched; no temporary file stays
// behind, whatever way the run ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "joinform/application/application_file.h"
#include "support.h"
#include "support/scratch_dir.h"

using namespace joinform;
namespace fs = std::filesystem;

namespace {

using test_support::read_all;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Sets the umask for one scope.
struct ScopedUmask {
  mode_t old;
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
};

TEST(SaveApplicationFile, AReplacedFileKeepsItsPermissionsANewOneGetsTheUmasks) {
  test_support::ScratchDir dir("save_file");
  const ScopedUmask mask(022);
  const struct { mode_t before; } cases[] = {{0600}, {0640}, {0604}, {0444}};
  for (const auto& c : cases) {
    std::ofstream("QZ-ANSI.APP") << "address and phone of an earlier run";
    ASSERT_EQ(::chmod("QZ-ANSI.APP", c.before), 0);
    ASSERT_TRUE(save_application_file("QZ-ANSI.APP", "new text").ok());
    EXPECT_EQ(mode_of("QZ-ANSI.APP"), c.before) << std::oct << c.before;
    EXPECT_EQ(read_all("QZ-ANSI.APP"), "new text");
    fs::remove("QZ-ANSI.APP");
  }
  for (const mode_t umask_bits : {mode_t{022}, mode_t{077}, mode_t{027}}) {
    const ScopedUmask inner(umask_bits);
    ASSERT_TRUE(save_application_file("NEW-VGA.APP", "text").ok());
    EXPECT_EQ(mode_of("NEW-VGA.APP"), 0666 & ~umask_bits) << std::oct << umask_bits;
    fs::remove("NEW-VGA.APP");
  }
  EXPECT_TRUE(dir.names().empty()) << "a temporary file stayed";
}

TEST(SaveApplicationFile, ALinkFifoOrFolderAtTheNameIsRefusedAndLeftAsItIs) {
  test_support::ScratchDir dir("save_file");
  fs::create_directory("outside");
  std::ofstream("outside/dotfile") << "precious";
  const struct {
    const char* what;
    std::function<void()> make;
    console::FileProblem problem;
  } cases[] = {
      {"link", [] { fs::create_symlink("outside/dotfile", "QZ-MOD.APP"); }, console::FileProblem::link},
      {"dangling link", [] { fs::create_symlink("outside/new", "QZ-MOD.APP"); }, console::FileProblem::link},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("QZ-MOD.APP", 0600), 0); }, console::FileProblem::special},
      {"folder", [] { fs::create_directory("QZ-MOD.APP"); }, console::FileProblem::directory},
  };
  for (const auto& c : cases) {
    c.make();
    const auto type_before = fs::symlink_status("QZ-MOD.APP").type();
    const SaveResult r = save_application_file("QZ-MOD.APP", "application text");
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.problem, c.problem) << c.what;
    EXPECT_EQ(fs::symlink_status("QZ-MOD.APP").type(), type_before) << c.what;
    EXPECT_EQ(read_all("outside/dotfile"), "precious") << c.what;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-MOD.APP", "outside"})) << c.what;
    fs::remove("QZ-MOD.APP");
  }
}

// A temporary name already taken (by a file or a link) is passed over, and
// the link's target is not written.
TEST(SaveApplicationFile, ATakenTemporaryNameIsPassedOver) {
  test_support::ScratchDir dir("save_file");
  std::ofstream("victim") << "precious";
  const std::string first_temp = ".QZ-ANSI.APP." + std::to_string(::getpid()) + ".0.tmp";
  fs::create_symlink("victim", first_temp);
  ASSERT_TRUE(save_application_file("QZ-ANSI.APP", "text").ok());
  EXPECT_EQ(read_all("victim"), "precious");
  EXPECT_EQ(read_all("QZ-ANSI.APP"), "text");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"QZ-ANSI.APP", "victim", first_temp}));
}

// On the screen: the reason and the run-time error on the saving line,
// then the name is asked again and a plain name saves.
class SaveOverALink : public qz_test::JoinformTest {};

TEST_F(SaveOverALink, TheSavingLineSaysItIsALinkAndTheRetrySaves) {
  test_support::ScratchDir dir("save_file");
  std::ofstream("dotfile") << "precious";
  fs::create_symlink("dotfile", "QZ-CODER.APP");
  app.role = ApplicantRole::coder;
  std::string failure_line;
  int asks = 0;
  hb.on_wait = [&](console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    if (++asks == 1) {
      b.type("qz\r");
    } else if (asks == 2) {
      failure_line = row(2);
      b.type("ok\r");
    }
  };
  write_application();
  EXPECT_TRUE(failure_line.starts_with(" ■ SAVING  . . . FAILED: it is a symbolic link")) << failure_line;
  EXPECT_NE(failure_line.find("(run-time error 5)"), std::string::npos) << failure_line;
  EXPECT_EQ(read_all("dotfile"), "precious");
  EXPECT_TRUE(fs::is_symlink("QZ-CODER.APP"));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"OK-CODER.APP", "QZ-CODER.APP", "dotfile"}));
  EXPECT_EQ(row(2), " ■ SAVING  . . . DONE!");
}

}  // namespace
