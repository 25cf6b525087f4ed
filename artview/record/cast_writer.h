// The show as an asciinema cast (asciicast version 2): a header line, then
// one output event for each update the terminal would have been sent. An
// 80-column show gets its bytes from the terminal's own screen differ
// (true colours written again after it, as the terminal writes them); a
// wider canvas, which the differ's 80 x 25 frame cannot hold, is written
// here cell by cell: each cell that changed, at an absolute position where
// the cursor is not already, with the colours it needs.
#pragma once

#include <string>
#include <vector>

#include "console/colour_mode.h"
#include "console/screen_diff.h"
#include "console/true_colours.h"
#include "out_file.h"
#include "show_clock.h"

namespace artview {

// What the player's terminal is taken to be: an xterm with the
// colours asked for (automatic is 24-bit), without REP, which players
// differ on.
console::TerminalCaps cast_caps(console::ColourMode colours);

// The header line of a cast (with its newline).
std::string cast_header(int width, int height, console::ColourMode colours);

// One event line: [seconds, "o", data] with data as a JSON string.
std::string cast_event(std::int64_t at_ns, std::string_view data);

class CastWriter final : public ShowSink {
 public:
  // width: the canvas's columns (the header's width).
  CastWriter(OutFile& file, console::ColourMode colours, int width);
  void update(const ShowUpdate& u) override;
  void finish(std::int64_t end_ns) override;

 private:
  OutFile& file_;
  console::TerminalCaps caps_;
  void write_wide(const ShowFrame& frame);
  void write_pen(console::ScreenCell cell, console::CellColours colours);

  int width_ = console::screen_width;
  // 80 columns: the terminal's differ and what it has shown.
  console::ShownScreen shown_;
  console::DiffBuffers buffers_;
  console::Frame frame_{};
  console::FrameColours colours_{};
  console::FrameColours shown_colours_{};
  bool shown_has_colours_ = false;
  // Wider: what the player shows, and its pen and cursor.
  std::vector<console::ScreenCell> wide_cells_;
  std::vector<console::CellColours> wide_colours_;
  std::vector<bool> wide_known_;
  int pen_attr_ = -1;  // -1 not known
  console::CellColours pen_colours_{};
  int at_x_ = -1;  // -1 not known
  int at_y_ = -1;
  std::string bytes_;
  std::string line_;
  int cursor_state_ = -1;  // 0 hidden, 1 shown, -1 not known
};

}  // namespace artview
