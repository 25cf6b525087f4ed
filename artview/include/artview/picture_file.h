// The picture formats besides ANSI in the viewer: which format a file is,
// its picture read whole (bounded), drawn as a PNG in its own palette and
// font, and shown on the console, paced like an ANSI.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "artview/display.h"
#include "artview/formats/picture.h"
#include "artview/png_picture.h"
#include "artview/sauce.h"
#include "artview/vga_font.h"

namespace artview {

// The most of a picture file that is read: more than the largest picture
// the loaders build (1,024 x 4,096 cells of two bytes) with its font.
inline constexpr std::size_t max_picture_file_size = 16u << 20;

formats::SauceHints sauce_hints(const Sauce& sauce);
// The format of a file named `name` with this SAUCE record (or none).
formats::Format picture_format(std::string_view name, const std::optional<Sauce>& sauce);

// Reads an open file whole (by position) and loads it in `format`; a file
// larger than max_picture_file_size or unreadable gives a reason.
formats::Loaded load_picture_file(int fd, formats::Format format, const std::optional<Sauce>& sauce);
// The same in two steps: the file's bytes (false and the reason when it
// is too large or unreadable), then the picture from them.
bool read_picture_bytes(int fd, std::vector<std::uint8_t>& bytes, std::string& reason);
formats::Loaded load_picture_bytes(std::span<const std::uint8_t> bytes, formats::Format format,
                                   const std::optional<Sauce>& sauce);

// The picture's rows first_row.. (rows of them) as a PNG of 8 (or 9)
// pixels a column and the font's height a row, in its own palette and font
// where it has them, its 24-bit colours where it has those. Ends the
// program through console::fail_io when the file cannot be written.
void write_picture_png(const std::string& path, const formats::Picture& picture, int first_row, int rows,
                       const VgaFont& vga_font, const PictureRules& rules);
// The note the press-Enter prompt's row gives for a piece with its own font.
inline constexpr std::string_view own_font_note = "own font: shown in the PNG render";

// Shows an open picture file (named `name` on the screen) in `format` on
// the console, a cell (binary formats) or a byte (text formats) at a time
// at the pace of `mode`, Esc drawing the rest at once, then the press-Enter
// prompt with the view keys over the whole picture: Up, Down, PgUp, PgDn,
// Home and End move it by rows, Left and Right by 8 columns. A refused file
// gives its reason in one line and the prompt.
void show_picture_file(int fd, std::string_view name, formats::Format format,
                       const std::optional<Sauce>& sauce, PaceMode mode);

// How far the view stands from the picture's top left after a key (an
// extended key's second code), kept inside the picture.
struct ViewPlace {
  int top = 0;
  int left = 0;
  friend bool operator==(const ViewPlace&, const ViewPlace&) = default;
};
ViewPlace view_place_after(ViewPlace place, int width, int rows, std::uint8_t scan);

}  // namespace artview
