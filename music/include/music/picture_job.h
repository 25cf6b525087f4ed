// The viewer's side of a picture: the helper opens the file, goes into its
// sandbox, decodes and draws it (pictures/pictures.h), and sends back the
// bytes for the terminal; the viewer only writes them.
#pragma once

#include <string>

namespace minimod {

struct PictureJob {
  int columns = 80;
  int rows = 25;
  int cell_width_px = 8;
  int cell_height_px = 16;
  int graphics = 0;  // pictures::Graphics, as its number
  int colours = 0;   // console::ColourMode, as its number
};

struct PictureOutcome {
  bool drawn = false;
  std::string bytes;    // drawn: what to write to the terminal
  std::string refusal;  // not drawn: one line
};

// The picture at a host path, drawn for the job's terminal by a helper of
// its own. A helper that dies or hangs gives "the picture could not be
// decoded".
PictureOutcome draw_picture_in_helper(const std::string& path, const PictureJob& job);

}  // namespace minimod
