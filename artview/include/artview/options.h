// artview's command line, parsed into one record before anything starts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "console/colour_mode.h"
#include "pictures/graphics_mode.h"

namespace artview {

enum class RunMode { view, render, record, info, help, version };

// How cells with the blink bit are shown: as the file's SAUCE asks (iCE
// colours or blinking), always blinking, or always as bright backgrounds.
enum class BlinkRule { from_sauce, blink, ice };

// Which interpreter reads a file: as its signs say, the 1993 one always
// (--ansi-sys) or the modern dialect always (--modern).
enum class DialectRule { from_file, ansi_sys, modern };
// How --render proportions rows: as the SAUCE aspect flag asks, as a 4:3
// monitor showed them (--aspect=crt) or in square pixels (--aspect=square).
enum class AspectRule { from_sauce, crt, square };
// artview --record's settings.
struct RecordOptions {
  std::string out;                    // OUT; its extension picks the format
  std::optional<int> pace;            // --pace: the level, 1 to 4
  std::optional<int> seconds_after;   // --seconds-after: the final screen held this long (5)
  std::optional<std::uint64_t> seed;  // --seed: the jittered pauses' generator's seed
  std::optional<std::string> music;   // --music: the module whose sound a video gets
};

struct Options {
  RunMode mode = RunMode::view;
  std::string start_folder;        // view: the folder to start in ("" = here)
  std::string render_out;          // render: OUT
  bool render_whole = false;       // render: --whole
  std::vector<std::string> files;  // render and info: the FILEs
  BlinkRule blink_rule = BlinkRule::from_sauce;
  console::ColourMode colours = console::ColourMode::automatic;
  std::optional<std::string> mask;    // view: --mask, the first file mask
  pictures::GraphicsChoice graphics;  // --graphics: how pictures are drawn
  DialectRule dialect_rule = DialectRule::from_file;
  AspectRule aspect_rule = AspectRule::from_sauce;
  RecordOptions record;  // record: OUT and how the show goes
};

// The mask a pack's art is listed by: the group's own pieces and ANSI files.
inline constexpr std::string_view pack_mask = "*.QzN;*.ANS";
static_assert(pack_mask.size() <= 12, "the picker reads a mask's first 12 characters");
// The file mask the viewer starts with: --mask's, else pack_mask when it
// starts in a folder it was given, else the group's own "*.QzN".
std::string first_mask(const Options& o);

struct ParsedOptions {
  bool ok = false;
  Options options;
  std::string error;  // why the line was refused, when !ok
};

ParsedOptions parse_options(std::span<const std::string_view> args);

// artview's options, one row each (see cli/options.h for how to add one).
std::span<const cli::Option<Options>> option_table();

// What --help and --version print.
std::string usage_text();
std::string version_text();

}  // namespace artview
