/*
 * Plays an animation on the text screen while a form waits for a key. run_key_wait is a small
 * state machine over KeyWaitAnimation: it slides right, slides left, advances the colour by one
 * frame and starts again, asking for a key after each step. It reaches the screen only through
 * KeyWaitEffects, which wait_key_animated fills with the shift and recolour functions here. Those
 * change screen_cells in place. Progress stays in joinform_state.key_wait, so a later wait picks
 * up where the last one returned.
 */
#include "joinform/application/key_wait.h"

#include <cstddef>

#include "console/console.h"
#include "joinform/application/forms.h"

namespace joinform {

namespace {

// Returns a reference into the live screen and does no range check, so test the position with
// on_screen first.
console::ScreenCell& cell0(int col, int row) {  // 0-based
  return console::text_console.screen_cells[static_cast<std::size_t>(row * console::screen_width + col)];
}

bool on_screen(int col, int row) {
  return col >= 0 && col < console::screen_width && row >= 0 && row < console::screen_height;
}

void pause_after_column(int col) {
  // A pace of 0 would make every column a modulo by zero; it means no pauses.
  const int pace = joinform_state.slide_pace;
  // With a pace of 10, a shift over columns 2-75 pauses seven times, at columns 10, 20 and so on
  // to 70.
  if (pace != 0 && col % pace == 0) console::delay_ms(1);
}

// Copies column `col` onto `col + dir` for the rows; cells that would land
// off the screen are dropped.
void copy_column(int col, int dir, int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    if (on_screen(col, row) && on_screen(col + dir, row)) cell0(col + dir, row) = cell0(col, row);
  }
}

constexpr int pulse_first_cell = 7 * console::screen_width;    // row 8
constexpr int advance_first_cell = 1 * console::screen_width;  // row 2

}  // namespace

// Resets only the stored state; cells keep their present colours. From frame 0 the pulse swaps
// attributes 1 and 9, so it shows only where those are on the screen.
void restart_key_wait() {
  KeyWaitAnimation& anim = joinform_state.key_wait;
  anim.slide_step = 1;
  anim.colour_frame = 0;
  anim.phase = key_wait_phase::slide_right;
}

void shift_block_right(int first_col, int first_row, int last_col, int last_row) {
  // Goes from the right edge inwards so that each column is read before its left neighbour
  // overwrites it. The other direction would smear first_col across the whole block.
  for (int col = last_col; col >= first_col; --col) {
    copy_column(col, +1, first_row, last_row);
    pause_after_column(col);
  }
}

void shift_block_left(int first_col, int first_row, int last_col, int last_row) {
  // Mirror of the right shift: starting at the left edge keeps each source column intact until it
  // has been copied.
  for (int col = first_col; col <= last_col; ++col) {
    copy_column(col, -1, first_row, last_row);
    pause_after_column(col);
  }
}

void pulse_colour_pair(int frame) {
  const ColourFamily family = colour_family(frame);
  for (int i = pulse_first_cell; i < console::screen_size; ++i) {
    std::uint8_t& attr = console::text_console.screen_cells[static_cast<std::size_t>(i)].attr;
    // The two tests must stay exclusive, or a cell just turned dark would be turned bright again
    // in the same pass. Whole bytes are compared, so a cell with a background colour never
    // matches.
    if (attr == family.bright) {
      attr = family.dark;
    } else if (attr == family.dark) {
      attr = family.bright;
    }
  }
}

void advance_colour_family(int frame) {
  if (frame % frames_per_family != 0 || frame < frames_per_family || frame > colour_frames) return;
  // At frame 3 this maps 1 to 4 and 9 to 12; at frame 12 it maps 7 to 1 and 15 to 9.
  const ColourFamily from = colour_family(frame - frames_per_family);
  const ColourFamily to = colour_family(frame % colour_frames);
  for (int i = advance_first_cell; i < console::screen_size; ++i) {
    std::uint8_t& attr = console::text_console.screen_cells[static_cast<std::size_t>(i)].attr;
    if (attr == from.dark) {
      attr = to.dark;
    } else if (attr == from.bright) {
      attr = to.bright;
    }
  }
}

void run_key_wait(KeyWaitAnimation& anim, const KeyWaitEffects& effects) {
  using namespace key_wait_phase;
  // An unknown phase restarts the slide but keeps colour_frame, unlike restart_key_wait, because
  // the screen still shows that frame's family.
  if (anim.phase != slide_right && anim.phase != slide_left && anim.phase != recolour) {
    anim.slide_step = 1;
    anim.phase = slide_right;
  }
  for (;;) {
    if (anim.phase == slide_right) {
      for (int n = anim.slide_step; n <= slide_steps; ++n) {
        if (n % pulse_every == 0) effects.pulse(anim.colour_frame);
        effects.shift_right();
        if (effects.key_waiting()) {
          // Stores the step after the one just drawn, so no shift is repeated. A key in step 40
          // stores 41; the next wait then skips this loop and begins the left slide at step 1.
          anim.slide_step = static_cast<std::uint8_t>(n + 1);
          return;
        }
      }
      anim.slide_step = 1;
      anim.phase = slide_left;
    }
    if (anim.phase == slide_left) {
      for (int n = anim.slide_step; n <= slide_steps; ++n) {
        if (n % pulse_every == 0) effects.pulse(anim.colour_frame);
        effects.shift_left();
        if (effects.key_waiting()) {
          anim.slide_step = static_cast<std::uint8_t>(n + 1);
          return;
        }
      }
      // slide_step may stay stale here, since the recolour phase skips both slide loops and sets
      // it to 1 before the next slide.
      anim.phase = recolour;
    }
    // The recolour step: one frame advance; a key here leaves the phase at
    // recolour, so the next wait advances once more before it slides.
    ++anim.colour_frame;
    if (anim.colour_frame % frames_per_family == 0) effects.advance_family(anim.colour_frame);
    // Wraps only after advance_family has seen 12; passed 0 instead, advance_colour_family would
    // return without recolouring.
    if (anim.colour_frame == colour_frames) anim.colour_frame = 0;
    if (effects.key_waiting()) return;
    anim.slide_step = 1;
    anim.phase = slide_right;
  }
}

void wait_key_animated() {
  static const KeyWaitEffects screen_effects{
      .pulse = [](int frame) { pulse_colour_pair(frame); },
      .shift_right = [] { shift_block_right(band_first_col, band_first_row, band_last_col, band_last_row); },
      .shift_left = [] { shift_block_left(band_first_col, band_first_row, band_last_col, band_last_row); },
      .advance_family = [](int frame) { advance_colour_family(frame); },
      .key_waiting = [] { return console::key_pressed(); },
  };
  run_key_wait(joinform_state.key_wait, screen_effects);
}

}  // namespace joinform
