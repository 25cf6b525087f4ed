// joinform's main menu: help, the two forms and Exit, on menu_screen.
#pragma once

#include <string_view>

namespace joinform {

// Runs the menu until Exit is chosen.
void run_main_menu();

// The panel: title, the four entries, the separator and the Mandatory
// lines with each form's Not Filled / Filled status.
void draw_menu_panel(bool personal_done, bool skill_done);

// "»" at (left, row) and "«" at (right, row), in the current text_attr.
void mark_menu_entry(int row, int left, int right);

// The key legend of the menu's status line (markup).
std::string_view menu_legend();

}  // namespace joinform
