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

// artview --record goes on in the recorder program, which alone links
// giflib and libav: beside this program (the build tree) or where it is
// installed.
int hand_over_to_recorder(char** argv) {
  std::string beside;
  char self[4096];
  // readlink adds no terminating NUL, so the returned length alone bounds the text taken from the
  // buffer.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    beside.assign(self, static_cast<std::size_t>(length));
    // Keeps the folder with its slash: "/usr/bin/artview" becomes "/usr/bin/". With no slash, npos
    // + 1 wraps to 0 and leaves beside empty.
    beside.resize(beside.rfind('/') + 1);
  }
  const std::string name = "artview-record";
  // Tried in this order, so a recorder next to the program wins over an installed one. An empty
  // beside makes the first two entries empty, and the loop skips them.
  for (const std::string& path : {beside.empty() ? std::string() : beside + name,
                                  beside.empty() ? std::string() : beside + "../libexec/quorvane/" + name,
                                  std::string(QZ_RECORDER_PATH)}) {
    if (path.empty() || ::access(path.c_str(), X_OK) != 0) continue;
    // The recorder gets its own path as argv[0] and the other arguments unchanged. execv returns
    // only on failure, and the loop then tries the next path.
    argv[0] = const_cast<char*>(path.c_str());
    ::execv(path.c_str(), argv);
  }
  std::fprintf(stderr, "artview: cannot start the recorder %s: %s\n", QZ_RECORDER_PATH, std::strerror(errno));
  return 1;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "artview: %s\nTry 'artview --help'.\n", console::printable(message).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  console::fill_standard_descriptors();
  console::set_program_name("artview");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const artview::ParsedOptions parsed = artview::parse_options(args);
  if (!parsed.ok) return usage_error(parsed.error);
  const artview::Options& options = parsed.options;
  // Every mode but view returns from this switch, so the checks below concern the viewer alone.
  switch (options.mode) {
    case artview::RunMode::help: std::fputs(artview::usage_text().c_str(), stdout); return 0;
    case artview::RunMode::version: std::fputs(artview::version_text().c_str(), stdout); return 0;
    case artview::RunMode::info: return artview::run_info(options.files, options);
    case artview::RunMode::render: return console::run_program([&] { return artview::run_render(options); });
    case artview::RunMode::record: return hand_over_to_recorder(argv);
    case artview::RunMode::view: break;
  }
  // A wrong command line is told first; then the terminal.
  struct stat st {};
  // Both the name and the file type must fit: a folder named like a picture is still taken as a
  // start folder.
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
    // Temp.Dat is made in the current directory, so the change of folder has to come before
    // start_artview.
    if (::chdir(options.start_folder.c_str()) != 0) {
      return usage_error("cannot start in " + options.start_folder + ": " + std::strerror(errno));
    }
  }
  // start_artview takes no arguments and finds the options in this global, so it is set first.
  artview::command_line = options;
  console::install_signal_handlers();
  // The lambda needs its stated int type, since start_artview never returns and there is no return
  // statement to deduce it from.
  return console::run_program([]() -> int { artview::start_artview(); });
}
