// joinform's crunched screen images: a run-length byte stream of an
// 80 x 25 screen, decoded straight into screen_cells.
//
// Byte meanings: 0-15 foreground; 16-23 background (b - 16); 24 row
// advance; 25 n: n + 1 blanks; 26 n c: n + 1 copies of c; 27 blink toggle;
// 28-31 nothing; 32-255 the character itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.h"

namespace joinform {

namespace crunch {
inline constexpr std::uint8_t last_foreground = 15;
inline constexpr std::uint8_t first_background = 16;
inline constexpr std::uint8_t last_background = 23;
inline constexpr std::uint8_t row_advance = 24;
inline constexpr std::uint8_t blank_run = 25;
inline constexpr std::uint8_t char_run = 26;
inline constexpr std::uint8_t blink_toggle = 27;
inline constexpr std::uint8_t first_char = 32;
}  // namespace crunch

struct CrunchedScreen {
  std::span<const std::uint8_t> bytes;
};

extern const CrunchedScreen title_screen;
extern const CrunchedScreen menu_screen;
extern const CrunchedScreen personal_screen;
extern const CrunchedScreen skill_screen;

// Decodes the first length bytes of image (never more than the image
// holds) into screen_cells from destination on, row by row. Cells that
// would fall outside screen_cells are dropped, as is a run cut off by the
// end of the image. Moves no cursor and leaves text_attr alone.
void decode_crunched_screen(std::span<const std::uint8_t> image, std::size_t length,
                            console::ScreenCell* destination);

// A blank black screen with the image decoded over it from the top-left.
void show_screen(const CrunchedScreen& image);
void draw_personal_screen();
void draw_skill_screen();
void draw_menu_screen();

}  // namespace joinform
