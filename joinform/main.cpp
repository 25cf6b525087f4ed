// joinform: the Quorvane application generator.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "console/backend.h"
#include "console/console.h"
#include "console/program.h"
#include "console/terminal.h"
#include "joinform/startup.h"

namespace {

constexpr const char* usage =
    "Usage: joinform [--help | --version]\n"
    "\n"
    "The Quorvane application generator: choose the role you apply for, fill in\n"
    "the personal and skill forms, and joinform writes your application to a\n"
    "file named from your initials and the role (for example XY-ANSI.APP) in the\n"
    "current directory. Needs an 80 x 25 terminal.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  console::set_program_name("joinform");
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("joinform (The Quorvane Application Generator, K.T.F.) 1.1");
      return 0;
    }
    std::fprintf(stderr, "joinform: unknown option %s\nTry 'joinform --help'.\n", argv[1]);
    return 2;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("joinform: needs a terminal: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  // The terminal outlives the body: its restore runs on the clean-up path.
  std::unique_ptr<console::Backend> terminal;
  return console::run_program([&]() -> int {
    terminal = console::start_terminal();
    console::start_console(*terminal);
    console::install_signal_handlers();
    joinform::run_joinform();
  });
}
