// The form screens' idle loop: while a form waits for a key, the logo band
// slides right and left and the frame shimmers and changes colour. The
// animation resumes where the previous wait stopped.
#pragma once

#include <cstdint>
#include <functional>

#include "joinform/application/record.h"

namespace joinform {

// The logo band the wait slides: columns 2-75 of rows 2-6 (0-based, inclusive).
inline constexpr int band_first_col = 2;
inline constexpr int band_first_row = 1;
inline constexpr int band_last_col = 75;
inline constexpr int band_last_row = 5;

inline constexpr int slide_steps = 40;  // steps of one slide each way
inline constexpr int pulse_every = 5;   // the shimmer swaps shades every fifth step
inline constexpr int frames_per_family = 3;
inline constexpr int colour_frames = 12;  // four families of three frames

// A dark shade and its bright shade, as whole attribute bytes (on black).
struct ColourFamily {
  std::uint8_t dark = 0;
  std::uint8_t bright = 0;
};

inline constexpr ColourFamily colour_families[4] = {{1, 9}, {4, 12}, {5, 13}, {7, 15}};

constexpr ColourFamily colour_family(int frame) { return colour_families[(frame / frames_per_family) % 4]; }

// Sets the next wait to start afresh: a slide to the right, blue family.
void restart_key_wait();

// Returns once a key is waiting, without reading it. Always runs at least
// one animation step (a shift or a frame advance) before it asks the
// keyboard.
void wait_key_animated();

// The effects the key-wait phases drive; the real ones work on the screen,
// tests pass recorders.
struct KeyWaitEffects {
  std::function<void(int frame)> pulse;
  std::function<void()> shift_right;
  std::function<void()> shift_left;
  std::function<void(int frame)> advance_family;
  std::function<bool()> key_waiting;
};

// The phase logic of wait_key_animated over its record: runs steps until
// key_waiting says yes after one, and leaves in `anim` where to resume.
void run_key_wait(KeyWaitAnimation& anim, const KeyWaitEffects& effects);

// Block shifts over 0-based inclusive cell ranges; a 1 ms pause after each
// column whose index is a multiple of slide_pace. The column the band moves
// away from keeps (doubles) its content.
void shift_block_right(int first_col, int first_row, int last_col, int last_row);
void shift_block_left(int first_col, int first_row, int last_col, int last_row);

// Swaps the dark and bright shade of the frame's family in rows 8-25.
void pulse_colour_pair(int frame);
// At frames 3, 6, 9 and 12: recolours rows 2-25 from the previous family
// to the frame's family (12 wraps to blue).
void advance_colour_family(int frame);

}  // namespace joinform
