#include "console/console.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/backend.h"
#include "console/program.h"

namespace console {

TextConsole text_console;

namespace {

TextConsole& con() { return text_console; }

// Absolute deadline of the delays: many short pauses keep their sum.
std::int64_t delay_deadline_ns = 0;
bool delay_deadline_valid = false;

SpeakerOutput speaker_output;

int window_width() { return con().window_rect.right - con().window_rect.left + 1; }
int window_height() { return con().window_rect.bottom - con().window_rect.top + 1; }

ScreenCell& window_cell(int wx, int wy) {
  return cell_at(con().window_rect.left + wx - 1, con().window_rect.top + wy - 1);
}

// The true colours of a window cell; the screen has a layer.
CellColours& window_colours(int wx, int wy) {
  ScreenCells& cells = con().screen_cells;
  return cells.colours()[&window_cell(wx, wy) - cells.data()];
}

// Where the text wraps: the window's right edge, or the wrap column inside it.
int line_width() {
  const int w = window_width();
  return con().wrap_column > 0 && con().wrap_column < w ? con().wrap_column : w;
}

// Blanks keep the background pen: an erase in a true colour is that colour.
CellColours blank_colours() { return CellColours{no_true_colour, con().true_pen.bg}; }

void blank_cells(int x1, int x2, int y) {  // window-relative, inclusive
  if (x1 > x2) return;
  std::fill_n(&window_cell(x1, y), x2 - x1 + 1, ScreenCell{ascii::space, con().text_attr});
  if (con().screen_cells.has_colours()) std::fill_n(&window_colours(x1, y), x2 - x1 + 1, blank_colours());
}

void blank_row_in(int y, std::uint8_t attr) {  // a whole window row, no true colours
  std::fill_n(&window_cell(1, y), window_width(), ScreenCell{ascii::space, attr});
  if (con().screen_cells.has_colours()) std::fill_n(&window_colours(1, y), window_width(), CellColours{});
}

std::uint8_t scrolled_in_attr() {
  return con().scrolled_in_attr >= 0 ? static_cast<std::uint8_t>(con().scrolled_in_attr) : con().text_attr;
}

void move_colour_rows(int from, int to, int delta) {
  const auto w = static_cast<std::size_t>(window_width());
  if (delta < 0) {
    for (int y = from; y <= to; ++y) std::copy_n(&window_colours(1, y), w, &window_colours(1, y - 1));
  } else {
    for (int y = to; y >= from; --y) std::copy_n(&window_colours(1, y), w, &window_colours(1, y + 1));
  }
}

// Moves the window's rows from..to (window-relative, inclusive) by one row:
// up when delta is -1, down when +1. Each window row is a contiguous run of
// cells, so a row moves as one block; in a window as wide as the screen the
// rows themselves are contiguous and all of them move as one block. (The
// whole screen scrolls without moving its cells: see scroll_up_window.)
void move_rows(int from, int to, int delta) {
  if (from > to) return;
  if (con().screen_cells.has_colours()) move_colour_rows(from, to, delta);
  const auto w = static_cast<std::size_t>(window_width());
  const int columns = screen_columns();
  if (w == static_cast<std::size_t>(columns)) {
    ScreenCell* const first = &window_cell(1, from);
    ScreenCell* const last = &window_cell(1, to) + columns;
    if (delta < 0) {
      std::copy(first, last, first - columns);
    } else {
      std::copy_backward(first, last, last + columns);
    }
    return;
  }
  if (delta < 0) {
    for (int y = from; y <= to; ++y) std::copy_n(&window_cell(1, y), w, &window_cell(1, y - 1));
  } else {
    for (int y = to; y >= from; --y) std::copy_n(&window_cell(1, y), w, &window_cell(1, y + 1));
  }
}

// A line feed at the bottom of the whole screen costs the same whatever
// the screen holds: the screen's start moves on a row.
void scroll_up_window() {
  if (con().window_rect == whole_screen()) {
    if (con().on_scrolled_off != nullptr) {
      con().on_scrolled_off(con().screen_cells.data(), con().scrolled_off_context);
    }
    con().screen_cells.scroll_up(ScreenCell{ascii::space, scrolled_in_attr()});
    return;
  }
  move_rows(2, window_height(), -1);
  blank_row_in(window_height(), scrolled_in_attr());
}

// Moves the cursor to the next row, scrolling below the bottom.
void line_feed() {
  if (con().cursor_y >= window_height()) {
    scroll_up_window();
    con().cursor_y = window_height();
  } else {
    ++con().cursor_y;
  }
}

void put_char(std::uint8_t b) {
  switch (b) {
    case ascii::cr: con().cursor_x = 1; return;
    case ascii::lf: line_feed(); return;
    case ascii::bs:
      if (con().cursor_x > 1) --con().cursor_x;
      return;
    case ascii::bel:
      speaker_tone(800);
      delay_ms(100);
      speaker_off();
      return;
    default: break;
  }
  window_cell(con().cursor_x, con().cursor_y) = ScreenCell{b, con().text_attr};
  if (con().screen_cells.has_colours()) window_colours(con().cursor_x, con().cursor_y) = con().true_pen;
  if (++con().cursor_x > line_width()) {
    con().cursor_x = 1;
    line_feed();
  }
}

Backend& backend() { return *con().backend; }

bool append_key(Key k) {
  if (con().key_count >= key_queue_size) return false;
  const int tail = (con().key_head + con().key_count) % key_queue_size;
  con().key_queue[static_cast<std::size_t>(tail)] = k;
  ++con().key_count;
  return true;
}

// Takes keys from the backend while the type-ahead queue has room, so a
// fast typist or a paste loses nothing: the rest waits in the terminal.
void fill_queue() {
  while (con().key_count < key_queue_size) {
    auto k = backend().poll_key();
    if (!k) break;
    append_key(*k);
  }
}

Key pop_key() {
  Key k = con().key_queue[static_cast<std::size_t>(con().key_head)];
  con().key_head = (con().key_head + 1) % key_queue_size;
  --con().key_count;
  return k;
}

}  // namespace

ScreenCells& ScreenCells::operator=(const ScreenCells& other) {
  if (this != &other) {
    if (other.width_ == screen_width) {
      wide_.clear();
      wide_.shrink_to_fit();
    } else {
      wide_.assign(static_cast<std::size_t>(other.width_) * buffer_rows, ScreenCell{});
    }
    width_ = other.width_;
    std::copy(other.begin(), other.end(), base());
    if (other.has_colours()) {
      colours_.assign(other.colours_.size(), CellColours{});
      std::copy_n(other.colours(), other.size(), colours_.data());
    } else {
      colours_.clear();
    }
    first_ = 0;
  }
  return *this;
}

ScreenCells::operator std::array<ScreenCell, screen_size>() const {
  std::array<ScreenCell, screen_size> cells;
  const int w = std::min(width_, screen_width);
  cells.fill(ScreenCell{});
  for (int y = 0; y < screen_height; ++y) {
    std::copy_n(data() + static_cast<std::size_t>(y * width_), w, cells.data() + y * screen_width);
  }
  return cells;
}

// Cell by cell, a fill of the screen is a store a cell; a row of cells
// copied 25 times is a few wide stores a row.
void ScreenCells::fill(ScreenCell c) {
  if (has_colours()) std::fill_n(colours(), size(), CellColours{});
  if (width_ != screen_width) {
    std::fill_n(data(), size(), c);
    return;
  }
  std::array<ScreenCell, screen_width> row;
  row.fill(c);
  ScreenCell* to = data();
  for (std::size_t i = 0; i < screen_size; i += row.size()) std::memcpy(to + i, row.data(), sizeof row);
}

bool operator==(const ScreenCells& a, const ScreenCells& b) {
  return a.width_ == b.width_ && std::equal(a.begin(), a.end(), b.begin());
}

void ScreenCells::scroll_up(ScreenCell blank) {
  const auto row = static_cast<std::size_t>(width_);
  const std::size_t cells = size();
  const std::size_t buffer_size = row * buffer_rows;
  ScreenCell* const buffer = base();
  if (first_ + cells == buffer_size) {
    // At the buffer's end rows 2..25 go back to its start, a block move
    // from a place it does not overlap.
    static_assert(buffer_rows >= 2 * (screen_height - 1));
    std::copy(buffer + first_ + row, buffer + buffer_size, buffer);
    if (has_colours())
      std::copy(colours_.data() + first_ + row, colours_.data() + buffer_size, colours_.data());
    first_ = 0;
  } else {
    first_ += row;
  }
  std::fill_n(data() + (cells - row), row, blank);
  if (has_colours()) std::fill_n(colours() + (cells - row), row, CellColours{});
}

void ScreenCells::set_width(int columns, ScreenCell blank) {
  columns = std::clamp(columns, 1, max_screen_columns);
  colours_.clear();
  colours_.shrink_to_fit();
  if (columns == screen_width) {
    wide_.clear();
    wide_.shrink_to_fit();
  } else {
    wide_.assign(static_cast<std::size_t>(columns) * buffer_rows, blank);
  }
  width_ = columns;
  first_ = 0;
  fill(blank);
}

void ScreenCells::make_colours() {
  if (has_colours()) return;
  colours_.assign(static_cast<std::size_t>(width_) * buffer_rows, CellColours{});
}

void ScreenCells::drop_colours() {
  colours_.clear();
  colours_.shrink_to_fit();
}

bool cursor_visible(CursorShape shape) {
  return !(shape.start > shape.end || shape.start > 7 || (shape.start & 0x20) != 0);
}

void start_console(Backend& b, std::uint8_t normal) {
  con() = TextConsole{};
  con().backend = &b;
  con().normal_attr = normal & 0x7F;
  con().text_attr = con().normal_attr;
  con().screen_cells.fill(ScreenCell{ascii::space, con().normal_attr});
  delay_deadline_valid = false;
  speaker_output = {};
}

Backend& console_backend() { return backend(); }

void set_screen_columns(int columns) {
  check_break();
  con().screen_cells.set_width(columns, ScreenCell{ascii::space, con().normal_attr});
  con().window_rect = whole_screen();
  con().cursor_x = 1;
  con().cursor_y = 1;
  con().view_left = 1;
}

void start_true_colours() { con().screen_cells.make_colours(); }

void viewport_cells(const TextConsole& c, std::array<ScreenCell, screen_size>& cells,
                    std::array<CellColours, screen_size>* colours) {
  const ScreenCells& screen = c.screen_cells;
  const int w = screen.width();
  for (int y = 0; y < screen_height; ++y) {
    const int left =
        y >= screen_height - c.fixed_rows ? 0 : std::clamp(c.view_left - 1, 0, std::max(w - 1, 0));
    for (int x = 0; x < screen_width; ++x) {
      const auto to = static_cast<std::size_t>(y * screen_width + x);
      const int from_x = left + x;
      const bool inside = from_x < w;
      const auto from = static_cast<std::size_t>(y * w + from_x);
      cells[to] = inside ? screen[from] : ScreenCell{ascii::space, 0x00};
      if (colours != nullptr)
        (*colours)[to] = inside && screen.has_colours() ? screen.colours()[from] : CellColours{};
    }
  }
}

void set_window(int x1, int y1, int x2, int y2) {
  if (!(1 <= x1 && x1 <= x2 && x2 <= screen_columns() && 1 <= y1 && y1 <= y2 && y2 <= screen_height)) return;
  con().window_rect = WindowRect{x1, y1, x2, y2};
  con().cursor_x = 1;
  con().cursor_y = 1;
}

void goto_xy(int x, int y) {
  if (!inside_window(x, y, window_width(), window_height())) return;
  con().cursor_x = x;
  con().cursor_y = y;
}

int where_x() { return con().cursor_x; }
int where_y() { return con().cursor_y; }

void clear_window() {
  check_break();
  if (con().window_rect == whole_screen()) {
    con().screen_cells.fill(ScreenCell{ascii::space, con().text_attr});  // nearly every picture starts so
    if (con().screen_cells.has_colours())
      std::fill_n(con().screen_cells.colours(), con().screen_cells.size(), blank_colours());
  } else {
    for (int y = 1; y <= window_height(); ++y) blank_cells(1, window_width(), y);
  }
  con().cursor_x = 1;
  con().cursor_y = 1;
}

void clear_to_eol() {
  check_break();
  blank_cells(con().cursor_x, window_width(), con().cursor_y);
}

void insert_line() {
  check_break();
  move_rows(con().cursor_y, window_height() - 1, +1);
  blank_cells(1, window_width(), con().cursor_y);
}

void delete_line() {
  check_break();
  move_rows(con().cursor_y + 1, window_height(), -1);
  blank_cells(1, window_width(), window_height());
}

void set_text_color(int c) {
  auto attr = static_cast<std::uint8_t>((con().text_attr & 0x70) | (c & 0x0F));
  if (c >= 16) attr |= 0x80;
  con().text_attr = attr;
}

void set_text_background(int c) {
  con().text_attr = static_cast<std::uint8_t>((con().text_attr & 0x8F) | ((c & 7) << 4));
}

void write_char(std::uint8_t b) {
  check_break();
  put_char(b);
}

void write_text(std::string_view s) {
  check_break();
  for (char c : s) put_char(static_cast<std::uint8_t>(c));
}

void write_line(std::string_view s) {
  write_text(s);
  put_char(ascii::cr);
  put_char(ascii::lf);
}

void set_cursor_shape(int start, int end) {
  con().cursor_shape = CursorShape{static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end)};
}

void hide_cursor() { set_cursor_shape(0x26, 7); }
void show_cursor() { set_cursor_shape(5, 6); }

// Every mode gives the 80 x 25 colour screen: terminals have no 40-column
// or monochrome adapter to switch to, and the art is drawn for 80 columns.
void set_text_mode(int m) {
  check_break();
  con().text_mode = m;
  con().window_rect = whole_screen();
  con().text_attr = con().normal_attr;
  con().screen_cells.fill(ScreenCell{ascii::space, con().normal_attr});
  con().cursor_x = 1;
  con().cursor_y = 1;
  backend().text_mode_changed(m);
}

bool key_pressed() {
  check_break();
  if (con().pending_scan >= 0) return true;
  fill_queue();
  update_screen(false);
  return con().key_count > 0;
}

std::uint8_t read_key() {
  check_break();
  if (con().pending_scan >= 0) {
    const auto scan = static_cast<std::uint8_t>(con().pending_scan);
    con().pending_scan = -1;
    return scan;
  }
  fill_queue();
  while (con().key_count == 0) {
    backend().present(con(), true);
    const Key k = backend().wait_key(con());
    check_break();
    append_key(k);
    delay_deadline_valid = false;  // a wait for a key starts the pacing afresh
  }
  const Key k = pop_key();
  if (k.ch == 0) con().pending_scan = k.scan;
  return k.ch;
}

// Keys typed before this one reach the queue first: they go ahead of it
// and count against the limit, as the keyboard would have put them there
// when they were pressed.
bool queue_key(std::uint8_t ch, std::uint8_t scan) {
  if (con().backend) fill_queue();
  return append_key(Key{ch, scan});
}

std::string read_line() {
  if (con().has_pending_line) {
    con().has_pending_line = false;
    return std::exchange(con().pending_line, {});
  }
  std::string line;
  for (;;) {
    const std::uint8_t ch = read_key();
    if (ch == 0) {  // extended keys have no place in a line
      read_key();
      continue;
    }
    if (ch == ascii::cr) break;
    if (ch == ascii::bs) {
      if (!line.empty()) {
        line.pop_back();
        write_text("\b \b");
      }
    } else if (ch == ascii::esc) {
      while (!line.empty()) {
        line.pop_back();
        write_text("\b \b");
      }
    } else if (ch == ascii::lf) {
      continue;
    } else if (line.size() < static_cast<std::size_t>(line_limit)) {
      line.push_back(static_cast<char>(ch));
      write_char(ch);
    }
  }
  write_text("\r\n");
  return line;
}

NumberAnswer parse_number(std::string_view line, std::size_t* rest) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  NumberAnswer answer;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  const std::size_t digits_from = i;
  long value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    if (value <= 100000) value = value * 10 + (line[i] - '0');
    ++i;
  }
  // The number must end at a blank or the end of the line.
  const bool ends_well = i == line.size() || line[i] == ' ' || line[i] == '\t';
  if (i > digits_from && ends_well) {
    if (negative) value = -value;
    if (value >= -32768 && value <= 32767) {
      answer.valid = true;
      answer.value = static_cast<std::int16_t>(value);
    }
  }
  if (rest) {
    // What stays for the next read: after the number, or the whole rest of
    // the line when the text was not a number.
    *rest = answer.valid ? i : line.size();
  }
  return answer;
}

NumberAnswer read_number() {
  std::string line;
  if (con().has_pending_line) {
    line = std::exchange(con().pending_line, {});
    con().has_pending_line = false;
  }
  // Blank lines are skipped: the number is still to come.
  while (line.find_first_not_of(" \t") == std::string::npos) line = read_line();
  std::size_t rest = 0;
  const NumberAnswer answer = parse_number(line, &rest);
  con().pending_line = line.substr(rest);
  con().has_pending_line = true;
  return answer;
}

void delay_ms(int ms) {
  check_break();
  Backend& b = backend();
  const std::int64_t now = b.now_ns();
  // A deadline far behind (after a long computation) starts afresh rather
  // than letting a burst of pauses pass at once.
  if (!delay_deadline_valid || delay_deadline_ns < now - 50'000'000) delay_deadline_ns = now;
  delay_deadline_valid = true;
  delay_deadline_ns += static_cast<std::int64_t>(std::max(ms, 0)) * 1'000'000;
  update_screen(false);
  if (delay_deadline_ns > now) b.sleep_until_ns(delay_deadline_ns);
  check_break();
}

void speaker_tone(int hz) {
  if (hz <= 18) return;
  if (speaker_output.tone) {
    speaker_output.tone(hz);
  } else {
    backend().tone(hz);
  }
}

void speaker_off() {
  if (speaker_output.off) {
    speaker_output.off();
  } else {
    backend().tone_off();
  }
}

void set_speaker_output(SpeakerOutput output) { speaker_output = output; }

void update_screen(bool force) {
  if (con().backend) backend().present(con(), force);
}

std::size_t write_until(const std::uint8_t* bytes, std::size_t count, const std::array<bool, 256>& stop) {
  check_break();
  // The bytes put_char gives a meaning to.
  static constexpr std::array<bool, 256> special = [] {
    std::array<bool, 256> t{};
    for (std::uint8_t b : {ascii::bel, ascii::bs, ascii::lf, ascii::cr}) t[b] = true;
    return t;
  }();
  auto is_special = [](std::uint8_t b) { return special[b]; };
  if (con().screen_cells.has_colours()) {  // each glyph takes the pens too
    std::size_t n = 0;
    while (n < count && !stop[bytes[n]]) put_char(bytes[n++]);
    return n;
  }
  const int width = line_width();
  const std::uint8_t attr = con().text_attr;
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + count;
  while (p < end && !stop[*p]) {
    if (is_special(*p)) {
      if (*p == ascii::lf) {
        line_feed();
      } else {
        put_char(*p);
      }
      ++p;
      continue;
    }
    // A cursor beyond the window (never left there by the operations)
    // writes one cell and wraps, as put_char does.
    const int room = std::max(width - con().cursor_x + 1, 1);
    const std::uint8_t* const row_end = p + std::min(end - p, static_cast<std::ptrdiff_t>(room));
    ScreenCell* cell = &window_cell(con().cursor_x, con().cursor_y);
    const std::uint8_t* const from = p;
    // One test a byte: the stop and the special bytes together.
    while (p < row_end && (static_cast<unsigned>(stop[*p]) | static_cast<unsigned>(is_special(*p))) == 0) {
      *cell++ = ScreenCell{*p++, attr};
    }
    con().cursor_x += static_cast<int>(p - from);
    if (con().cursor_x > width) {
      con().cursor_x = 1;
      line_feed();
    }
  }
  return static_cast<std::size_t>(p - bytes);
}

}  // namespace console
