// joinform: the Quorvane application generator.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/backend.h"
#include "console/colour_mode.h"
#include "console/console.h"
#include "console/program.h"
#include "console/terminal.h"
#include "joinform/startup.h"

namespace {

constexpr const char* usage =
    "Usage: joinform [--colours=MODE] [--help | --version]\n"
    "\n"
    "The Quorvane application generator: choose the role you apply for, fill in\n"
    "the personal and skill forms, and joinform writes your application to a\n"
    "file named from your initials and the role (for example XY-ANSI.APP) in the\n"
    "current directory. Needs an 80 x 25 terminal.\n"
    "\n"
    "  --colours=MODE  auto, 24bit, 256, 16, 8 or mono on the terminal\n"
    "                  (auto: 24-bit where COLORTERM or terminfo says so, else\n"
    "                  as many as terminfo gives)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  console::fill_standard_descriptors();
  console::set_program_name("joinform");
  console::ColourMode colours = console::ColourMode::automatic;
  constexpr std::string_view colours_prefix = "--colours=";
  if (argc == 2 && std::string_view(argv[1]).substr(0, colours_prefix.size()) == colours_prefix) {
    const std::string_view name = std::string_view(argv[1]).substr(colours_prefix.size());
    const auto mode = console::parse_colour_mode(name);
    if (!mode) {
      std::fprintf(
          stderr,
          "joinform: unknown colour mode '%s' (auto, 24bit, 256, 16, 8 or mono)\nTry 'joinform --help'.\n",
          console::printable(name).c_str());
      return 2;
    }
    colours = *mode;
  } else if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("joinform (The Quorvane Application Generator, K.T.F.) 1.1");
      return 0;
    }
    std::fprintf(stderr, "joinform: unknown option %s\nTry 'joinform --help'.\n",
                 console::printable(argv[1]).c_str());
    return 2;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("joinform: needs a terminal: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  // The terminal outlives the body: its restore runs on the clean-up path.
  std::unique_ptr<console::Backend> terminal;
  return console::run_program([&]() -> int {
    terminal = console::start_terminal(colours);
    console::start_console(*terminal);
    console::install_signal_handlers();
    joinform::run_joinform();
  });
}
