// How many colours the terminal is sent, as the user chose them with
// --colours=auto|24bit|256|16|8|mono (auto: what the terminal says it has;
// mono: no colours at all, bold and reverse video only).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace console {

enum class ColourMode { automatic, direct, indexed256, ansi16, ansi8, mono };

struct ColourModeName {
  std::string_view name;
  ColourMode mode;
};

inline constexpr std::array<ColourModeName, 6> colour_mode_names{{
    {"auto", ColourMode::automatic},
    {"24bit", ColourMode::direct},
    {"256", ColourMode::indexed256},
    {"16", ColourMode::ansi16},
    {"8", ColourMode::ansi8},
    {"mono", ColourMode::mono},
}};

constexpr std::optional<ColourMode> parse_colour_mode(std::string_view name) {
  for (const ColourModeName& n : colour_mode_names) {
    if (n.name == name) return n.mode;
  }
  return std::nullopt;
}

}  // namespace console
