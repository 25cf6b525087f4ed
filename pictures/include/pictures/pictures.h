// Pictures of the packs: decoded from the bytes of a GIF, PNG, JPEG, BMP,
// PCX or LBM/IFF file into RGBA pixels, within one size limit, and drawn
// for the terminal with libchafa as kitty graphics, sixels, an iTerm2
// inline image or Unicode block symbols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/colour_mode.h"
#include "pictures/graphics_mode.h"

namespace pictures {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // row-major RGBA8, width * height * 4 bytes
};

struct Decoded {
  std::optional<Picture> picture;
  std::string refusal;  // one line, when there is no picture
};

// The one limit on what is decoded: each side at most max_side pixels and
// the RGBA pixels at most max_bytes. Checked from the file's header before
// anything is decoded.
struct PictureLimit {
  int max_side;
  std::size_t max_bytes;
};
inline constexpr PictureLimit picture_limit{16384, std::size_t{256} * 1024 * 1024};

// The refusal for a picture of these dimensions, or an empty string when it
// is within picture_limit.
std::string size_refusal(long long width, long long height);

// The format from the magic bytes: GIF, PNG, JPEG, BMP, PCX, LBM/IFF (ILBM
// and PBM). Damaged or oversized pictures are refused with a one-line
// reason; nothing past the end of bytes is read.
Decoded decode_picture(std::span<const std::uint8_t> bytes);

struct DrawTarget {
  int columns;
  int rows;
  int cell_width_px;
  int cell_height_px;
  Graphics graphics;
  console::ColourMode colours;
};

// Where a picture goes in the target: the largest area that keeps its
// shape (320 x 200 and 640 x 400 pictures at the 4:3 of the monitor they
// were made for), centred, in cells from the top-left (0-based).
struct Placement {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
};
Placement place_picture(int width, int height, const DrawTarget& target);

// The bytes to write to the terminal: the picture in the target's graphics
// mode and colours, placed with absolute cursor moves (the screen's top-left
// is the target's). Empty for an empty picture or target.
std::string draw_picture(const Picture& picture, const DrawTarget& target);

}  // namespace pictures
