/*
 * Takes the applicant through the session, from choosing a role to the written application.
 * run_joinform fixes the order: select_role stores the role and empties the record, the title
 * marquee runs until a key is pressed, the menu collects the forms, and write_application follows.
 * The steps share joinform_state, which holds the record and the marquee's pace. The marquee and
 * the wipe work directly on the screen cells, without going through the markup writer.
 */
#include "joinform/startup.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"
#include "joinform/application/forms.h"
#include "joinform/application/record.h"
#include "joinform/markup.h"
#include "joinform/menu.h"
#include "joinform/screens.h"

namespace joinform {

using namespace cp437::literals;

namespace {

constexpr int marquee_first_row = 4;
constexpr int marquee_last_row = 11;
constexpr int marquee_left = 2;
constexpr int marquee_right = 79;
constexpr int marquee_rows = marquee_last_row - marquee_first_row + 1;

// Written in order as one continuous text: colours stay in force from one string to the next, so
// the line starting " applying to" takes its colour from the line before it.
constexpr std::array<std::string_view, 10> title_page = {
    "ΘFΘ>ΘF The Quorvane Application Generator (K.T.F.) 1.1Θ>"_cp437,
    "ΘF Coded by Sable Wren for Quorvane, March 1995Θ>Θ>"_cp437,
    " Θ9Before the program is loaded, it needs to know what you areΘ>"_cp437,
    " applying to QZN as (Coder, Ansi Artist, etc.).  Please selectΘ>"_cp437,
    " one of the following Θ1-Θ>Θ>"_cp437,
    "   Θ4[ΘC1Θ4] ΘFAnsi ArtistΘ>"_cp437,
    "   Θ4[ΘC2Θ4] ΘFCoderΘ>"_cp437,
    "   Θ4[ΘC3Θ4] ΘFMOD ComposerΘ>"_cp437,
    "   Θ4[ΘC4Θ4] ΘFVGA ArtistΘ>Θ>"_cp437,
    " ΘC- Θ4Select ΘC- Θ7[ΘF1..4Θ7] ? "_cp437,
};

// The confirmation ends in "as a", so the rest "n ΘCAnsi Artist" makes "as an Ansi Artist", while
// the other roles start with a blank.
struct RoleChoice {
  char key;
  ApplicantRole role;
  std::string_view rest;  // completes "... as a" with the article's n where it needs one
};

constexpr std::array<RoleChoice, 4> role_choices = {{
    {'1', ApplicantRole::ansi_artist, "n ΘCAnsi Artist"_cp437},
    {'2', ApplicantRole::coder, " ΘCCoder"_cp437},
    {'3', ApplicantRole::mod_composer, " ΘCMOD Composer"_cp437},
    {'4', ApplicantRole::vga_artist, " ΘCVGA Artist"_cp437},
}};

// Blocks until one of the four keys arrives and ignores others. The returned reference stays valid
// because role_choices has static storage.
const RoleChoice& wait_for_role_key() {
  for (;;) {
    const std::uint8_t ch = console::read_key();
    if (ch == 0) {
      // An extended key's scan code is no choice, even where it equals a digit.
      console::read_key();
      continue;
    }
    for (const RoleChoice& choice : role_choices) {
      if (ch == static_cast<std::uint8_t>(choice.key)) return choice;
    }
  }
}

}  // namespace

void select_role() {
  console::set_text_background(0);
  console::clear_window();
  for (std::string_view text : title_page) write_markup(std::string(text));

  const RoleChoice& choice = wait_for_role_key();
  // Back to the start of the prompt's row, so that the confirmation replaces the prompt.
  console::goto_xy(1, console::where_y());
  console::clear_to_eol();
  write_markup(std::string("Θ4 You are applying to Quorvane as a"_cp437));
  write_markup(std::string(choice.rest));
  write_markup(std::string("Θ>Θ>ΘF  Loading ..."_cp437));
  console::delay_ms(1000);

  ApplicationRecord& record = joinform_state.application;
  record.role = choice.role;
  for (auto& text : record.personal) text.clear();
  for (auto& text : record.skill_answers) text.clear();
  for (auto& text : record.free_text) text.clear();
  console::hide_cursor();
}

// Rotates rows 4 to 11 one column to the right, with column 79 coming back in at column 2. The
// band is 78 columns wide, so 78 steps bring the picture back to where it began.
void marquee_step() {
  // slide_pace is never 0 while the marquee runs; 1 keeps a stray 0 harmless.
  const int pace = std::max<int>(joinform_state.slide_pace, 1);
  std::array<console::ScreenCell, marquee_rows> kept{};
  for (int r = 0; r < marquee_rows; ++r)
    kept[static_cast<std::size_t>(r)] = console::cell_at(marquee_right, marquee_first_row + r);
  // Goes from right to left so that a column is copied before it is overwritten; the other
  // direction would smear column 2 across the band.
  for (int c = marquee_right - 1; c >= marquee_left; --c) {
    for (int y = marquee_first_row; y <= marquee_last_row; ++y)
      console::cell_at(c + 1, y) = console::cell_at(c, y);
    // Spreads the delay over the step. At pace 6 this holds 12 times, for c - 1 = 6, 12, ... 72,
    // and the test after the loop adds a 13th, since 78 is divisible by 6.
    if ((c - 1) % pace == 0) console::delay_ms(1);
  }
  for (int r = 0; r < marquee_rows; ++r)
    console::cell_at(marquee_left, marquee_first_row + r) = kept[static_cast<std::size_t>(r)];
  if ((marquee_right - marquee_left + 1) % pace == 0) console::delay_ms(1);
}

// Setting attr to 0 turns cells black on black while their characters stay. Rows 2 to 14 go dark
// from the right and rows 14 to 25 from the left, so row 14 closes from both ends. The 80 steps of
// 5 ms ask for 400 ms in total.
void closing_wipe() {
  for (int k = 1; k <= console::screen_width; ++k) {
    for (int y = 2; y <= 14; ++y) console::cell_at(81 - k, y).attr = 0;
    for (int y = 14; y <= console::screen_height; ++y) console::cell_at(k, y).attr = 0;
    console::delay_ms(5);
  }
}

void run_title_marquee() {
  show_screen(title_screen);
  console::goto_xy(26, 23);
  write_markup(std::string("ΘF- PΘCrΘ4ess a key to ContinΘCuΘFe -"_cp437));
  // The band moves at least once, even if a key is already waiting.
  do {
    marquee_step();
  } while (!console::key_pressed());
  // The whole key is consumed: an arrow's scan code must not reach the menu.
  if (console::read_key() == 0) console::read_key();
  closing_wipe();
}

void run_joinform() {
  select_role();
  // Must be set before the marquee starts, because marquee_step reads it on each call.
  joinform_state.slide_pace = 6;
  run_title_marquee();
  joinform_state.slide_pace = 7;
  run_main_menu();
  write_application();
  console::end_program(0);
}

}  // namespace joinform
