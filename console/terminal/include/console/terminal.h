// The terminal backend: terminfo says what the terminal can do, our own
// differ writes the screen, our own decoder reads the keys.
#pragma once

#include <memory>
#include <string_view>

#include "console/backend.h"
#include "console/colour_mode.h"

namespace console {

// Takes over the terminal (and keeps stderr off it until the clean-up
// path gives it back); the restore is registered as a clean-up, and an
// async-signal-safe one for fatal signals.
std::unique_ptr<Backend> start_terminal(ColourMode colours = ColourMode::automatic);

// The colours sent: what was asked for, or for automatic 24-bit where
// COLORTERM says truecolor or 24bit or terminfo has RGB or Tc, else 256,
// 16 or 8 by terminfo's colors.
ColourMode choose_colours(ColourMode asked, std::string_view colorterm, bool rgb_flag, int colors);

// Whether runs of one cell go out as REP, and for which characters. Many
// terminals that call themselves xterm lack REP or repeat only ASCII with
// it, and a run that does not come out is a hole in the picture: REP is
// used where terminfo has it and xterm itself runs the program (it sets
// XTERM_VERSION for its children). Inside tmux, which repeats only ASCII,
// or GNU screen, which has no REP, the multiplexer decides whatever TERM
// says.
struct RepeatUse {
  bool repeat = false;
  bool ascii_only = false;
  friend bool operator==(const RepeatUse&, const RepeatUse&) = default;
};
RepeatUse choose_repeat(bool terminfo_rep, bool in_xterm, bool in_tmux, bool in_gnu_screen);

}  // namespace console
