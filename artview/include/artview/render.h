// artview --render: the interpreter on a headless console, for tools and tests.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "artview/options.h"
#include "console/console.h"

namespace artview {

// The most rows a --whole picture keeps (a PNG of 65 536 pixels' height).
inline constexpr std::size_t max_whole_rows = 4096;

// Interprets options.files in turn on a headless console and writes the
// screen to options.render_out, as its extension says: .bin for the cells
// (character, attribute), .png for a picture in the VGA font. The first
// file decides the picture's width (its SAUCE width in the modern
// dialect) and aspect. With
// options.render_whole, the rows that scrolled off the top come first.
// Prints the cursor and text_attr on stdout. Returns the exit code: 0, or
// the run-time error number of a file that could not be read or written
// (message on stderr).
int run_render(const Options& options);

// The rows --whole writes: the kept rows, then the screen, without the
// blank rows at the bottom (a blank glyph on black), but never fewer rows
// than the screen has.
std::size_t rows_to_write(std::span<const console::ScreenCell> rows, int width = console::screen_width);

}  // namespace artview
