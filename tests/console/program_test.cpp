/*
 * Checks how a console program starts, fails and ends: errno values become run-time error numbers,
 * outside text is escaped for display, and closed standard descriptors are filled. The other tests
 * pass a body to run_program, which turns a normal return, end_program, fail_io, an exception or a
 * break into an exit code and then runs the registered clean-ups. Clean-ups, farewell rows and the
 * farewell renderer are set through free functions rather than on an object, so a test has to use
 * up or reset what it registers. Tests that touch the screen call start_console with a
 * HeadlessBackend first.
 */
#include "console/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

using namespace console;

namespace {

TEST(RunTimeErrors, ErrnoMapsToDosNumbers) {
  // The same errno can give two numbers: EIO is 100 when reading and 101 when writing, which is
  // why the direction is part of each case.
  const struct {
    int err;
    bool writing;
    int code;
  } cases[] = {{ENOENT, false, 2}, {ENOTDIR, false, 3}, {ENAMETOOLONG, false, 3}, {EMFILE, false, 4},
               {EACCES, true, 5},  {EPERM, true, 5},    {EISDIR, false, 5},       {EBADF, false, 6},
               {EROFS, true, 150}, {ENOSPC, true, 101}, {EDQUOT, true, 101},      {EFBIG, true, 101},
               {EIO, false, 100},  {EIO, true, 101}};
  for (const auto& c : cases) EXPECT_EQ(runtime_error_number(c.err, c.writing), c.code) << c.err;
}

TEST(Printable, ControlCharactersFromOutsideAreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x9b31m" in
  // one piece would read 9b31 as a single number. The NUL case passes its length, 5, since a plain
  // C string would end at the NUL. Backslashes already in the text stay single, so the escaped
  // form cannot be turned back unambiguously.
  const Case cases[] = {
      {"PLAIN.ANS", "PLAIN.ANS"},
      {"\x1b]0;pwned\x07.ans", "\\e]0;pwned\\x07.ans"},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},            // U+009B, CSI as a C1 control
      {"\xc2\x85", "\\xc2\\x85"},  // U+0085, NEL
      {"\x9b"
       "31m",
       "\\x9b31m"},  // CSI as a lone byte: not UTF-8
      {"caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x8e\xa8", "caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x8e\xa8"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is text
      {"cut \xe2\x96", "cut \\xe2\\x96"},
      {"\xc0\x9b", "\\xc0\\x9b"},           // an overlong CSI
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"C:\\DOS\\A.ANS", "C:\\DOS\\A.ANS"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

// Each combination of closed standard descriptors, in a child process:
// the closed ones are /dev/null afterwards, the open ones are untouched,
// and the next file opened is not one of them.
TEST(StandardDescriptors, ClosedOnesAreFilledWithDevNull) {
  struct stat null_st {};
  ASSERT_EQ(::stat("/dev/null", &null_st), 0);
  // Bit fd of closed means that descriptor fd starts out closed: 5 closes 0 and 2 and leaves 1
  // open.
  for (int closed = 0; closed < 8; ++closed) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each standard descriptor that stays open is the pipe's write end.
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) {
          ::close(fd);
        } else {
          ::dup2(pipe_fds[1], fd);
        }
      }
      // A pipe end numbered 0 to 2 is itself one of the descriptors under test by now, so only
      // higher numbers are closed.
      if (pipe_fds[0] > 2) ::close(pipe_fds[0]);
      if (pipe_fds[1] > 2) ::close(pipe_fds[1]);
      fill_standard_descriptors();
      // The child reports through its exit status: bits 0-2 for a descriptor still closed, bits
      // 3-5 for one that is wrongly null or wrongly not null, bit 6 for the last open. All of them
      // together make 127, which fits the eight bits waitpid passes on.
      int result = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) result |= 1 << fd;  // still closed
        // A pipe is no character device, so an untouched descriptor cannot pass for /dev/null.
        // After a failed fstat, st is still zeroed and counts as not null.
        const bool is_null = S_ISCHR(st.st_mode) && st.st_rdev == null_st.st_rdev;
        if (is_null != ((closed & (1 << fd)) != 0)) result |= 8 << fd;
      }
      // open returns the lowest free number, so 2 or less means a gap was left; a failed open, -1,
      // is caught as well.
      if (::open("/dev/null", O_RDONLY) <= 2) result |= 64;
      ::_exit(result);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed set " << closed;
  }
}

TEST(CleanupPath, EndProgramUnwindsRunsCleanupsInReverseAndReturnsCode) {
  std::vector<std::string> order;
  at_cleanup("first", [&] { order.push_back("first"); });
  at_cleanup("second", [&] { order.push_back("second"); });
  // The return type is spelled out because a body without a return statement would otherwise be
  // deduced as void.
  const int code = run_program([]() -> int { end_program(42); });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  // Clean-ups run once.
  order.clear();
  // Nothing is registered between the two runs, so an entry in order could only come from a
  // clean-up kept from the first.
  EXPECT_EQ(run_program([] { return 0; }), 0);
  EXPECT_TRUE(order.empty());
}

TEST(CleanupPath, FailedFileOperationEndsWithItsNumberAndNamesTheFile) {
  testing::internal::CaptureStderr();
  const int code = run_program([]() -> int { fail_io("create", "Temp.Dat", EROFS, true); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 150);
  EXPECT_NE(err.find("cannot create Temp.Dat"), std::string::npos) << err;
  EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
  EXPECT_NE(err.find("run-time error 150"), std::string::npos) << err;
}

TEST(CleanupPath, UncaughtExceptionStillCleansUp) {
  bool cleaned = false;
  at_cleanup("x", [&] { cleaned = true; });
  // Capturing keeps the report of the exception out of the test output; its text is not checked.
  testing::internal::CaptureStderr();
  const int code = run_program([]() -> int { throw std::runtime_error("boom"); });
  testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_TRUE(cleaned);
}

TEST(CleanupPath, BreakEndsAtNextConsoleReadOrWrite) {
  HeadlessBackend hb;
  start_console(hb);
  hb.type("abc");
  int written = 0;
  const int code = run_program([&]() -> int {
    write_char('a');
    ++written;
    request_break(exit_break);  // as the SIGINT handler does
    write_char('b');            // never happens
    ++written;
    return 0;
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(written, 1);
  // Columns and rows count from 1: 'a' went to column 1, so 'b' would have been at column 2.
  EXPECT_EQ(cell_at(2, 1).ch, ' ');
}

TEST(CleanupPath, SignalsRaiseTheBreak) {
  install_signal_handlers();
  HeadlessBackend hb;
  start_console(hb);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // raise returns only after the handler has run, so the flag can be tested at once.
    std::raise(sig);
    EXPECT_TRUE(break_requested()) << sig;
    EXPECT_EQ(run_program([]() -> int {
                read_key();
                return 0;
              }),
              255)
        << sig;
  }
}

}  // namespace

// Rows left behind: written by the renderer the terminal backend installs,
// as plain text where there is none, and only once.
TEST(CleanupPath, RowsLeftBehindAreWrittenAfterTheCleanUps) {
  console::HeadlessBackend hb;
  console::start_console(hb);
  console::goto_xy(1, 2);
  console::write_text("bye  ");
  console::cell_at(1, 3) = console::ScreenCell{0xFE, 0x0C};  // a light red square
  testing::internal::CaptureStdout();
  console::run_program([] {
    console::set_farewell_rows(1, 3);
    return 0;
  });
  // Row 1 is blank and gives an empty line, row 2 loses its trailing blanks, and byte 0xFE comes
  // out as U+25A0 in UTF-8.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nbye\n\xE2\x96\xA0\n");

  std::vector<std::string> calls;
  console::set_farewell_renderer(
      [&](const std::array<console::ScreenCell, console::screen_size>& cells, int first, int last, bool ice) {
        // Index 160 is the first cell of row 3 (2 * 80), the square stored above with attribute
        // 0x0C, hence the 12 in "2-3 12".
        calls.push_back(std::to_string(first) + "-" + std::to_string(last) + (ice ? " ice " : " ") +
                        std::to_string(cells[160].attr));
        return std::string("drawn\n");
      });
  testing::internal::CaptureStdout();
  console::run_program([] {
    console::set_farewell_rows(2, 3);
    return 0;
  });
  // This run sets no rows, so it must neither call the renderer nor print a second "drawn".
  console::run_program([] { return 0; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "drawn\n");
  EXPECT_EQ(calls, std::vector<std::string>{"2-3 12"});
  // The renderer holds a reference to calls, so it is removed before that vector goes out of
  // scope.
  console::set_farewell_renderer(nullptr);
}
