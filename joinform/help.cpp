/*
 * Shows a fixed text in a window on the screen and scrolls it one line at a time. show_help draws
 * the first page, then keeps in top the number of the line shown in the window's first row. For
 * each scroll it moves the cells already on screen by one row and writes only the line that comes
 * into view, so top and the screen must change together. On Escape it clears the window's rows.
 */
#include "joinform/help.h"

#include <algorithm>

#include "console/console.h"
#include "console/cp437.h"
#include "joinform/markup.h"

namespace joinform {

using namespace cp437::literals;

// Roster rows: a blank, the alias in 15 columns, " - ", the post. Site
// rows: a blank, the board in 20 columns, a blank, its number, three
// blanks, the tag; each followed by its sysop.
constexpr std::array<std::string_view, help_line_count> help_lines = {
    "  Welcome to the Quorvane Application",
    "Generator.  This help file will just give you",
    "a brief description of KTF, and the group that",
    "you are applying to -- QZN.",
    "",
    "  When you start the program, you are presented",
    "with a main menu where you may choose from the",
    "four options.  You must complete the Personal",
    "Infoform as well as the Skill Infoform completely",
    "before the senior staff can evaluate your",
    "application.",
    "",
    "  The following is a list of current Quorvane",
    "members and distributionin sites",
    "in alphabetical order.",
    "",
    " ─ [SENIOR STAFF] ────────────────────────────"_cp437,
    " Ashgrove        - Senior Ansi Artist",
    " Cinder Vale     - Art Director / VGA Artist",
    " Halcyon         - Music Director / MOD Composer",
    " Mirelle         - Courier Coordinator",
    " Sable Wren      - Founder / Coder",
    "",
    " ─ [MEMBERS & POSITIONS] ─────────────────────"_cp437,
    " Brightwater     - Ansi Artist",
    " Cobalt Moth     - Ansi & VGA Artist",
    " Dusk Orchid     - MOD Composer",
    " Fennec          - Coder / Intro Maker",
    " Glasswing       - VGA Artist",
    " Ink Tide        - Ansi Artist / Courier",
    " Lumen           - Coder / MOD Composer",
    " Nightjar        - Ascii & Ansi Artist",
    " Quillon         - VGA Artist / Fonts",
    " Umbra Fox       - MOD Composer / Sound Effects",
    "",
    " ─ [DISTRIBUTION SITES] ──────────────────────"_cp437,
    " The Violet Static    (312) 555-0147   [WHQ]",
    "   SysOp - Sable Wren",
    " Harbour of Lights    (206) 555-0183   [Distro]",
    "   SysOp - Halcyon",
    " Cold Iron Exchange   (617) 555-0129   [Distro]",
    "   SysOp - Fennec",
    " Fourth Lantern       (503) 555-0162   [Distro]",
    "   SysOp - Ink Tide",
    " Quiet Meridian       (415) 555-0108   [Distro]",
    "   SysOp - Cinder Vale",
    " Tin Moon BBS         (713) 555-0174   [Distro]",
    "   SysOp - Glasswing",
    "",
    "                    - EOF -",
};

// size() counts bytes, which equals columns here because CP437 uses one byte per character. A
// longer line would run past the window's right edge, where scrolling does not move cells.
static_assert(std::ranges::all_of(help_lines, [](std::string_view l) { return l.size() <= help_line_width; }),
              "a help line is at most as wide as the window");

namespace {

// The window: columns 31-79 of rows 10-22.
constexpr int window_left = 31;
// Columns 31 to 79 make 49 cells, the same as help_line_width; change the two together.
constexpr int window_right = 79;
constexpr int window_top = 10;
constexpr int window_rows = 13;
constexpr int window_bottom = window_top + window_rows - 1;
constexpr int last_top = help_line_count - window_rows + 1;

// Takes a line number from 1 to help_line_count and does not check it; the limits on top in
// show_help keep it in range.
std::string_view line(int number) { return help_lines[static_cast<std::size_t>(number - 1)]; }

// When scrolling, the row has just been blanked, so a short or empty line leaves nothing of the
// previous text behind it.
void show_line_at(int row, int number) {
  console::goto_xy(window_left, row);
  console::write_text(line(number));
}

void blank_window_row(int row) {
  for (int x = window_left; x <= window_right; ++x) console::cell_at(x, row) = console::ScreenCell{' ', 0};
}

// The window's cells move one row; the row that opens is black on black.
void scroll_window_up() {
  // Copies from the top down so that each row is read before it is overwritten; the reverse order
  // would fill the window with its last row.
  for (int y = window_top; y < window_bottom; ++y) {
    for (int x = window_left; x <= window_right; ++x) console::cell_at(x, y) = console::cell_at(x, y + 1);
  }
  blank_window_row(window_bottom);
}

void scroll_window_down() {
  // Runs from the bottom up for the same reason as the upward scroll runs down: the source row
  // must still hold its old cells.
  for (int y = window_bottom; y > window_top; --y) {
    for (int x = window_left; x <= window_right; ++x) console::cell_at(x, y) = console::cell_at(x, y - 1);
  }
  blank_window_row(window_top);
}

}  // namespace

std::string_view help_legend() { return " Θ5[ΘF↑Θ5] ΘDUP, Θ5[ΘF↓Θ5] ΘDDOWN, Θ5[ΘFESCΘ5] ΘDEXIT ΘF"_cp437; }

void show_help() {
  // Row 22 holds nothing of the panel; the first page's line 13 goes there.
  for (int row = window_top; row < window_bottom; ++row) {
    console::goto_xy(window_left, row);
    console::clear_to_eol();
  }
  write_status_line(47, help_legend());
  for (int k = 0; k < window_rows; ++k) show_line_at(window_top + k, 1 + k);
  int top = 1;

  for (;;) {
    std::uint8_t code = console::read_key();
    // An extended key arrives as a 0 followed by its scan code, so the second read must happen
    // before the comparisons.
    if (code == 0) code = console::read_key();
    if (code == console::key::esc) break;
    if (code == console::key::down && top < last_top) {
      ++top;
      scroll_window_up();
      show_line_at(window_bottom, top + window_rows - 1);
    } else if (code == console::key::up && top > 1) {
      --top;
      scroll_window_down();
      show_line_at(window_top, top);
    }
  }

  // Unlike the clearing at the start, this includes row 22, which by now holds help text. Clearing
  // to the end of the line also covers the column right of the window.
  for (int row = window_top; row <= window_bottom; ++row) {
    console::goto_xy(window_left, row);
    console::clear_to_eol();
  }
}

}  // namespace joinform
