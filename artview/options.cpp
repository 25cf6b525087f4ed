#include "artview/options.h"

namespace artview {

Options command_line;

const char* const usage_text =
    "Usage: artview [OPTION]... [DIR]\n"
    "                            view the ANSI art of DIR (default: the current\n"
    "                            directory)\n"
    "       artview [OPTION]... PICTURE\n"
    "                            show a GIF, PNG, JPEG, BMP, PCX or LBM/IFF picture\n"
    "                            until a key is pressed\n"
    "       artview --render [--whole] OUT FILE...\n"
    "                            draw the FILEs in turn on an unseen screen and\n"
    "                            write it to OUT: .bin for the cells (4000 bytes,\n"
    "                            160 a row with --whole), .png for a picture\n"
    "       artview --info FILE...\n"
    "                            print each FILE's SAUCE record\n"
    "       artview --help | --version\n"
    "\n"
    "  --whole           with --render: every row drawn, also those scrolled off\n"
    "  --blink           always blink cells with the blink bit\n"
    "  --ice             always show them with bright backgrounds (iCE colours)\n"
    "                    (default: as the file's SAUCE asks)\n"
    "  --colours=MODE    auto, 24bit, 256, 16 or 8 colours on the terminal\n"
    "  --graphics=MODE   how pictures are drawn: auto, kitty, sixel, iterm or\n"
    "                    symbols (Unicode blocks in the terminal's colours)\n"
    "  --mask=MASK       the file mask command 5 lists by at first (command 8\n"
    "                    changes it); without it, *.QzN;*.ANS when DIR is\n"
    "                    given, else the group's own *.QzN. Several patterns\n"
    "                    are separated by ;\n";

namespace {

constexpr std::string_view colours_prefix = "--colours=";
constexpr std::string_view graphics_prefix = "--graphics=";
constexpr std::string_view mask_prefix = "--mask=";

}  // namespace

ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions result;
  Options& o = result.options;
  std::vector<std::string_view> positional;
  bool only_positional = false;
  bool saw_mode = false;
  bool saw_blink_rule = false;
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
    } else if (a.substr(0, graphics_prefix.size()) == graphics_prefix) {
      const auto name = a.substr(graphics_prefix.size());
      const auto choice = pictures::parse_graphics_option(name);
      if (!choice)
        return refuse("unknown graphics mode '" + std::string(name) +
                      "' (auto, kitty, sixel, iterm or symbols)");
      o.graphics = *choice;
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
    if (saw_mode) return refuse("only one of --render, --info, --help and --version may be given");
    saw_mode = true;
    o.mode = mode;
  }
  if (o.mode == RunMode::help || o.mode == RunMode::version) {
    result.ok = true;
    return result;
  }
  if (o.render_whole && o.mode != RunMode::render) return refuse("--whole goes with --render");
  if (o.mask && o.mode != RunMode::view) return refuse("--mask goes with viewing, not --render or --info");
  switch (o.mode) {
    case RunMode::view:
      if (positional.size() > 1) return refuse("give at most one folder (or picture) to start in");
      if (!positional.empty()) o.start_folder = std::string(positional[0]);
      break;
    case RunMode::render:
      if (positional.size() < 2) return refuse("--render needs OUT and at least one FILE");
      o.render_out = std::string(positional[0]);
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
