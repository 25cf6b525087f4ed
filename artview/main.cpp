// artview: the ANSI art viewer of Quorvane.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "artview/info.h"
#include "artview/options.h"
#include "artview/picture_view.h"
#include "artview/render.h"
#include "artview/viewer.h"
#include "console/program.h"

namespace {

int usage_error(const std::string& message) {
  std::fprintf(stderr, "artview: %s\nTry 'artview --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  console::set_program_name("artview");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const artview::ParsedOptions parsed = artview::parse_options(args);
  if (!parsed.ok) return usage_error(parsed.error);
  const artview::Options& options = parsed.options;
  switch (options.mode) {
    case artview::RunMode::help: std::fputs(artview::usage_text().c_str(), stdout); return 0;
    case artview::RunMode::version: std::fputs(artview::version_text().c_str(), stdout); return 0;
    case artview::RunMode::info: return artview::run_info(options.files);
    case artview::RunMode::render: return console::run_program([&] { return artview::run_render(options); });
    case artview::RunMode::view: break;
  }
  // A wrong command line is told first; then the terminal.
  struct stat st {};
  const bool picture = !options.start_folder.empty() && artview::is_picture_name(options.start_folder) &&
                       ::stat(options.start_folder.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!picture && !options.start_folder.empty() &&
      (::stat(options.start_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    return usage_error(options.start_folder + ": not a folder");
  }
  // The viewer draws on a terminal and reads its keys; anything else would
  // get escape codes and leave Temp.Dat behind.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("artview: needs a terminal: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  if (picture) return artview::show_picture_alone(options.start_folder, options.graphics);
  if (!options.start_folder.empty()) {
    if (::chdir(options.start_folder.c_str()) != 0) {
      return usage_error("cannot start in " + options.start_folder + ": " + std::strerror(errno));
    }
  }
  artview::command_line = options;
  console::install_signal_handlers();
  return console::run_program([]() -> int { artview::start_artview(); });
}
