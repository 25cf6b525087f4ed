// artview: the ANSI art viewer of Quorvane.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "artview/render.h"
#include "artview/viewer.h"
#include "console/program.h"

namespace {

constexpr const char* usage_text =
    "Usage: artview              view the ANSI art of the current directory\n"
    "       artview --render OUT FILE...\n"
    "                            draw the FILEs in turn on an unseen screen and\n"
    "                            write its 4000 bytes (.BIN layout) to OUT\n"
    "       artview --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
  console::set_program_name("artview");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    console::install_signal_handlers();
    return console::run_program([]() -> int { artview::start_artview(); });
  }
  if (args[0] == "--help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::puts("artview 1.0 (QzN Ansi Viewer, Quorvane)");
    return 0;
  }
  if (args[0] == "--render" && args.size() >= 3) {
    const std::string out(args[1]);
    const std::vector<std::string> files(args.begin() + 2, args.end());
    return console::run_program([&] { return artview::run_render(out, files); });
  }
  std::fputs(usage_text, stderr);
  return 2;
}
