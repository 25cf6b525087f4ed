// The other picture formats on the console: the picture is held whole (the
// loaders bound it) and rows 1 to 24 show a view of it, which follows the
// drawing down and which the view keys move at the prompt. A picture wider
// than 80 columns is drawn on a console screen as wide (up to the widest
// there is), of which the terminal shows as many columns as it has; where
// it has fewer, the view follows the drawing across and pans at the
// prompt, as an ANSI piece's does.
#include <algorithm>
#include <vector>

#include "artview/display.h"
#include "artview/picture_file.h"
#include "artview/scrollback.h"
#include "artview/viewer.h"
#include "console/canvas.h"
#include "console/console.h"
#include "console/cp437.h"

namespace artview {

namespace {

constexpr int shown_rows = console::screen_height - 1;  // row 25 keeps the prompt
// The columns of the screen the picture is drawn on.
int shown_columns() { return console::screen_columns(); }
constexpr int pan_step = 8;

// What the view shows: the cells so far (whole rows of `width`), with the
// picture's own colours where it has them.
struct Source {
  const formats::Cell* cells = nullptr;
  int width = 80;
  int rows = 0;
  const formats::Palette* palette = nullptr;
  const formats::TrueColour* true_colours = nullptr;
  bool high_glyphs = false;
  bool ice = false;
};

Source source_of(const formats::Picture& p) {
  Source s;
  s.cells = p.cells.data();
  s.width = p.width;
  s.rows = p.height;
  s.palette = p.palette ? &*p.palette : nullptr;
  s.true_colours = p.true_colours.empty() ? nullptr : p.true_colours.data();
  s.high_glyphs = p.high_glyphs;
  s.ice = p.ice;
  return s;
}

console::TrueColour true_colour(formats::Rgb c) { return console::make_true_colour(c.r, c.g, c.b); }

// Screen cell (x, y), 1-based, from the source's cell at (column, row), or
// a blank where the source has none.
void show_cell(const Source& s, int column, int row, int x, int y) {
  console::ScreenCell& out = console::cell_at(x, y);
  console::CellColours* layer = console::text_console.screen_cells.colours();
  const std::size_t screen_at = static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(shown_columns()) +
                                static_cast<std::size_t>(x - 1);
  if (column >= s.width || row >= s.rows) {
    out = console::ScreenCell{console::ascii::space, 0x07};
    if (layer != nullptr) layer[screen_at] = {};
    return;
  }
  const std::size_t at =
      static_cast<std::size_t>(row) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(column);
  const formats::Cell c = s.cells[at];
  // The terminal has code page 437 glyphs only: a 512-glyph font's second
  // half shows as the first, its foreground without the bit that chose it.
  const std::uint8_t attr = s.high_glyphs ? static_cast<std::uint8_t>(c.attr & 0xF7) : c.attr;
  out = console::ScreenCell{c.glyph, attr};
  if (layer == nullptr) return;
  if (s.true_colours != nullptr) {
    layer[screen_at] = {true_colour(s.true_colours[at].fg), true_colour(s.true_colours[at].bg)};
  } else if (s.palette != nullptr) {
    const int bg = s.ice ? attr >> 4 : (attr >> 4) & 0x07;
    layer[screen_at] = {true_colour((*s.palette)[attr & 0x0F]),
                        true_colour((*s.palette)[static_cast<std::size_t>(bg)])};
  }
}

void show_view(const Source& s, ViewPlace place) {
  for (int y = 1; y <= shown_rows; ++y) {
    for (int x = 1; x <= shown_columns(); ++x) show_cell(s, place.left + x - 1, place.top + y - 1, x, y);
  }
}

// The console's rules for one display: its colour rule, and a true-colour
// layer for a piece with colours of its own; both go at the end.
class PictureShown {
 public:
  PictureShown(bool ice, bool own_colours, int width) : wide_(width > console::screen_width) {
    if (wide_) console::set_screen_columns(std::min(width, console::max_screen_columns));
    console::text_console.ice_colours = ice;
    if (own_colours) console::start_true_colours();
  }
  ~PictureShown() {
    console::text_console.ice_colours = false;
    console::text_console.screen_cells.drop_colours();
    console::text_console.fixed_rows = 0;
    if (wide_) console::set_screen_columns(console::screen_width);
  }
  PictureShown(const PictureShown&) = delete;
  PictureShown& operator=(const PictureShown&) = delete;

 private:
  bool wide_;
};

// While a picture wider than the terminal is drawn, the view follows the
// drawing across: half a view on when a cell leaves it.
void follow_column(int column) {
  const int view = console::view_columns();
  if (shown_columns() <= view) return;
  console::TextConsole& con = console::text_console;
  con.view_left = view_left_for(con.view_left, column, shown_columns(), view);
}

// Waits for the pause a cell or byte is due, looking for an Esc as the
// ANSI display does; `esc` once one was typed, `paused` when the step
// waited (the screen is due then).
class Pacer {
 public:
  explicit Pacer(PaceMode mode) : mode_(mode) {}
  struct Step {
    bool esc = false;
    bool paused = false;
  };
  Step step() {
    const int pause = pause_ms(mode_, viewer.view_speed);
    if (pause > 0 || ++unseen_ == bytes_between_looks) {
      unseen_ = 0;
      if (take_typed_esc()) return {true, false};
    }
    if (pause > 0) console::delay_ms(pause);
    return {false, pause > 0 || unseen_ == 0};
  }

 private:
  PaceMode mode_;
  int unseen_ = 0;
};

// A binary picture a cell at a time; the cells outside the view are drawn
// without a pause. Returns where the view ends.
ViewPlace draw_cells(const Source& whole, PaceMode mode) {
  Pacer pacer(mode);
  ViewPlace place;
  Source sofar = whole;
  sofar.rows = 0;
  const int rows = whole.rows;
  for (int row = 0; row < rows; ++row) {
    sofar.rows = row + 1;
    if (row >= place.top + shown_rows) {
      place.top = row - shown_rows + 1;
      Source above = sofar;
      above.rows = row;  // the new row comes in blank, then fills
      show_view(above, place);
    }
    for (int column = 0; column < whole.width; ++column) {
      if (column >= shown_columns()) break;
      show_cell(sofar, column, row, column + 1, row - place.top + 1);
      follow_column(column + 1);
      if (pacer.step().esc) {
        place.top = std::max(0, rows - shown_rows);
        show_view(whole, place);
        return place;
      }
    }
  }
  return place;
}

// A text picture a byte at a time, the view following the cursor's row.
ViewPlace draw_text(formats::Format format, std::span<const std::uint8_t> data, PaceMode mode) {
  Pacer pacer(mode);
  ViewPlace place;
  formats::TextReader reader = formats::start_text_reader(format);
  formats::Grid grid;
  const auto source = [&] {
    Source s;
    s.cells = grid.cells.data();
    s.width = grid.width;
    s.rows = grid.rows();
    return s;
  };
  bool at_once = false;
  for (const std::uint8_t byte : data) {
    Pacer::Step step;
    if (!at_once) step = pacer.step();
    at_once = at_once || step.esc;
    formats::read_text_byte(reader, grid, byte);
    if (reader.ended || grid.full) break;
    // The view is drawn when the screen is due: after a pause, or now and
    // then at full speed.
    if (at_once || !step.paused) continue;
    const int row = std::min(reader.row, formats::max_rows - 1);
    if (row >= place.top + shown_rows) place.top = row - shown_rows + 1;
    if (row < place.top) place.top = row;
    show_view(source(), place);
  }
  formats::finish_text(reader, grid);
  const int last_top = std::max(0, grid.rows() - shown_rows);
  if (at_once) {
    place.top = last_top;
  } else {
    // Where the cursor ended, within the picture's rows.
    const int row = std::min(reader.row, formats::max_rows - 1);
    if (row >= place.top + shown_rows) place.top = row - shown_rows + 1;
    if (row < place.top) place.top = row;
    place.top = std::min(place.top, last_top);
  }
  show_view(source(), place);
  return place;
}

void refuse(std::string_view name, const std::string& reason) {
  console::set_text_color(7);
  console::set_text_background(0);
  console::clear_window();
  console::write_line("Cannot show " + std::string(name) + ": " + cp437::from_utf8(reason).value_or(reason));
  press_enter_prompt();
}

// The prompt, its note on a piece's own font, and the view keys until
// Enter.
void prompt_with_view(const Source& s, ViewPlace place, bool own_font) {
  const int foreground = write_prompt();
  if (own_font) {
    const int x = console::where_x();
    const int attr = console::text_console.text_attr;
    console::goto_xy(console::screen_width - static_cast<int>(own_font_note.size()), 25);
    console::set_text_color(8);
    console::write_text(std::string(own_font_note));
    console::text_console.text_attr = static_cast<std::uint8_t>(attr);
    console::goto_xy(x, 25);
  }
  console::TextConsole& con = console::text_console;
  con.fixed_rows = 1;  // the prompt stays in view while the picture pans
  for (;;) {
    const std::uint8_t ch = console::read_key();
    if (ch == console::ascii::cr) break;
    const int view = console::view_columns();
    const bool pans = shown_columns() > view;
    if ((ch == '<' || ch == '>') && pans) {
      con.view_left =
          view_left_after(con.view_left, shown_columns(), ch == '<' ? half_left : half_right, view);
      continue;
    }
    if (ch != 0) continue;
    const std::uint8_t scan = console::read_key();
    if (pans && (scan == console::key::left || scan == console::key::right)) {
      con.view_left = view_left_after(con.view_left, shown_columns(), scan, view);
      continue;
    }
    const ViewPlace next = view_place_after(place, s.width, s.rows, scan);
    if (next == place) continue;
    place = next;
    show_view(s, place);
  }
  console::set_text_color(foreground);
}

}  // namespace

ViewPlace view_place_after(ViewPlace place, int width, int rows, std::uint8_t scan) {
  const int last_top = std::max(0, rows - shown_rows);
  const int last_left = std::max(0, width - shown_columns());
  switch (scan) {
    case 0x48: place.top -= 1; break;           // Up
    case 0x50: place.top += 1; break;           // Down
    case 0x49: place.top -= shown_rows; break;  // PgUp
    case 0x51: place.top += shown_rows; break;  // PgDn
    case 0x47: place.top = 0; break;            // Home
    case 0x4F: place.top = last_top; break;     // End
    case 0x4B: place.left -= pan_step; break;   // Left
    case 0x4D: place.left += pan_step; break;   // Right
    default: break;
  }
  place.top = std::clamp(place.top, 0, last_top);
  place.left = std::clamp(place.left, 0, last_left);
  return place;
}

void show_picture_file(int fd, std::string_view name, formats::Format format,
                       const std::optional<Sauce>& sauce, PaceMode mode) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_picture_bytes(fd, bytes, reason)) {
    refuse(name, reason);
    return;
  }
  const formats::Loaded loaded = load_picture_bytes(bytes, format, sauce);
  if (!loaded.picture) {
    refuse(name, loaded.reason);
    return;
  }
  const formats::Picture& picture = *loaded.picture;
  bool ice = picture.ice || (sauce && sauce_wants_ice_colours(*sauce));
  if (command_line.blink_rule == BlinkRule::ice) ice = true;
  if (command_line.blink_rule == BlinkRule::blink) ice = false;
  Source whole = source_of(picture);
  whole.ice = ice;
  const PictureShown shown(ice, picture.palette.has_value() || !picture.true_colours.empty(), picture.width);
  console::clear_window();
  const bool text = format == formats::Format::pcboard || format == formats::Format::avatar;
  const ViewPlace place =
      text ? draw_text(format, formats::without_sauce(bytes), mode) : draw_cells(whole, mode);
  prompt_with_view(whole, place, picture.font.has_value());
}

}  // namespace artview
