// The other picture formats on the console: the picture is held whole (the
// loaders bound it) and rows 1 to 24 show an 80 x 24 view of it, which
// follows the drawing down and which the view keys move at the prompt.
#include <algorithm>
#include <vector>

#include "artview/display.h"
#include "artview/picture_file.h"
#include "artview/viewer.h"
#include "console/canvas.h"
#include "console/console.h"
#include "console/cp437.h"

namespace artview {

namespace {

constexpr int shown_rows = console::screen_height - 1;  // row 25 keeps the prompt
constexpr int shown_columns = console::screen_width;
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
  const std::size_t screen_at =
      static_cast<std::size_t>(y - 1) * shown_columns + static_cast<std::size_t>(x - 1);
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
    for (int x = 1; x <= shown_columns; ++x) show_cell(s, place.left + x - 1, place.top + y - 1, x, y);
  }
}

// The console's rules for one display: its colour rule, and a true-colour
// layer for a piece with colours of its own; both go at the end.
class PictureShown {
 public:
  PictureShown(bool ice, bool own_colours) {
    console::text_console.ice_colours = ice;
    if (own_colours) console::start_true_colours();
  }
  ~PictureShown() {
    console::text_console.ice_colours = false;
    console::text_console.screen_cells.drop_colours();
  }
  PictureShown(const PictureShown&) = delete;
  PictureShown& operator=(const PictureShown&) = delete;
};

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
      if (column >= shown_columns) break;
      show_cell(sofar, column, row, column + 1, row - place.top + 1);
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
  for (;;) {
    const std::uint8_t ch = console::read_key();
    if (ch == console::ascii::cr) break;
    if (ch != 0) continue;
    const ViewPlace next = view_place_after(place, s.width, s.rows, console::read_key());
    if (next == place) continue;
    place = next;
    show_view(s, place);
  }
  console::set_text_color(foreground);
}

}  // namespace

ViewPlace view_place_after(ViewPlace place, int width, int rows, std::uint8_t scan) {
  const int last_top = std::max(0, rows - shown_rows);
  const int last_left = std::max(0, width - shown_columns);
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
  const PictureShown shown(ice, picture.palette.has_value() || !picture.true_colours.empty());
  console::clear_window();
  const bool text = format == formats::Format::pcboard || format == formats::Format::avatar;
  const ViewPlace place =
      text ? draw_text(format, formats::without_sauce(bytes), mode) : draw_cells(whole, mode);
  prompt_with_view(whole, place, picture.font.has_value());
}

}  // namespace artview
