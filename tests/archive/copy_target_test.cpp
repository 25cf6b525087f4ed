// COPY's target as hostile input: a link at the target name is never
// written through (its target stays as it was), not even one to a folder,
// and a FIFO there is refused at once instead of waited on. Command 6
// fills Temp.Dat through this COPY.
#include <sys/stat.h>

#include "archive_fixture.h"
#include "dos/command_line.h"

using namespace archive_test;
using artview::run_through_shell;

namespace {

using CopyTarget = InScratchDir;

TEST_F(CopyTarget, LinkOrFifoAtTheTargetIsRefusedAndWhatItPointsToIsUntouched) {
  const fs::path outside = base / "outside";
  fs::create_directory(outside);
  write_file(outside / "dotfile", "precious");
  write_file("CAT.ANS", "member bytes");
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(outside / "dotfile", "Temp.Dat"); }},
      {"dangling link", [&] { fs::create_symlink(outside / "new.dat", "Temp.Dat"); }},
      {"link to a folder", [&] { fs::create_directory_symlink(outside, "Temp.Dat"); }},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("Temp.Dat", 0666), 0); }},
  };
  for (const auto& c : cases) {
    c.make();
    const auto type_before = fs::symlink_status("Temp.Dat").type();
    console::clear_window();
    run_through_shell("Copy CAT.ANS Temp.Dat");
    EXPECT_EQ(row(1), "File creation error") << c.what;
    EXPECT_EQ(row(2), "        0 file(s) copied") << c.what;
    run_through_shell("Copy CAT.ANS Temp.Dat > Nul");  // as command 6 writes it
    EXPECT_EQ(fs::symlink_status("Temp.Dat").type(), type_before) << c.what;
    EXPECT_EQ(read_file(outside / "dotfile"), "precious") << c.what;
    EXPECT_EQ(names_in(outside), std::set<std::string>{"dotfile"}) << c.what;
    fs::remove("Temp.Dat");
  }
}

TEST_F(CopyTarget, LinkOrFifoAsTheSourceIsNotRead) {
  write_file(base / "secret", "not for the screen");
  fs::create_symlink(base / "secret", "LINK.ANS");
  ASSERT_EQ(::mkfifo("PIPE.ANS", 0666), 0);
  write_file("Temp.Dat", "kept");
  run_through_shell("Copy LINK.ANS Temp.Dat > Nul");
  run_through_shell("Copy PIPE.ANS Temp.Dat > Nul");
  EXPECT_EQ(read_file("Temp.Dat"), "kept");
}

}  // namespace
