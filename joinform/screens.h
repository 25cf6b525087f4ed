// joinform's crunched screen images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.h"

namespace joinform {

// A view that does not own its bytes, so the array behind it must outlive it.
struct CrunchedScreen {
  std::span<const std::uint8_t> bytes;
};

extern const CrunchedScreen title_screen;
extern const CrunchedScreen menu_screen;
extern const CrunchedScreen personal_screen;
extern const CrunchedScreen skill_screen;

// destination must point into console::text_console.screen_cells; for null or a place outside it,
// the call returns without drawing.
void decode_crunched_screen(std::span<const std::uint8_t> image, std::size_t length,
                            console::ScreenCell* destination);
void show_screen(const CrunchedScreen& image);
void draw_personal_screen();
void draw_skill_screen();
void draw_menu_screen();

}  // namespace joinform
