/*
 * Draws the main menu and runs its key loop until Exit is chosen. The loop keeps the selected
 * entry in a local variable, while the two done flags live in joinform_state.application, where
 * the panel drawing reads them. Moving the selection repaints just the panel; coming back from a
 * form repaints the whole screen, the panel and the status line. In both cases the markers go on
 * last, over the freshly drawn entries.
 */
#include "joinform/menu.h"

#include <array>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "joinform/application/forms.h"
#include "joinform/application/record.h"
#include "joinform/help.h"
#include "joinform/markup.h"
#include "joinform/screens.h"

namespace joinform {

using namespace cp437::literals;

namespace {

// The escape byte and its code take no column, so the markers land on the outermost blanks. "Help
// File" starts at column 49 with two blanks, fills 51 to 59 and ends with blanks at 60 and 61,
// which gives markers at 49 and 61.
struct MenuEntry {
  std::string_view text;  // markup; two blanks at each end carry the markers
  int column;
  int row;
  int left_marker;
  int right_marker;
};

constexpr std::array<MenuEntry, 4> menu_entries = {{
    {"  Θ5Help File  "_cp437, 49, 13, 49, 61},
    {"  Θ5Personal Infoform  "_cp437, 45, 14, 45, 65},
    {"  Θ5Skill Infoform  "_cp437, 47, 15, 47, 64},
    {"  Θ5Exit  "_cp437, 51, 16, 51, 58},
}};

// Numbered from 1 in the order of menu_entries; mark_entry subtracts 1 to get the index.
enum Entry { help_entry = 1, personal_entry = 2, skill_entry = 3, exit_entry = 4 };

constexpr int marker_colour = 13;
constexpr int legend_column = 47;

void markup_at(int x, int y, std::string_view text) {
  console::goto_xy(x, y);
  write_markup(std::string(text));
}

// Clears nothing behind the text: " Filled" written over " Not Filled" would leave "lled"
// standing. A flag that turns true therefore needs the full redraw of redraw_menu_marked.
void status_at(int y, bool done) {
  console::goto_xy(65, y);
  if (!done) console::write_text(" Not");
  console::write_text(" Filled");
}

void mark_entry(int selection) {
  const MenuEntry& e = menu_entries[static_cast<std::size_t>(selection - 1)];
  mark_menu_entry(e.row, e.left_marker, e.right_marker);
}

// Repainting the entries also erases the old markers, since their blanks overwrite them. The
// colour is set after the panel because the panel's markup changes it.
void redraw_panel_marked(int selection) {
  const ApplicationRecord& r = joinform_state.application;
  draw_menu_panel(r.personal_form_done, r.skill_form_done);
  console::set_text_color(marker_colour);
  mark_entry(selection);
}

// After a form the whole menu screen comes back: the form covered it.
void redraw_menu_marked(int selection) {
  draw_menu_screen();
  const ApplicationRecord& r = joinform_state.application;
  draw_menu_panel(r.personal_form_done, r.skill_form_done);
  write_status_line(legend_column, menu_legend());
  console::set_text_color(marker_colour);
  mark_entry(selection);
}

}  // namespace

std::string_view menu_legend() { return " Θ5[ΘF↑Θ5] ΘDUP, Θ5[ΘF↓Θ5] ΘDDOWN, Θ5[ΘFCRΘ5] ΘDSELECT "_cp437; }

// Writes in the current text colour, so callers set marker_colour beforehand.
void mark_menu_entry(int row, int left, int right) {
  console::goto_xy(left, row);
  console::write_char(0xAF);  // "»"
  console::goto_xy(right, row);
  console::write_char(0xAE);  // "«"
}

void draw_menu_panel(bool personal_done, bool skill_done) {
  markup_at(49, 11, "Θ5♦ MΘDAΘFIN MEΘDNΘ5U ♦"_cp437);
  for (const MenuEntry& e : menu_entries) markup_at(e.column, e.row, e.text);
  // No colour code: the separator takes the magenta the entries left.
  markup_at(50, 18, "-─────────--"_cp437);
  markup_at(35, 20, "Θ5Personal Infoform [ΘDMandatoryΘ5]: "_cp437);
  markup_at(38, 21, "Θ5Skill Infoform [ΘDMandatoryΘ5]: "_cp437);
  status_at(20, personal_done);
  status_at(21, skill_done);
}

void run_main_menu() {
  ApplicationRecord& record = joinform_state.application;
  int selection = help_entry;
  record.personal_form_done = false;
  record.skill_form_done = false;
  redraw_menu_marked(selection);

  for (;;) {
    std::uint8_t code = console::read_key();
    // A 0 announces an extended key, whose scan code is the next byte read. The selection stops at
    // the first and last entry and does not wrap round.
    if (code == 0) {
      code = console::read_key();
      if (code == console::key::down && selection < exit_entry) ++selection;
      if (code == console::key::up && selection > help_entry) --selection;
    }
    // The letters H and P (72, 80) redraw like the arrows without moving.
    if (code != console::key::enter && code != console::key::up && code != console::key::down) continue;
    const bool enter = code == console::key::enter;

    redraw_panel_marked(selection);
    switch (selection) {
      case help_entry:
        if (enter) {
          show_help();
          redraw_panel_marked(selection);
        }
        break;
      case personal_entry:
        if (enter) {
          draw_personal_screen();
          restart_key_wait();
          run_personal_form();
          // Set once the form returns, without a look at the answers, and before the redraw so
          // that the panel shows the new state.
          record.personal_form_done = true;
          redraw_menu_marked(selection);
        }
        break;
      case skill_entry:
        if (enter) {
          draw_skill_screen();
          restart_key_wait();
          run_skill_form();
          record.skill_form_done = true;
          redraw_menu_marked(selection);
        }
        break;
      case exit_entry:
        // The loop's one way out; run_joinform then goes on to write_application.
        if (enter) return;
        break;
      default: break;
    }
    if (enter) write_status_line(legend_column, menu_legend());
  }
}

}  // namespace joinform
