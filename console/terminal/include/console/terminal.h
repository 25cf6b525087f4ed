// The terminal backend: terminfo says what the terminal can do, our own
// differ writes the screen, our own decoder reads the keys.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/colour_mode.h"

namespace console {

// Takes over the terminal (and keeps stderr off it until the clean-up
// path gives it back); the restore is registered as a clean-up, and an
// async-signal-safe one for fatal signals.
std::unique_ptr<Backend> start_terminal(ColourMode colours = ColourMode::automatic);

// What the environment and terminfo say about the terminal's colours.
struct ColourClues {
  std::string_view colorterm;  // $COLORTERM
  bool rgb_flag = false;       // terminfo's RGB or Tc
  int colors = -1;             // terminfo's colors, -1 when it has none
  std::string_view term;       // $TERM
  bool xterm_version = false;  // $XTERM_VERSION is set: xterm itself runs us
  bool in_gnu_screen = false;  // $STY is set
};

// The colours sent: what was asked for, or for automatic the most the
// terminal takes. 24-bit where COLORTERM says truecolor or 24bit or
// terminfo has RGB or Tc, except inside GNU screen, which passes no 24-bit
// SGR on (a COLORTERM there is the outer terminal's); else 256, 16 or 8 by
// terminfo's colors, 256 for xterm itself under TERM=xterm (its terminfo
// says 8, xterm has had 256 since 1999), and none (mono) where terminfo
// names no colours (vt100, vt220).
ColourMode choose_colours(ColourMode asked, const ColourClues& clues);

// The locale's codeset (nl_langinfo(CODESET)) is UTF-8, however it is
// spelt ("UTF-8", "utf8"). The programs draw in UTF-8 and refuse to start
// on a terminal in another character set.
bool is_utf8_codeset(std::string_view codeset);

// The message shown while the terminal is smaller than 80 x 25, "Please
// make the terminal at least 80 x 25 (it is COLS x ROWS).", in lines of at
// most cols characters, broken between words, where neither size is ever
// broken: whole at any width of 20 or more.
std::vector<std::string> too_small_lines(int cols, int rows);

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
