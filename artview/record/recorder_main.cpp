// artview-record: artview --record's program. artview hands its command
// line over to it, so that giflib and libav are loaded only by a
// recording.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "artview/options.h"
#include "artview/record.h"
#include "artview/viewer.h"
#include "console/program.h"

int main(int argc, char** argv) {
  console::set_program_name("artview");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const artview::ParsedOptions parsed = artview::parse_options(args);
  if (!parsed.ok || parsed.options.mode != artview::RunMode::record) {
    std::fprintf(stderr, "artview: %s\nTry 'artview --help'.\n",
                 parsed.ok ? "artview-record is started by artview --record" : parsed.error.c_str());
    return 2;
  }
  artview::command_line = parsed.options;
  console::install_signal_handlers();
  return console::run_program([&] { return artview::run_record(parsed.options); });
}
