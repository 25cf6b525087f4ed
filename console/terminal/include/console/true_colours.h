// True colours on the terminal. The differ's frame holds a colour byte a
// cell (16 foregrounds by 16 backgrounds), so a screen with a true-colour
// layer goes out in two passes: the differ writes the frame with each
// true colour brought to the nearest of the 16, then the cells whose true
// colours the terminal does not show yet are written again with them, in
// 24-bit SGR or the nearest xterm-256 colour (on 16 or 8 colours the first
// pass is all there is). Screens without true colours never come here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_diff.h"

namespace console {

using FrameColours = std::array<CellColours, screen_size>;

// The nearest of the xterm-256 colours 16 to 255 (the 6 x 6 x 6 cube and
// the 24 greys), by squared distance.
int nearest_xterm256(std::uint32_t rgb);

// Brings the true colours of the frame's cells to the nearest of the 16
// colours in their colour bytes: what the differ writes.
void nearest_in_frame(Frame& frame, const FrameColours& colours);

// The cells to write again after the differ: those with a true colour
// where the terminal shows something else (the differ rewrote the cell, or
// its true colours changed), and those that lost their true colour while
// the frame kept the cell as it was. Read before the differ runs.
std::vector<int> cells_for_true_colours(const ShownScreen& shown, const Frame& next,
                                        const FrameColours& next_colours, const FrameColours& shown_colours);

// Writes those cells with their true colours (24-bit or nearest xterm-256
// as caps say) and leaves the cursor at (cursor_x, cursor_y) (-1: hidden,
// anywhere); shown_colours becomes next_colours. Nothing on 16 or 8 colours.
void write_true_colours(ShownScreen& shown, const Frame& next, const FrameColours& next_colours,
                        std::span<const int> cells, FrameColours& shown_colours, const TerminalCaps& caps,
                        int cursor_x, int cursor_y, std::string& out);

}  // namespace console
