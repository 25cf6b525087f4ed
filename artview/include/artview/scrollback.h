// The rows of a tall picture that scroll off the top of the screen while it
// is shown, kept in a nameless file in the program's scratch folder (so a
// picture of thousands of rows costs no dynamic memory), and the view over
// them at the press-Enter prompt.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/console.h"

namespace artview {

// The file holds the last this many rows, as a ring of rows as wide as the
// screen was when the first row was kept.
inline constexpr std::uint32_t scrollback_max_rows = 65536;
// Rows 1 to 24 of the screen show the view; row 25 keeps the prompt.
inline constexpr int view_rows = console::screen_height - 1;

struct Scrollback {
  int fd = -1;                        // -1: nothing is kept (the file could not be made)
  std::uint32_t total = 0;            // rows kept so far, the ones the ring let go included
  bool failed = false;                // a write failed: what came later is not kept
  int width = console::screen_width;  // cells a row
  int colour_fd = -1;                 // the rows' true colours, once a row with them is kept

  Scrollback() = default;
  Scrollback(const Scrollback&) = delete;
  Scrollback& operator=(const Scrollback&) = delete;
  ~Scrollback();
};

// Makes the file and has the console tell it each row that scrolls off a
// whole-screen window, until the guard goes.
class KeepScrolledRows {
 public:
  explicit KeepScrolledRows(Scrollback& rows);
  ~KeepScrolledRows();
  KeepScrolledRows(const KeepScrolledRows&) = delete;
  KeepScrolledRows& operator=(const KeepScrolledRows&) = delete;
};

// The number of rows that can be shown again.
std::uint32_t kept_rows(const Scrollback& rows);
// Row i of them (0 the oldest); false (and blanks) when it cannot be read.
bool read_kept_row(const Scrollback& rows, std::uint32_t i, console::ScreenCell* cells);

// How far the view stands above the final screen after a key (an extended
// key's second code): Up and Down one row, PgUp and PgDn a screen of 24
// rows, Home the oldest kept row, End the final screen; other keys leave it.
std::uint32_t view_offset_after(std::uint32_t offset, std::uint32_t kept, std::uint8_t scan);
bool is_view_key(std::uint8_t scan);

// The view's first column on a screen wider than the terminal's 80 after
// a key: Left and Right one column, half_left and half_right (< and >) half
// a screen; other keys leave it. Always 1 to columns - 79.
inline constexpr std::uint8_t half_left = 1;
inline constexpr std::uint8_t half_right = 2;
int view_left_after(int view_left, int columns, std::uint8_t scan);
// The view's first column once the cursor is at `column`: unchanged while
// it is in view, else half a screen on (or back) so that it is.
int view_left_for(int view_left, int column, int columns);

// Rows 1 to 24 of the final screen, as wide as the screen.
using ViewRows = std::vector<console::ScreenCell>;
// Their true colours, on a screen that has them (else empty).
using ViewColours = std::vector<console::CellColours>;
// Draws rows 1 to 24 of the view `offset` rows above the final screen,
// whose rows 1 to 24 are `final_rows` (with their true colours
// `final_colours` on a screen that has them).
void draw_view(const Scrollback& rows, const ViewRows& final_rows, std::uint32_t offset,
               const ViewColours& final_colours = {});

}  // namespace artview
