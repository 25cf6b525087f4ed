// The show as an asciinema cast (asciicast version 2): a header line, then
// one output event for each update the terminal would have been sent, its
// bytes from the terminal's own screen differ.
#pragma once

#include <string>

#include "console/colour_mode.h"
#include "console/screen_diff.h"
#include "out_file.h"
#include "show_clock.h"

namespace artview {

// What the player's terminal is taken to be: an xterm of 80 x 25 with the
// colours asked for (automatic is 24-bit), without REP, which players
// differ on.
console::TerminalCaps cast_caps(console::ColourMode colours);

// The header line of a cast (with its newline).
std::string cast_header(int width, int height, console::ColourMode colours);

// One event line: [seconds, "o", data] with data as a JSON string.
std::string cast_event(std::int64_t at_ns, std::string_view data);

class CastWriter final : public ShowSink {
 public:
  CastWriter(OutFile& file, console::ColourMode colours);
  void update(const ShowUpdate& u) override;
  void finish(std::int64_t end_ns) override;

 private:
  OutFile& file_;
  console::TerminalCaps caps_;
  console::ShownScreen shown_;
  console::DiffBuffers buffers_;
  std::string bytes_;
  std::string line_;
  int cursor_state_ = -1;  // 0 hidden, 1 shown, -1 not known
};

}  // namespace artview
