// joinform: the Quorvane application generator.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "console/backend.h"
#include "console/colour_mode.h"
#include "console/console.h"
#include "console/program.h"
#include "console/terminal.h"
#include "joinform/startup.h"

namespace {

struct Options {
  // With no options given, joinform runs with automatic colours. Help and version are recorded as
  // modes, so main acts on them after cli::parse has returned.
  enum class Mode { run, help, version } mode = Mode::run;
  console::ColourMode colours = console::ColourMode::automatic;
};

using Row = cli::Option<Options>;

// Returns an empty string when the name is accepted and the error message otherwise. On an unknown
// name o.colours keeps its earlier value.
std::string set_colours(Options& o, std::string_view name) {
  const auto colours = console::parse_colour_mode(name);
  if (!colours) return "unknown colour mode '" + std::string(name) + "' (auto, 24bit, 256, 16, 8 or mono)";
  o.colours = *colours;
  return {};
}

// joinform's options, one row each (see cli/options.h for how to add one).
constexpr std::array rows{
    Row{"colours", 0, cli::Value::required, "MODE",
        "auto, 24bit, 256, 16, 8 or mono on the terminal\n"
        "(auto: 24-bit where COLORTERM or terminfo says so, else\n"
        "as many as terminfo gives; also --colors)",
        set_colours},
    Row{"colors", 0, cli::Value::required, "MODE", {}, set_colours},
    Row{"help",
        'h',
        cli::Value::none,
        {},
        "show this help and exit",
        [](Options& o, std::string_view) {
          o.mode = Options::Mode::help;
          return std::string();
        }},
    Row{"version",
        'V',
        cli::Value::none,
        {},
        "show the version and exit",
        [](Options& o, std::string_view) {
          // Help wins in either order: after --help this test keeps the mode, and a --help that
          // follows --version overwrites it.
          if (o.mode != Options::Mode::help) o.mode = Options::Mode::version;
          return std::string();
        }},
};

// The option lines come from the same rows that main hands to cli::parse, so a new row reaches
// both. The exit statuses are plain text and have to be kept in step with the code by hand.
std::string usage() {
  return "Usage: joinform [--colours=MODE] [--help | --version]\n"
         "\n"
         "The Quorvane application generator: choose the role you apply for, fill in\n"
         "the personal and skill forms, and joinform writes your application to a\n"
         "file named from your initials and the role (for example XY-ANSI.APP) in the\n"
         "current directory. Needs an 80 x 25 terminal.\n"
         "\n"
         "Long options may be shortened to any unique prefix, and a value may follow\n"
         "as --OPTION=VALUE or as the next argument.\n"
         "\n" +
         cli::help_lines(std::span<const Row>(rows)) +
         "\n"
         "Exit status: 0 when the application was written, 2 for a usage error or an\n"
         "unusable terminal, a DOS run-time error number when a console operation\n"
         "failed, 255 after Ctrl+C or a signal.\n"
         "\n" +
         cli::bug_report_line();
}

// The message can quote what the user typed, such as an unknown colour mode, so it goes through
// console::printable first. The returned 2 becomes main's exit status.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "joinform: %s\nTry 'joinform --help'.\n", console::printable(message).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  console::fill_standard_descriptors();
  console::set_program_name("joinform");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Options options;
  const auto parsed = cli::parse(std::span<const Row>(rows), args, options);
  // Tested before the mode, so a parse error ends with status 2 even when --help was also given.
  if (!parsed.error.empty()) return usage_error(parsed.error);
  if (options.mode == Options::Mode::help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (options.mode == Options::Mode::version) {
    std::fputs(("joinform (The Quorvane Application Generator, K.T.F.) 1.1\n" + cli::version_lines()).c_str(),
               stdout);
    return 0;
  }
  // Tested after help and version, so those two still print when an operand is present. The
  // message names just the first operand.
  if (!parsed.operands.empty()) return usage_error("takes no arguments: " + parsed.operands[0]);
  const console::ColourMode colours = options.colours;
  // Redirecting either one ends the program here with status 2, before start_terminal has run.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("joinform: needs a terminal: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  // The terminal outlives the body: its restore runs on the clean-up path.
  std::unique_ptr<console::Backend> terminal;
  // The lambda needs no return statement because run_joinform finishes with
  // console::end_program(0). It captures by reference to fill the terminal pointer declared
  // outside it.
  return console::run_program([&]() -> int {
    terminal = console::start_terminal(colours);
    console::start_console(*terminal);
    console::install_signal_handlers();
    joinform::run_joinform();
  });
}
