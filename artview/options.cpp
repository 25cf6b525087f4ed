#include "artview/options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace artview {

Options command_line;

const char* const usage_text =
    "Usage: artview [OPTION]... [DIR]\n"
    "                            view the ANSI art of DIR (default: the current\n"
    "                            directory)\n"
    "       artview --render [--whole] OUT FILE...\n"
    "                            draw the FILEs in turn on an unseen screen and\n"
    "                            write it to OUT: .bin for the cells (4000 bytes,\n"
    "                            160 a row with --whole), .png for a picture\n"
    "       artview --record OUT [--pace N] [--seconds-after N] [--seed N] FILE...\n"
    "                            draw the FILEs as the paced display does, on a\n"
    "                            virtual clock, and write the show to OUT: .cast\n"
    "                            (asciinema), .gif, .webm or .mp4 (a video)\n"
    "       artview --info FILE...\n"
    "                            print each FILE's SAUCE record\n"
    "       artview --help | --version\n"
    "\n"
    "  --whole           with --render: every row drawn, also those scrolled off\n"
    "  --blink           always blink cells with the blink bit\n"
    "  --ice             always show them with bright backgrounds (iCE colours)\n"
    "                    (default: as the file's SAUCE asks)\n"
    "  --pace=N          with --record: the level, 1 (slowest) to 4 (default 2)\n"
    "  --seconds-after=N with --record: the final screen held N seconds\n"
    "                    (default 5)\n"
    "  --seed=N          with --record: the seed of the jittered pauses (default:\n"
    "                    a fresh one), so that a recording can be made again\n"
    "  --colours=MODE    auto, 24bit, 256, 16 or 8 colours on the terminal (in a\n"
    "                    .cast: 24bit unless given)\n"
    "  --mask=MASK       the file mask command 5 lists by at first (command 8\n"
    "                    changes it); without it, *.QzN;*.ANS when DIR is\n"
    "                    given, else the group's own *.QzN. Several patterns\n"
    "                    are separated by ;\n";

namespace {

constexpr std::string_view colours_prefix = "--colours=";
constexpr std::string_view mask_prefix = "--mask=";

// --record's options that take a value, as --NAME VALUE or --NAME=VALUE.
enum class RecordValue { pace, seconds_after, seed };
struct RecordValueName {
  std::string_view name;
  RecordValue value;
};
constexpr std::array<RecordValueName, 3> record_values{{
    {"--pace", RecordValue::pace},
    {"--seconds-after", RecordValue::seconds_after},
    {"--seed", RecordValue::seed},
}};

// The option a word names, and its value when given as --NAME=VALUE.
std::optional<RecordValueName> record_value_of(std::string_view a,
                                               std::optional<std::string_view>& inline_value) {
  for (const RecordValueName& v : record_values) {
    if (a == v.name) return v;
    if (a.size() > v.name.size() && a.substr(0, v.name.size()) == v.name && a[v.name.size()] == '=') {
      inline_value = a.substr(v.name.size() + 1);
      return v;
    }
  }
  return std::nullopt;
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

// Takes one of --record's values into the record's settings; the refusal's
// text, or nothing.
std::optional<std::string> take_record_value(RecordValue which, std::string_view name, std::string_view value,
                                             RecordOptions& r) {
  const std::string given = std::string(name) + " '" + std::string(value) + "'";
  switch (which) {
    case RecordValue::pace: {
      if (r.pace) return std::string(name) + " is given more than once";
      const auto n = whole_number(value, 1, 4);
      if (!n) return given + ": the level is 1, 2, 3 or 4";
      r.pace = static_cast<int>(*n);
      return std::nullopt;
    }
    case RecordValue::seconds_after: {
      const auto n = whole_number(value, 0, 3600);
      if (!n) return given + ": give whole seconds from 0 to 3600";
      r.seconds_after = static_cast<int>(*n);
      return std::nullopt;
    }
    case RecordValue::seed: {
      const auto n = whole_number(value, 0, UINT64_MAX);
      if (!n) return given + ": the seed is a whole number";
      r.seed = *n;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions result;
  Options& o = result.options;
  std::vector<std::string_view> positional;
  bool only_positional = false;
  bool saw_mode = false;
  bool saw_blink_rule = false;
  bool saw_record_value = false;
  auto refuse = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (only_positional || a.size() < 2 || a.substr(0, 2) != "--") {
      positional.push_back(a);
      continue;
    }
    RunMode mode = RunMode::view;
    if (a == "--") {
      only_positional = true;
      continue;
    } else if (a == "--help") {
      mode = RunMode::help;
    } else if (a == "--version") {
      mode = RunMode::version;
    } else if (a == "--render") {
      mode = RunMode::render;
    } else if (a == "--record") {
      mode = RunMode::record;
    } else if (std::optional<std::string_view> inline_value;
               const auto record_value = record_value_of(a, inline_value)) {
      if (!inline_value) {
        if (i + 1 == args.size()) return refuse(std::string(record_value->name) + " needs a value");
        inline_value = args[++i];
      }
      if (auto refusal = take_record_value(record_value->value, record_value->name, *inline_value, o.record))
        return refuse(std::move(*refusal));
      saw_record_value = true;
      continue;
    } else if (a == "--info") {
      mode = RunMode::info;
    } else if (a == "--whole") {
      o.render_whole = true;
      continue;
    } else if (a == "--blink" || a == "--ice") {
      if (saw_blink_rule) return refuse("--blink and --ice are given more than once");
      saw_blink_rule = true;
      o.blink_rule = a == "--blink" ? BlinkRule::blink : BlinkRule::ice;
      continue;
    } else if (a.substr(0, colours_prefix.size()) == colours_prefix) {
      const auto mode_name = a.substr(colours_prefix.size());
      const auto colours = console::parse_colour_mode(mode_name);
      if (!colours)
        return refuse("unknown colour mode '" + std::string(mode_name) + "' (auto, 24bit, 256, 16 or 8)");
      o.colours = *colours;
      continue;
    } else if (a == "--mask" || a.substr(0, mask_prefix.size()) == mask_prefix) {
      if (o.mask) return refuse("--mask is given more than once");
      if (a == "--mask") {
        if (i + 1 == args.size()) return refuse("--mask needs a MASK");
        o.mask = std::string(args[++i]);
      } else {
        o.mask = std::string(a.substr(mask_prefix.size()));
      }
      continue;
    } else {
      return refuse("unknown option " + std::string(a));
    }
    if (saw_mode) return refuse("only one of --render, --record, --info, --help and --version may be given");
    saw_mode = true;
    o.mode = mode;
  }
  if (o.mode == RunMode::help || o.mode == RunMode::version) {
    result.ok = true;
    return result;
  }
  if (o.render_whole && o.mode != RunMode::render) return refuse("--whole goes with --render");
  if (o.mask && o.mode != RunMode::view)
    return refuse("--mask goes with viewing, not --render, --record or --info");
  if (saw_record_value && o.mode != RunMode::record)
    return refuse("--pace, --seconds-after and --seed go with --record");
  switch (o.mode) {
    case RunMode::view:
      if (positional.size() > 1) return refuse("give at most one folder to start in");
      if (!positional.empty()) o.start_folder = std::string(positional[0]);
      break;
    case RunMode::render:
      if (positional.size() < 2) return refuse("--render needs OUT and at least one FILE");
      o.render_out = std::string(positional[0]);
      o.files.assign(positional.begin() + 1, positional.end());
      break;
    case RunMode::record:
      if (positional.size() < 2) return refuse("--record needs OUT and at least one FILE");
      o.record.out = std::string(positional[0]);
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
