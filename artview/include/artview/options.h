// artview's command line, parsed into one record before anything starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "artview/formats/picture.h"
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

// The mask a pack's art is listed by: the group's own pieces, ANSI files,
// the other formats' extensions and the groups' own ANSI extensions
// ("*.QzN;*.ANS;*.BIN;*.XB;...;*.TAS"), made from the format table.
namespace pack_mask_parts {
constexpr std::array<std::string_view, 2> leading{"QzN", "ANS"};
// "*.EXT" after a ';', the tables' lower-case extensions in upper case.
constexpr void append_pattern(char* out, std::size_t& at, std::string_view ext, bool upper) {
  if (at > 0) out[at++] = ';';
  out[at++] = '*';
  out[at++] = '.';
  for (const char c : ext) out[at++] = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
template <typename Each>
constexpr void each_extension(Each each) {
  for (const std::string_view e : leading) each(e, false);
  for (const auto& [e, format] : formats::extension_formats) each(e, true);
  for (const std::string_view e : formats::group_extensions) each(e, true);
}
constexpr std::size_t size() {
  std::size_t n = 0;
  each_extension([&](std::string_view e, bool) { n += (n > 0 ? 1 : 0) + 2 + e.size(); });
  return n;
}
constexpr std::array<char, size()> chars() {
  std::array<char, size()> out{};
  std::size_t at = 0;
  each_extension([&](std::string_view e, bool upper) { append_pattern(out.data(), at, e, upper); });
  return out;
}
inline constexpr std::array<char, size()> text = chars();
// Every pattern ("*." and an extension) within `most` characters.
constexpr bool patterns_fit(std::size_t most) {
  bool fit = true;
  each_extension([&](std::string_view e, bool) { fit = fit && 2 + e.size() <= most; });
  return fit;
}
}  // namespace pack_mask_parts
inline constexpr std::string_view pack_mask{pack_mask_parts::text.data(), pack_mask_parts::text.size()};
static_assert(pack_mask_parts::patterns_fit(12), "the picker reads each pattern's first 12 characters");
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
