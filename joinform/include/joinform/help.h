// joinform's help viewer: a fixed text of 50 lines scrolled in a 49 x 13
// window on the right of menu_screen.
#pragma once

#include <array>
#include <string_view>

namespace joinform {

inline constexpr int help_line_count = 50;
inline constexpr int help_line_width = 49;

// The help text, line 1 first. CP437.
extern const std::array<std::string_view, help_line_count> help_lines;

// The key legend of the help viewer's status line (markup).
std::string_view help_legend();

// Shows the help text until Escape; leaves columns 31-80 of rows 10-22
// blank for the menu to redraw its panel.
void show_help();

}  // namespace joinform
