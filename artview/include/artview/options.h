// artview's command line, parsed into one record before anything starts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour_mode.h"

namespace artview {

enum class RunMode { view, render, info, help, version };

// How cells with the blink bit are shown: as the file's SAUCE asks (iCE
// colours or blinking), always blinking, or always as bright backgrounds.
enum class BlinkRule { from_sauce, blink, ice };

struct Options {
  RunMode mode = RunMode::view;
  std::string start_folder;        // view: the folder to start in ("" = here)
  std::string render_out;          // render: OUT
  bool render_whole = false;       // render: --whole
  std::vector<std::string> files;  // render and info: the FILEs
  BlinkRule blink_rule = BlinkRule::from_sauce;
  console::ColourMode colours = console::ColourMode::automatic;
};

struct ParsedOptions {
  bool ok = false;
  Options options;
  std::string error;  // why the line was refused, when !ok
};

ParsedOptions parse_options(std::span<const std::string_view> args);

extern const char* const usage_text;

}  // namespace artview
