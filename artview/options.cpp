#include "artview/options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace artview {

Options command_line;

namespace {

using Row = cli::Option<Options>;

std::string set_mode(Options& o, RunMode mode) {
  // --help wins over everything, --version over the rest; --render and
  // --info are two ways of running and exclude each other.
  const auto rank = [](RunMode m) { return m == RunMode::help ? 2 : m == RunMode::version ? 1 : 0; };
  if (rank(mode) == 0 && rank(o.mode) == 0 && o.mode != RunMode::view && o.mode != mode) {
    return "only one of --render, --record and --info may be given";
  }
  if (rank(mode) >= rank(o.mode)) o.mode = mode;
  return {};
}

std::string set_colours(Options& o, std::string_view name) {
  const auto colours = console::parse_colour_mode(name);
  if (!colours) return "unknown colour mode '" + std::string(name) + "' (auto, 24bit, 256, 16, 8 or mono)";
  o.colours = *colours;
  return {};
}

// A whole decimal number from lowest to highest.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t lowest,
                                          std::uint64_t highest) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < lowest || n > highest)
    return std::nullopt;
  return n;
}

std::string set_pace(Options& o, std::string_view value) {
  const auto n = whole_number(value, 1, 4);
  if (!n) return "--pace '" + std::string(value) + "': the level is 1, 2, 3 or 4";
  o.record.pace = static_cast<int>(*n);
  return {};
}

std::string set_seconds_after(Options& o, std::string_view value) {
  const auto n = whole_number(value, 0, 3600);
  if (!n) return "--seconds-after '" + std::string(value) + "': give whole seconds from 0 to 3600";
  o.record.seconds_after = static_cast<int>(*n);
  return {};
}

std::string set_seed(Options& o, std::string_view value) {
  const auto n = whole_number(value, 0, UINT64_MAX);
  if (!n) return "--seed '" + std::string(value) + "': the seed is a whole number";
  o.record.seed = *n;
  return {};
}

std::string set_music(Options& o, std::string_view module) {
  if (module.empty()) return "--music needs a MODULE";
  o.record.music = std::string(module);
  return {};
}

constexpr std::array rows{
    Row{"help",
        'h',
        cli::Value::none,
        {},
        "show this help and exit",
        [](Options& o, std::string_view) { return set_mode(o, RunMode::help); }},
    Row{"version",
        'V',
        cli::Value::none,
        {},
        "show the version and exit",
        [](Options& o, std::string_view) { return set_mode(o, RunMode::version); }},
    Row{"render",
        0,
        cli::Value::none,
        {},
        "draw the FILEs on an unseen screen and write OUT",
        [](Options& o, std::string_view) { return set_mode(o, RunMode::render); }},
    Row{"whole",
        0,
        cli::Value::none,
        {},
        "with --render: every row drawn, also those scrolled off",
        [](Options& o, std::string_view) {
          o.render_whole = true;
          return std::string();
        }},
    Row{"record",
        0,
        cli::Value::none,
        {},
        "draw the FILEs as the paced display does and write\n"
        "the show to OUT",
        [](Options& o, std::string_view) { return set_mode(o, RunMode::record); }},
    Row{"pace", 0, cli::Value::required, "N", "with --record: the level, 1 (slowest) to 4 (default 2)",
        set_pace},
    Row{"seconds-after", 0, cli::Value::required, "N",
        "with --record: the final screen held N seconds\n(default 5)", set_seconds_after},
    Row{"seed", 0, cli::Value::required, "N",
        "with --record: the seed of the jittered pauses\n"
        "(default: a fresh one), so that a recording can be\n"
        "made again",
        set_seed},
    Row{"music", 0, cli::Value::required, "MODULE",
        "with --record to a video: the module's sound behind\n"
        "the show, on the same clock",
        set_music},
    Row{"info",
        0,
        cli::Value::none,
        {},
        "print each FILE's SAUCE record and picture format",
        [](Options& o, std::string_view) { return set_mode(o, RunMode::info); }},
    Row{"blink",
        0,
        cli::Value::none,
        {},
        "always blink cells with the blink bit",
        [](Options& o, std::string_view) {
          o.blink_rule = BlinkRule::blink;
          return std::string();
        }},
    Row{"ice",
        0,
        cli::Value::none,
        {},
        "always show them with bright backgrounds (iCE colours)\n"
        "(default: as the file's SAUCE asks; the last of --blink\n"
        "and --ice counts)",
        [](Options& o, std::string_view) {
          o.blink_rule = BlinkRule::ice;
          return std::string();
        }},
    Row{"ansi-sys",
        0,
        cli::Value::none,
        {},
        "read every file as ANSI.SYS did in 1993",
        [](Options& o, std::string_view) {
          o.dialect_rule = DialectRule::ansi_sys;
          return std::string();
        }},
    Row{"modern",
        0,
        cli::Value::none,
        {},
        "read every file in the modern dialect (iCE colours by\n"
        "ESC[?33h, 24-bit colours, the SAUCE width, LF line ends)\n"
        "(default: modern for files with SAUCE or those signs;\n"
        "the last of --ansi-sys and --modern counts)",
        [](Options& o, std::string_view) {
          o.dialect_rule = DialectRule::modern;
          return std::string();
        }},
    Row{"aspect", 0, cli::Value::required, "KIND",
        "with --render: crt for rows as a 4:3 monitor showed\n"
        "them (1.35 times as tall), square for square pixels\n"
        "(default: as the SAUCE aspect flag asks)",
        [](Options& o, std::string_view name) {
          if (name == "crt") {
            o.aspect_rule = AspectRule::crt;
          } else if (name == "square") {
            o.aspect_rule = AspectRule::square;
          } else {
            return "unknown aspect '" + std::string(name) + "' (crt or square)";
          }
          return std::string();
        }},
    Row{"colours", 0, cli::Value::required, "MODE",
        "auto, 24bit, 256, 16, 8 or mono on the terminal\n(also --colors; in a .cast: 24bit unless given)",
        set_colours},
    Row{"colors", 0, cli::Value::required, "MODE", {}, set_colours},
    Row{"graphics", 0, cli::Value::required, "MODE",
        "how pictures are drawn: auto, kitty, sixel, iterm or\n"
        "symbols (Unicode blocks in the terminal's colours)",
        [](Options& o, std::string_view name) {
          const auto choice = pictures::parse_graphics_option(name);
          if (!choice)
            return "unknown graphics mode '" + std::string(name) + "' (auto, kitty, sixel, iterm or symbols)";
          o.graphics = *choice;
          return std::string();
        }},
    Row{"mask", 0, cli::Value::required, "MASK",
        "the file mask command 5 lists by at first (command 8\n"
        "changes it); without it, when DIR is given, *.QzN,\n"
        "*.ANS, the other formats (*.BIN *.XB *.ADF ...) and\n"
        "the groups' own (*.ICE *.CIA ...), else the group's\n"
        "own *.QzN. Several patterns are separated by ;",
        [](Options& o, std::string_view mask) {
          if (o.mask) return std::string("--mask is given more than once");
          o.mask = std::string(mask);
          return std::string();
        }},
};

}  // namespace

std::span<const cli::Option<Options>> option_table() { return rows; }

std::string usage_text() {
  return "Usage: artview [OPTION]... [DIR]\n"
         "                        view the ANSI art of DIR (default: the current\n"
         "                        directory)\n"
         "       artview [OPTION]... PICTURE\n"
         "                        show a GIF, PNG, JPEG, BMP, PCX or LBM/IFF picture\n"
         "                        until a key is pressed\n"
         "       artview --render [--whole] OUT FILE...\n"
         "                        draw the FILEs in turn on an unseen screen and\n"
         "                        write it to OUT: .bin for the cells (two bytes\n"
         "                        a cell, 4000 for an 80 x 25 screen), .png for a\n"
         "                        picture as wide as the first FILE's piece\n"
         "       artview --record OUT [--pace N] [--seconds-after N] [--seed N]\n"
         "                     [--music MODULE] FILE...\n"
         "                        draw the FILEs as the paced display does (each in\n"
         "                        its dialect), on a virtual clock, and write the\n"
         "                        show to OUT, as wide as the widest FILE's SAUCE\n"
         "                        asks: .cast (asciinema), .gif, or a video: .webm\n"
         "                        (VP9), .mp4 (H.264)\n"
         "       artview --info FILE...\n"
         "                        print each FILE's SAUCE record and, for BIN,\n"
         "                        XBin, ADF, IDF, TND, PCB and AVT, its format,\n"
         "                        else the dialect it is read in and why, its\n"
         "                        canvas and aspect\n"
         "       artview --help | --version\n"
         "\n"
         "Long options may be shortened to any unique prefix, and a value may follow\n"
         "as --OPTION=VALUE or as the next argument.\n"
         "\n" +
         cli::help_lines(option_table()) +
         "\n"
         "Exit status: 0 when done, 1 when --info could not read a file or --record\n"
         "could not make its show, 2 for a usage error or an unusable terminal, a\n"
         "DOS run-time error number when a file operation failed, 255 after Ctrl+C\n"
         "or a signal.\n"
         "\n" +
         cli::bug_report_line();
}

std::string version_text() { return "artview 1.0 (QzN Ansi Viewer, Quorvane)\n" + cli::version_lines(); }

ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions result;
  Options& o = result.options;
  const auto parsed = cli::parse(option_table(), args, o);
  auto refuse = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  if (!parsed.error.empty()) return refuse(parsed.error);
  const std::vector<std::string>& positional = parsed.operands;
  if (o.mode == RunMode::help || o.mode == RunMode::version) {
    result.ok = true;
    return result;
  }
  if (o.render_whole && o.mode != RunMode::render) return refuse("--whole goes with --render");
  if (o.mask && o.mode != RunMode::view)
    return refuse("--mask goes with viewing, not --render, --record or --info");
  if ((o.record.pace || o.record.seconds_after || o.record.seed || o.record.music) &&
      o.mode != RunMode::record)
    return refuse("--pace, --seconds-after, --seed and --music go with --record");
  switch (o.mode) {
    case RunMode::view:
      if (positional.size() > 1) return refuse("give at most one folder (or picture) to start in");
      if (!positional.empty()) o.start_folder = positional[0];
      break;
    case RunMode::render:
      if (positional.size() < 2) return refuse("--render needs OUT and at least one FILE");
      o.render_out = positional[0];
      o.files.assign(positional.begin() + 1, positional.end());
      break;
    case RunMode::record:
      if (positional.size() < 2) return refuse("--record needs OUT and at least one FILE");
      o.record.out = positional[0];
      o.files.assign(positional.begin() + 1, positional.end());
      break;
    case RunMode::info:
      if (positional.empty()) return refuse("--info needs at least one FILE");
      o.files.assign(positional.begin(), positional.end());
      break;
    default: break;
  }
  result.ok = true;
  return result;
}

std::string first_mask(const Options& o) {
  if (o.mask) return *o.mask;
  return o.start_folder.empty() ? std::string("*.QzN") : std::string(pack_mask);
}

}  // namespace artview
