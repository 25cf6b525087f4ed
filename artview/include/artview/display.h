// The paced ANSI display and the press-Enter prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace artview {

enum class PaceMode { jittered, steady };

void choose_and_show_ansi();
// named_as, when given, is the name whose extension tells the format (the
// member's, for a piece copied into Temp.Dat).
void show_ansi_file(std::string_view name, PaceMode mode, std::string_view named_as = {});
void press_enter_prompt();

// The paced display's drawing of an open file (not closed here), from its
// current position to the end-of-file mark, the start of its SAUCE record
// (art_bytes from the file's start; without it, as the file's SAUCE says)
// or the physical end, at the
// pace of mode and viewer.view_speed: each pause through the console's
// clock, each jittered pause drawn from the program's generator, an Esc
// typed meanwhile drawing the rest at once. Returns the errno of a failed
// read, or 0.
int draw_paced(int fd, PaceMode mode, std::optional<std::uint64_t> art_bytes = std::nullopt);

// Whether a display of the open file shows the blink bit as bright
// backgrounds: as the command line says, else as its name's extension (a
// group's own, .ICE, .CIA, ...) or its SAUCE asks.
bool wants_ice_colours(int fd, std::string_view name = {});

// The pause in milliseconds before the next byte reaches the interpreter,
// by the mode's table; jittered levels 2 and 3 take their draws from the
// program's generator.
int pause_ms(PaceMode mode, int view_speed);

// For the displays: whether an Esc was typed since the last look (taken
// away; the other keys join the queue), and the prompt's text on row 25
// (returns the foreground colour to set again after the wait).
bool take_typed_esc();
int write_prompt();
// A display at full speed still looks at the keyboard now and then.
inline constexpr int bytes_between_looks = 512;

}  // namespace artview
