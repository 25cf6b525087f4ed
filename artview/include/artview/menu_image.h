// The command menu as a ready-made screen image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace artview {

inline constexpr std::size_t menu_image_size = 2 * console::screen_size;

// 25 rows of 80 cells, character byte then attribute byte, in the layout of
// the console's screen_cells, so the menu is drawn by one block copy.
extern const std::array<std::uint8_t, menu_image_size> menu_image;

// Copies menu_image into screen_cells in one block.
void draw_menu_image();

}  // namespace artview
