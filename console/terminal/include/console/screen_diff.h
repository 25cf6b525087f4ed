// The terminal's screen, brought from what it shows to what it should show
// in as few bytes as the terminal allows.
//
// A pure function over two cell buffers and a capability set: the terminal
// backend keeps what it last sent (`ShownScreen`) and asks for the bytes
// that turn it into the next frame. The frame's cells are glyph + colour,
// already resolved for blink and iCE by the backend: the colour byte holds
// the foreground in bits 0-3 and the background (0-15) in bits 4-7.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/colour_mode.h"
#include "console/console.h"

namespace console {

// What the terminal can do, as terminfo describes it. Every sequence the
// differ writes is the ECMA-48 form; a flag says whether the terminal has
// it (the terminal backend checks terminfo's strings against these forms).
struct TerminalCaps {
  ColourMode colours = ColourMode::ansi16;  // never automatic here
  bool relative_moves = true;               // cuf cub cuu cud: CSI n C/D/A/B
  bool column_address = true;               // hpa: CSI n G
  bool row_address = true;                  // vpa: CSI n d
  bool insert_chars = true;                 // ich: CSI n @
  bool delete_chars = true;                 // dch: CSI n P
  bool erase_chars = true;                  // ech: CSI n X
  bool back_colour_erase = true;            // bce: erased cells take the current background
  bool wrap_pending = true;                 // xenl: the bottom-right cell can be written without a scroll
  bool scroll_up = true;                    // ind is a line feed: one on the last row scrolls the screen up
  bool repeat_char = false;                 // rep: CSI n b repeats the last character
  bool repeat_ascii_only = false;           // ... but only an ASCII one (tmux)
  bool auto_wrap_off = false;               // rmam was sent: the cursor stays on the last column
  // smpch/rmpch are CSI 11 m / CSI 10 m, the Linux console's PC character
  // mode: there every byte but a few controls is shown as its code page 437
  // glyph, one byte a cell instead of up to three in UTF-8.
  bool pc_charset = false;
};

using Frame = std::array<ScreenCell, screen_size>;

// What the terminal shows, as far as the bytes sent so far tell.
struct ShownScreen {
  Frame cells{};
  std::array<bool, screen_size> known{};  // false: must be sent before it counts
  int cursor_x = -1;                      // 0-based; -1 not known
  int cursor_y = -1;
  int pen = -1;      // colour byte of the last SGR; -1 not known
  int pc_mode = -1;  // 1 in PC character mode, 0 not, -1 not known
};

// The byte that shows a glyph in PC character mode; -1 for the glyphs that
// the mode cannot show (their bytes act as controls there) and that go out
// in UTF-8 instead.
int pc_byte(std::uint8_t ch);

// The 16 VGA colours, as 24-bit RGB, and their xterm-256 stand-ins.
inline constexpr std::array<std::uint32_t, 16> vga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
inline constexpr std::array<int, 16> vga_xterm256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                     240, 63, 83, 87, 203, 207, 227, 231};
// DOS colour order -> ANSI colour order (blue and red change places).
inline constexpr std::array<int, 8> dos_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// A glyph that shows nothing but its background (space, NUL, 0xFF).
constexpr bool blank_glyph(std::uint8_t ch) { return ch == 0x20 || ch == 0x00 || ch == 0xFF; }

// The frame of a screen: with iCE colours the blink bit is a bright
// background; otherwise it blinks, drawn by us (blinking glyphs blank while
// !blink_shown). has_blink tells whether any cell blinks.
Frame make_frame(std::span<const ScreenCell, screen_size> cells, bool ice_colours, bool blink_shown,
                 bool* has_blink);

// The colour byte as the terminal can show it (8 colours: no bright
// background).
std::uint8_t shown_colour(std::uint8_t colour, const TerminalCaps& caps);

// Two cells look alike on this terminal: same glyph and colours, or both
// blank on the same background.
bool looks_alike(ScreenCell a, ScreenCell b, const TerminalCaps& caps);

// Appends the SGR that changes the pen from `from` (-1: not known) to
// `to`; nothing when nothing changes. With `background_only` the
// foreground may stay.
void sgr_change(int from, std::uint8_t to, const TerminalCaps& caps, bool background_only, std::string& out);

// The shortest move of the cursor; shown's cursor is updated.
void move_cursor(ShownScreen& shown, int x, int y, const TerminalCaps& caps, std::string& out);

// The cells of one colour that the differ writes together.
struct ColourGroup {
  int key = 0;  // colour byte; 0x100 | background for blanks that need only it
  std::vector<int> cells;
};

// What the differ works in while it makes an update: the ways it tries and
// the candidates it measures against each other. Kept from one update to
// the next, its buffers stay as large as the largest update has made them,
// and an update of a size seen before allocates nothing.
struct DiffBuffers {
  std::string reaching, stopping;   // the update with shifts to the row's end, and without
  std::string head, rows, colours;  // one try: scroll and clear, row by row, colour by colour
  std::string best, prefix, kept_prefix, shifted, full;  // one row's candidates
  std::vector<ColourGroup> groups;
  std::size_t group_count = 0;
  std::vector<std::size_t> order;
  std::vector<int> blanks;
  std::vector<bool> done;
  std::vector<std::size_t> below;
};

// Appends the bytes that make the terminal show `next`, and records them in
// `shown`. cursor_x/cursor_y (0-based) is where the cursor is left; -1 when
// it is hidden and may stay anywhere.
void diff_screen(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cursor_x, int cursor_y,
                 std::string& out, DiffBuffers& buffers);
// The same with buffers of its own, made for this one update.
void diff_screen(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cursor_x, int cursor_y,
                 std::string& out);

// Coloured text of rows first..last (1-based) of a frame, for the terminal
// after the program has ended: every cell's background written out (black
// too, so that the rows read on a light theme), trailing black blanks left
// off, SGR reset at each row's end, blinking cells (attribute bit 7) as
// SGR 5.
std::string rows_as_text(std::span<const ScreenCell, screen_size> cells, int first, int last,
                         const TerminalCaps& caps, bool ice_colours);

}  // namespace console
