/*
 * Turns screen updates into terminal escape sequences and UTF-8 text, and stores each batch as one
 * timed JSON line. The constructor writes the header, so it precedes every event. update takes the
 * console's differ at 80 columns, or write_wide and write_pen beyond that; both routes append to
 * bytes_, which becomes an event unless it is empty. Only differences are sent, so the remembered
 * cells, pen and cursor must match what the earlier events left on the player's screen.
 */
#include "cast_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "console/canvas.h"
#include "console/cp437.h"

namespace artview {

namespace {

// cast_header passes a mode that cast_caps has already resolved, so automatic arrives here as
// direct and gets the 256-colour name.
const char* term_name(console::ColourMode colours) {
  switch (colours) {
    case console::ColourMode::ansi8:
    case console::ColourMode::ansi16: return "xterm";
    default: return "xterm-256color";
  }
}

void append_json_string(std::string_view data, std::string& out) {
  out += '"';
  for (const char c : data) {
    // Where char is signed, a UTF-8 byte such as 0xE2 would be negative and be taken for a control
    // character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      // An escape takes six characters and the terminating zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

console::TerminalCaps cast_caps(console::ColourMode colours) {
  console::TerminalCaps caps;
  caps.colours = colours == console::ColourMode::automatic ? console::ColourMode::direct : colours;
  caps.repeat_char = false;
  return caps;
}

std::string cast_header(int width, int height, console::ColourMode colours) {
  char line[160];
  std::snprintf(line, sizeof line,
                "{\"version\": 2, \"width\": %d, \"height\": %d, \"env\": {\"TERM\": \"%s\"}}\n", width,
                height, term_name(cast_caps(colours).colours));
  return line;
}

std::string cast_event(std::int64_t at_ns, std::string_view data) {
  char time[40];
  // Microseconds, as asciinema writes them; rounded so that the times add
  // up to the clock's.
  const std::int64_t us = (at_ns + 500) / 1000;
  // The fraction is padded to six digits: 2,000,005,000 ns is 2,000,005 us and prints as 2.000005,
  // where an unpadded 5 would read as half a second.
  std::snprintf(time, sizeof time, "[%" PRId64 ".%06" PRId64 ", \"o\", ", us / 1'000'000, us % 1'000'000);
  std::string line = time;
  append_json_string(data, line);
  line += "]\n";
  return line;
}

CastWriter::CastWriter(OutFile& file, console::ColourMode colours, int width)
    : file_(file), caps_(cast_caps(colours)), width_(std::max(width, console::screen_width)) {
  file_.write(cast_header(width_, console::screen_height, colours));
  if (width_ > console::screen_width) {
    const auto cells = static_cast<std::size_t>(width_ * console::screen_height);
    wide_cells_.resize(cells);
    wide_colours_.resize(cells);
    // Nothing is known at first, so the first write_wide sends every cell, blank ones included.
    wide_known_.assign(cells, false);
  }
}

namespace {

void append_number(int n, std::string& out) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  out += text;
}

// ";38;2;R;G;B" or ";38;5;N" for one half of a true-coloured pen.
void append_true_colour(bool background, std::uint32_t rgb, const console::TerminalCaps& caps,
                        std::string& out) {
  // Each half begins with a semicolon so that two can be joined; write_pen drops the first.
  // 0xFF8000 as a direct foreground gives ";38;2;255;128;0".
  out += background ? ";48;" : ";38;";
  if (caps.colours == console::ColourMode::indexed256) {
    out += "5;";
    append_number(console::nearest_xterm256(rgb), out);
    return;
  }
  out += "2;";
  append_number(static_cast<int>(rgb >> 16 & 0xFF), out);
  out += ';';
  append_number(static_cast<int>(rgb >> 8 & 0xFF), out);
  out += ';';
  append_number(static_cast<int>(rgb & 0xFF), out);
}

bool shows_true_colours(const console::TerminalCaps& caps) {
  return caps.colours == console::ColourMode::direct || caps.colours == console::ColourMode::indexed256;
}

}  // namespace

// Brings the player's pen to the cell's colours, writing nothing when it already has them. The
// cell is a copy, so folding true colours into its attribute leaves the caller's cell as it was.
void CastWriter::write_pen(console::ScreenCell cell, console::CellColours colours) {
  if (!shows_true_colours(caps_)) {
    // Where the player has only the 16 (or 8), a true colour is the
    // nearest of them.
    if (console::is_true_colour(colours.fg))
      cell.attr = static_cast<std::uint8_t>((cell.attr & 0xF0) |
                                            console::nearest_palette_index(console::rgb_of(colours.fg)));
    // The background is the high four bits: attribute 0x07 with a background nearest to colour 4
    // becomes 0x47.
    if (console::is_true_colour(colours.bg))
      cell.attr = static_cast<std::uint8_t>(
          (cell.attr & 0x0F) | (console::nearest_palette_index(console::rgb_of(colours.bg)) << 4));
    // With the true colours folded in, neighbours that end up with the same attribute share one
    // pen.
    colours = {};
  }
  const int attr = console::shown_colour(cell.attr, caps_);
  if (attr == pen_attr_ && colours == pen_colours_) return;
  // The palette pen as the terminal's differ writes it, whole; the true
  // colours over it.
  console::sgr_change(-1, cell.attr, caps_, false, bytes_);
  if (console::is_true_colour(colours.fg) || console::is_true_colour(colours.bg)) {
    std::string codes;
    if (console::is_true_colour(colours.fg))
      append_true_colour(false, console::rgb_of(colours.fg), caps_, codes);
    if (console::is_true_colour(colours.bg))
      append_true_colour(true, console::rgb_of(colours.bg), caps_, codes);
    bytes_ += "\x1b[";
    // Copies from index 1, leaving out the leading semicolon, which would otherwise stand for an
    // empty first parameter.
    bytes_.append(codes, 1);
    bytes_ += 'm';
  }
  pen_attr_ = attr;
  pen_colours_ = colours;
}

void CastWriter::write_wide(const ShowFrame& frame) {
  for (int y = 0; y < console::screen_height; ++y) {
    for (int x = 0; x < width_; ++x) {
      const auto i = static_cast<std::size_t>(y * width_ + x);
      // A frame of another width, or one too short, counts as blank light grey cells here, since
      // its indexes would not match this canvas.
      const console::ScreenCell c = i < frame.cells.size() && frame.width == width_
                                        ? frame.cells[i]
                                        : console::ScreenCell{console::ascii::space, 0x07};
      const console::CellColours k = frame.width == width_ ? frame_colours(frame, i) : console::CellColours{};
      if (wide_known_[i] && wide_cells_[i] == c && wide_colours_[i] == k) continue;
      // A run of changed cells needs one move at its start, as each glyph advances the cursor.
      // Rows and columns count from 1 in the sequence: x 4, y 2 is sent as "3;5H".
      if (at_x_ != x || at_y_ != y) {
        bytes_ += "\x1b[";
        append_number(y + 1, bytes_);
        bytes_ += ';';
        append_number(x + 1, bytes_);
        bytes_ += 'H';
      }
      write_pen(c, k);
      const std::uint8_t glyph = console::blank_glyph(c.ch) ? console::ascii::space : c.ch;
      bytes_ += cp437::to_utf8(std::string_view(reinterpret_cast<const char*>(&glyph), 1));
      // The cell is remembered as the frame gave it, not as the space it may have been sent as, so
      // the same cell compares equal next time.
      wide_cells_[i] = c;
      wide_colours_[i] = k;
      wide_known_[i] = true;
      // Past the last column the terminal waits to wrap: where the cursor
      // is becomes known again at the next absolute move.
      at_x_ = x + 1 < width_ ? x + 1 : -1;
      at_y_ = y;
    }
  }
}

void CastWriter::update(const ShowUpdate& u) {
  bytes_.clear();
  if (width_ > console::screen_width) {
    write_wide(*u.frame);
    // Drawing leaves the cursor after the last cell written, so it is put back where the show has
    // it. A negative cursor_x means hidden, and then its place does not matter.
    if (u.cursor_x >= 0 && (u.cursor_x != at_x_ || u.cursor_y != at_y_)) {
      bytes_ += "\x1b[";
      append_number(u.cursor_y + 1, bytes_);
      bytes_ += ';';
      append_number(u.cursor_x + 1, bytes_);
      bytes_ += 'H';
      at_x_ = u.cursor_x;
      at_y_ = u.cursor_y;
    }
  } else {
    const bool has_colours = !u.frame->colours.empty();
    for (std::size_t i = 0; i < frame_.size(); ++i) {
      frame_[i] = i < u.frame->cells.size() ? u.frame->cells[i] : console::ScreenCell{};
      colours_[i] = frame_colours(*u.frame, i);
    }
    // The first frame without true colours after one that had them still takes this path, so that
    // the colours left on the player's screen are replaced.
    const bool exact = has_colours || shown_has_colours_;
    if (exact) console::nearest_in_frame(frame_, colours_);
    std::vector<int> exact_cells;
    // Chosen while shown_ still describes the previous screen; diff_screen then brings it up to
    // the new one.
    if (exact) exact_cells = console::cells_for_true_colours(shown_, frame_, colours_, shown_colours_);
    console::diff_screen(shown_, frame_, caps_, u.cursor_x, u.cursor_y, bytes_, buffers_);
    if (exact) {
      console::write_true_colours(shown_, frame_, colours_, exact_cells, shown_colours_, caps_, u.cursor_x,
                                  u.cursor_y, bytes_);
      shown_has_colours_ = has_colours;
    }
  }
  const int want = u.cursor_x < 0 ? 0 : 1;
  // cursor_state_ starts at -1, so the first update states the cursor's visibility and thus yields
  // an event even for a blank screen.
  if (want != cursor_state_) {
    bytes_ += want == 0 ? "\x1b[?25l" : "\x1b[?25h";
    cursor_state_ = want;
  }
  // Event times count from the start of the cast, so leaving out an update that changed nothing
  // shifts no later one.
  if (bytes_.empty()) return;
  line_ = cast_event(u.at_ns, bytes_);
  file_.write(line_);
}

// Writes its event directly, because update drops one without data.
void CastWriter::finish(std::int64_t end_ns) {
  // The final screen stays until the end: a last event that changes
  // nothing.
  file_.write(cast_event(end_ns, ""));
}

}  // namespace artview
