#include "console/screen_diff.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace console {

namespace {

constexpr std::string_view csi = "\x1b[";

// Writing the last cell of the screen does not scroll it.
bool bottom_right_writable(const TerminalCaps& caps) { return caps.wrap_pending || caps.auto_wrap_off; }

// The UTF-8 bytes of every glyph, made once.
struct GlyphBytes {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> size{};
  GlyphBytes() {
    for (int b = 0; b < 256; ++b) {
      const std::string s = cp437::encode_utf8(cp437::to_unicode[static_cast<std::size_t>(b)]);
      size[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(s.size());
      std::copy(s.begin(), s.end(), bytes[static_cast<std::size_t>(b)].begin());
    }
  }
};
const GlyphBytes& glyphs() {
  static const GlyphBytes table;
  return table;
}
void append_glyph(std::uint8_t ch, std::string& out) {
  const GlyphBytes& g = glyphs();
  out.append(g.bytes[ch].data(), g.size[ch]);
}

// The bytes of a glyph on this terminal, mode switches left out.
std::size_t glyph_size(std::uint8_t ch, const TerminalCaps& caps) {
  return caps.pc_charset && pc_byte(ch) >= 0 ? 1 : glyphs().size[ch];
}

// Numbers go straight into the output: an update makes no strings of its own.
void append_number(int n, std::string& out) {
  char text[12];
  const std::to_chars_result r = std::to_chars(std::begin(text), std::end(text), n);
  out.append(text, r.ptr);
}

// CSI n F, with n left out when it is 1 (every such sequence defaults to 1).
void csi_count(int n, char final_byte, std::string& out) {
  out += csi;
  if (n != 1) append_number(n, out);
  out += final_byte;
}

void colour_params(bool foreground, int colour, const TerminalCaps& caps, std::string& out) {
  switch (caps.colours) {
    case ColourMode::direct: {
      const std::uint32_t rgb = vga_rgb[static_cast<std::size_t>(colour)];
      out += foreground ? "38;2;" : "48;2;";
      append_number(static_cast<int>(rgb >> 16), out);
      out += ';';
      append_number(static_cast<int>((rgb >> 8) & 0xFF), out);
      out += ';';
      append_number(static_cast<int>(rgb & 0xFF), out);
      return;
    }
    case ColourMode::indexed256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(vga_xterm256[static_cast<std::size_t>(colour)], out);
      return;
    case ColourMode::ansi16:
    case ColourMode::automatic: {
      const int base = colour >= 8 ? (foreground ? 90 : 100) : (foreground ? 30 : 40);
      append_number(base + dos_to_ansi[static_cast<std::size_t>(colour & 7)], out);
      return;
    }
    case ColourMode::ansi8:
      append_number((foreground ? 30 : 40) + dos_to_ansi[static_cast<std::size_t>(colour & 7)], out);
      return;
    case ColourMode::mono: return;  // mono_sgr's attributes stand for the colours
  }
}

// Without colours a cell is plain, bold (a bright glyph) or in reverse
// video (a background lighter than dark grey: the grey panels, the cyan
// and green bars), so that what stands out in colour stands out here.
constexpr int luminance(int colour) {
  const std::uint32_t rgb = vga_rgb[static_cast<std::size_t>(colour)];
  return (299 * static_cast<int>(rgb >> 16) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
          114 * static_cast<int>(rgb & 0xFF)) /
         1000;
}
constexpr std::uint8_t mono_plain = 0x07, mono_bold = 0x0F, mono_reverse = 0x70;
constexpr std::uint8_t mono_colour(std::uint8_t colour) {
  if (luminance(colour >> 4) > luminance(8)) return mono_reverse;
  return (colour & 0x0F) >= 8 ? mono_bold : mono_plain;
}

// The SGR parameters of a mono colour, after a reset.
void mono_params(std::uint8_t colour, std::string& out) {
  out += '0';
  if (colour == mono_bold) out += ";1";
  if (colour == mono_reverse) out += ";7";
}

// The pen and where the cursor stands, while one row is written.
struct Pen {
  int x = -1;
  int y = -1;
  int colour = -1;
  int pc = -1;  // PC character mode: 1 on, 0 off, -1 not known
};

constexpr std::string_view pc_mode_on = "\x1b[11m";
constexpr std::string_view pc_mode_off = "\x1b[10m";

// Writes a glyph, in PC character mode where the terminal has it and the
// glyph is not plain ASCII (which both modes show alike).
void write_glyph(Pen& pen, std::uint8_t ch, const TerminalCaps& caps, std::string& out) {
  if (!caps.pc_charset) {
    append_glyph(ch, out);
    return;
  }
  const int byte = pc_byte(ch);
  if (cp437::to_unicode[ch] < 0x80) {
    out += static_cast<char>(cp437::to_unicode[ch]);
  } else if (byte >= 0) {
    if (pen.pc != 1) out += pc_mode_on;
    pen.pc = 1;
    out += static_cast<char>(byte);
  } else {
    if (pen.pc != 0) out += pc_mode_off;
    pen.pc = 0;
    append_glyph(ch, out);
  }
}

struct Row {
  std::array<ScreenCell, screen_width> cells{};
  std::array<bool, screen_width> known{};
};

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
int csi_count_size(int n) { return 3 + (n != 1 ? digits(n) : 0); }

// The ways along a row and up or down; the move is the shortest pair (or
// CUP), counted before anything is written.
enum class Across { none, cr, cr_right, column, backspaces, relative };
enum class Down { none, line_feeds, relative, row };

struct MovePlan {
  int size = 0;
  bool cup = false;
  Across across = Across::none;
  Down down = Down::none;
};

MovePlan plan_move(const Pen& pen, int x, int y, const TerminalCaps& caps) {
  if (pen.x == x && pen.y == y) return {};
  const int cup_size = 3 + (x > 0 || y > 0 ? digits(y + 1) : 0) + (x > 0 ? 1 + digits(x + 1) : 0);
  int best_size = cup_size;
  Across best_across = Across::none;
  Down best_down = Down::none;
  bool use_cup = true;
  if (pen.y >= 0) {
    // Along the row first (an absolute column ends a pending wrap), then
    // up or down.
    struct A {
      Across how;
      int size;
    };
    A across[5];
    int n_across = 0;
    if (pen.x == x) {
      across[n_across++] = {Across::none, 0};
    } else {
      if (x == 0) {
        across[n_across++] = {Across::cr, 1};
      } else if (caps.relative_moves) {
        across[n_across++] = {Across::cr_right, 1 + csi_count_size(x)};
      }
      if (caps.column_address) across[n_across++] = {Across::column, 3 + (x > 0 ? digits(x + 1) : 0)};
      if (pen.x >= 0) {
        const int dx = x - pen.x;
        if (dx < 0 && -dx <= 4) across[n_across++] = {Across::backspaces, -dx};
        if (caps.relative_moves) across[n_across++] = {Across::relative, csi_count_size(dx > 0 ? dx : -dx)};
      }
    }
    struct D {
      Down how;
      int size;
    };
    D down[4];
    int n_down = 0;
    const int dy = y - pen.y;
    if (dy == 0) {
      down[n_down++] = {Down::none, 0};
    } else {
      if (dy > 0 && dy <= 4) down[n_down++] = {Down::line_feeds, dy};
      if (caps.relative_moves) down[n_down++] = {Down::relative, csi_count_size(dy > 0 ? dy : -dy)};
      if (caps.row_address) down[n_down++] = {Down::row, 3 + digits(y + 1)};
    }
    for (int a = 0; a < n_across; ++a) {
      for (int d = 0; d < n_down; ++d) {
        if (across[a].size + down[d].size < best_size) {
          best_size = across[a].size + down[d].size;
          best_across = across[a].how;
          best_down = down[d].how;
          use_cup = false;
        }
      }
    }
  }
  return MovePlan{best_size, use_cup, best_across, best_down};
}

void move_to(Pen& pen, int x, int y, const TerminalCaps& caps, std::string& out) {
  if (pen.x == x && pen.y == y) return;
  const MovePlan plan = plan_move(pen, x, y, caps);
  const bool use_cup = plan.cup;
  const Across best_across = plan.across;
  const Down best_down = plan.down;
  if (use_cup) {
    out += csi;
    if (x > 0 || y > 0) append_number(y + 1, out);
    if (x > 0) {
      out += ';';
      append_number(x + 1, out);
    }
    out += 'H';
  } else {
    switch (best_across) {
      case Across::none: break;
      case Across::cr: out += '\r'; break;
      case Across::cr_right:
        out += '\r';
        csi_count(x, 'C', out);
        break;
      case Across::column:
        out += csi;
        if (x > 0) append_number(x + 1, out);
        out += 'G';
        break;
      case Across::backspaces: out.append(static_cast<std::size_t>(pen.x - x), '\b'); break;
      case Across::relative: csi_count(x > pen.x ? x - pen.x : pen.x - x, x > pen.x ? 'C' : 'D', out); break;
    }
    const int dy = y - pen.y;
    switch (best_down) {
      case Down::none: break;
      case Down::line_feeds: out.append(static_cast<std::size_t>(dy), '\n'); break;
      case Down::relative: csi_count(dy > 0 ? dy : -dy, dy > 0 ? 'B' : 'A', out); break;
      case Down::row:
        out += csi;
        append_number(y + 1, out);
        out += 'd';
        break;
    }
  }
  pen.x = x;
  pen.y = y;
}

// The bytes of the shortest move, without making it.
std::size_t move_size(const Pen& pen, int x, int y, const TerminalCaps& caps) {
  return static_cast<std::size_t>(plan_move(pen, x, y, caps).size);
}

// Writes one cell where the cursor stands.
void put_cell(Row& row, Pen& pen, ScreenCell next, const TerminalCaps& caps, std::string& out) {
  const int x = pen.x;
  const std::uint8_t want = shown_colour(next.attr, caps);
  const bool blank = blank_glyph(next.ch);
  sgr_change(pen.colour, next.attr, caps, blank, out);
  // A blank needs only its background: the foreground stays as it was.
  pen.colour = pen.colour < 0 || !blank ? want : ((pen.colour & 0x0F) | (want & 0xF0));
  write_glyph(pen, next.ch, caps, out);
  row.cells[static_cast<std::size_t>(x)] = ScreenCell{next.ch, static_cast<std::uint8_t>(pen.colour)};
  row.known[static_cast<std::size_t>(x)] = true;
  // Past the last column the terminal waits to wrap: the column is not
  // known until an absolute move. Without auto-wrap the cursor stays.
  pen.x = x + 1 < screen_width ? x + 1 : caps.auto_wrap_off ? x : -1;
}

bool cell_differs(const Row& row, const ScreenCell* next, int x, const TerminalCaps& caps) {
  const auto i = static_cast<std::size_t>(x);
  return !row.known[i] || !looks_alike(row.cells[i], next[i], caps);
}

// A cell the pen writes as it stands.
bool writes_with_pen(ScreenCell c, int pen, const TerminalCaps& caps) {
  if (pen < 0) return false;
  const std::uint8_t want = shown_colour(c.attr, caps);
  if (blank_glyph(c.ch)) return (want & 0xF0) == (pen & 0xF0);
  return want == pen;
}

// After the cell at x: the same cell again on the cells to its right, as
// one REP where the terminal has it and that is shorter. Returns how many
// cells it wrote.
int repeat_cell(Row& row, Pen& pen, const ScreenCell* next, int x, int y, const TerminalCaps& caps,
                std::string& out) {
  if (!caps.repeat_char || pen.x < 0) return 0;
  const ScreenCell c = next[x];
  if (caps.repeat_ascii_only && cp437::to_unicode[c.ch] >= 0x80) return 0;
  // The run of the same cell, up to the last of them that differs.
  int n = 0;
  for (int j = x + 1; j < screen_width && next[j] == c; ++j) {
    const auto sj = static_cast<std::size_t>(j);
    if (!row.known[sj] || !looks_alike(row.cells[sj], c, caps)) n = j - x;
  }
  // The bottom-right cell is left to the rules of put_cell.
  if (y == screen_height - 1 && x + n == screen_width - 1 && !bottom_right_writable(caps)) --n;
  if (n < 1 ||
      static_cast<std::size_t>(csi_count_size(n)) >= static_cast<std::size_t>(n) * glyph_size(c.ch, caps))
    return 0;
  csi_count(n, 'b', out);
  for (int j = x + 1; j <= x + n; ++j) {
    row.cells[static_cast<std::size_t>(j)] = row.cells[static_cast<std::size_t>(x)];
    row.known[static_cast<std::size_t>(j)] = true;
  }
  pen.x = x + n + 1 < screen_width ? x + n + 1 : caps.auto_wrap_off ? screen_width - 1 : -1;
  return n;
}

// Writes the cells of row y that differ, left to right, each cell's way
// the shortest: a cursor move, or the unchanged cells in between again.
void write_row_cells(Row& row, Pen& pen, const ScreenCell* next, int y, const TerminalCaps& caps,
                     std::string& out) {
  int no_erase_until = -1;  // the blank run already found too short to erase
  for (int x = 0; x < screen_width; ++x) {
    if (!cell_differs(row, next, x, caps)) continue;
    if (x == screen_width - 1 && y == screen_height - 1 && !bottom_right_writable(caps)) continue;
    // A run of blanks on one background: erased at once where the terminal
    // erases in the current background.
    if (caps.erase_chars && caps.back_colour_erase && blank_glyph(next[x].ch) && x > no_erase_until) {
      const std::uint8_t bg = shown_colour(next[x].attr, caps) & 0xF0;
      int last = x;
      for (int j = x; j < screen_width; ++j) {
        if (!blank_glyph(next[j].ch) || (shown_colour(next[j].attr, caps) & 0xF0) != bg) break;
        if (cell_differs(row, next, j, caps)) last = j;
      }
      const int count = last - x + 1;
      no_erase_until = last;
      if (count >= 8) {
        move_to(pen, x, y, caps, out);
        sgr_change(pen.colour, next[x].attr, caps, true, out);
        pen.colour = pen.colour < 0 ? shown_colour(next[x].attr, caps) : ((pen.colour & 0x0F) | bg);
        csi_count(count, 'X', out);
        for (int j = x; j <= last; ++j) {
          row.cells[static_cast<std::size_t>(j)] =
              ScreenCell{ascii::space, static_cast<std::uint8_t>(pen.colour)};
          row.known[static_cast<std::size_t>(j)] = true;
        }
        x = last;
        continue;
      }
    }
    if (pen.y == y && pen.x >= 0 && pen.x < x) {
      // Rewriting the cells in between may be shorter than moving.
      std::size_t rewrite = 0;
      bool can = true;
      for (int j = pen.x; j < x && can; ++j) {
        can = writes_with_pen(next[j], pen.colour, caps);
        rewrite += glyph_size(next[j].ch, caps);
      }
      if (can && rewrite <= move_size(pen, x, y, caps)) {
        for (int j = pen.x; j < x; ++j) put_cell(row, pen, next[j], caps, out);
      }
    }
    move_to(pen, x, y, caps, out);
    put_cell(row, pen, next[x], caps, out);
    x += repeat_cell(row, pen, next, x, y, caps, out);
  }
}

// One delete or insert character of a row shift.
struct ShiftOp {
  bool insert = false;
  int at = 0;
  int n = 0;
};

// The operations that move cells from..to of a row by d columns, in the
// order they must be made: a move right inserts at `from` (deleting first
// what would be pushed past the range), a move left deletes before `from`
// (inserting after the range what it pulls in).
int shift_ops(int from, int to, int d, std::array<ShiftOp, 2>& ops) {
  int n = 0;
  if (d > 0) {
    if (to + d < screen_width - 1) ops[static_cast<std::size_t>(n++)] = ShiftOp{false, to + 1, d};
    ops[static_cast<std::size_t>(n++)] = ShiftOp{true, from, d};
  } else {
    const int e = -d;
    ops[static_cast<std::size_t>(n++)] = ShiftOp{false, from - e, e};
    if (to < screen_width - 1) ops[static_cast<std::size_t>(n++)] = ShiftOp{true, to - e + 1, e};
  }
  return n;
}

void apply_shift_op(Row& row, Pen& pen, const ShiftOp& op, int y, const TerminalCaps& caps,
                    std::string& out) {
  auto& c = row.cells;
  auto& k = row.known;
  // The cells that come in are blank in the pen's background where the
  // terminal erases so; otherwise in a colour of its own.
  const bool erased_known = caps.back_colour_erase && pen.colour >= 0;
  const ScreenCell erased{ascii::space, static_cast<std::uint8_t>(pen.colour >= 0 ? pen.colour : 0)};
  const int at = op.at;
  const int n = op.n;
  move_to(pen, at, y, caps, out);
  csi_count(n, op.insert ? '@' : 'P', out);
  if (op.insert) {
    std::copy_backward(c.begin() + at, c.end() - n, c.end());
    std::copy_backward(k.begin() + at, k.end() - n, k.end());
    std::fill(c.begin() + at, c.begin() + at + n, erased);
    std::fill(k.begin() + at, k.begin() + at + n, erased_known);
  } else {
    std::copy(c.begin() + at + n, c.end(), c.begin() + at);
    std::copy(k.begin() + at + n, k.end(), k.begin() + at);
    std::fill(c.end() - n, c.end(), erased);
    std::fill(k.end() - n, k.end(), erased_known);
  }
}

// The row with cells from..to moved by d columns with delete and insert
// character.
void shift_row(Row& row, Pen& pen, int from, int to, int d, int y, const TerminalCaps& caps,
               std::string& out) {
  std::array<ShiftOp, 2> ops{};
  const int n = shift_ops(from, to, d, ops);
  for (int i = 0; i < n; ++i) apply_shift_op(row, pen, ops[static_cast<std::size_t>(i)], y, caps, out);
}

// The source range [from, to] whose move by d gains the most cells that
// then need not be sent; false when no range gains.
bool best_shift(const Row& row, const ScreenCell* next, int d, const TerminalCaps& caps, int& from, int& to) {
  int best = 0;
  int run = 0;
  int start = 0;
  for (int i = 0; i < screen_width; ++i) {
    const int j = i + d;
    if (j < 0 || j >= screen_width) {
      run = 0;
      start = i + 1;
      continue;
    }
    const auto si = static_cast<std::size_t>(i);
    const auto sj = static_cast<std::size_t>(j);
    const int moved = row.known[si] && looks_alike(row.cells[si], next[sj], caps) ? 1 : 0;
    const int stays = row.known[sj] && looks_alike(row.cells[sj], next[sj], caps) ? 1 : 0;
    if (run <= 0) {
      run = 0;
      start = i;
    }
    run += moved - stays;
    if (run > best) {
      best = run;
      from = start;
      to = i;
    }
  }
  return best > 2;
}

void set_row(Row& row, const ShownScreen& shown, int y) {
  const auto base = static_cast<std::size_t>(y * screen_width);
  std::copy_n(shown.cells.begin() + static_cast<std::ptrdiff_t>(base), screen_width, row.cells.begin());
  std::copy_n(shown.known.begin() + static_cast<std::ptrdiff_t>(base), screen_width, row.known.begin());
}

void store_row(ShownScreen& shown, const Row& row, int y) {
  const auto base = static_cast<std::ptrdiff_t>(y * screen_width);
  std::copy(row.cells.begin(), row.cells.end(), shown.cells.begin() + base);
  std::copy(row.known.begin(), row.known.end(), shown.known.begin() + base);
}

bool row_differs(const ShownScreen& shown, const Frame& next, int y, const TerminalCaps& caps) {
  for (int x = 0; x < screen_width; ++x) {
    const auto i = static_cast<std::size_t>(y * screen_width + x);
    if (!shown.known[i] || !looks_alike(shown.cells[i], next[i], caps)) return true;
  }
  return false;
}

// Clears the screen in the commonest background when that saves bytes:
// most cells differ, and many of them are blanks.
void clear_if_cheaper(ShownScreen& shown, Pen& pen, const Frame& next, const TerminalCaps& caps,
                      std::string& out) {
  if (!caps.back_colour_erase) return;
  std::array<int, 16> blanks{};
  for (const ScreenCell& c : next) {
    if (blank_glyph(c.ch)) ++blanks[static_cast<std::size_t>(shown_colour(c.attr, caps) >> 4)];
  }
  const auto bg = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  int gain = 0;
  for (std::size_t i = 0; i < screen_size; ++i) {
    const bool differs = !shown.known[i] || !looks_alike(shown.cells[i], next[i], caps);
    const bool blank_bg = blank_glyph(next[i].ch) && (shown_colour(next[i].attr, caps) >> 4) == bg;
    if (differs && blank_bg) gain += 1;
    if (!differs && !blank_bg) gain -= 2;
  }
  if (gain < 64) return;
  const auto colour = static_cast<std::uint8_t>((bg << 4) | 7);
  sgr_change(pen.colour, colour, caps, true, out);
  pen.colour = pen.colour < 0 ? shown_colour(colour, caps) : ((pen.colour & 0x0F) | (bg << 4));
  out += "\x1b[H\x1b[2J";
  pen.x = 0;
  pen.y = 0;
  shown.cells.fill(ScreenCell{ascii::space, static_cast<std::uint8_t>(pen.colour)});
  shown.known.fill(true);
}

bool rows_alike(const ShownScreen& shown, int shown_y, const Frame& next, int next_y,
                const TerminalCaps& caps) {
  for (int x = 0; x < screen_width; ++x) {
    const auto i = static_cast<std::size_t>(shown_y * screen_width + x);
    const auto j = static_cast<std::size_t>(next_y * screen_width + x);
    if (!shown.known[i] || !looks_alike(shown.cells[i], next[j], caps)) return false;
  }
  return true;
}

// A screen that scrolled up (a picture drawn past the bottom row): line
// feeds on the last row move the rows the terminal already has.
constexpr int scroll_limit = 8;  // rows scrolled between two updates, at most

void scroll_if_cheaper(ShownScreen& shown, Pen& pen, const Frame& next, const TerminalCaps& caps,
                       std::string& out) {
  if (!caps.scroll_up || rows_alike(shown, 0, next, 0, caps)) return;
  int best_k = 0;
  int best_gain = 3;  // rows saved, at least
  for (int k = 1; k <= scroll_limit; ++k) {
    if (!rows_alike(shown, k, next, 0, caps)) continue;
    int gain = 0;
    for (int y = 0; y + k < screen_height; ++y) {
      if (rows_alike(shown, y + k, next, y, caps)) ++gain;
      if (rows_alike(shown, y, next, y, caps)) --gain;
    }
    if (gain > best_gain) {
      best_gain = gain;
      best_k = k;
    }
  }
  if (best_k == 0) return;
  move_to(pen, 0, screen_height - 1, caps, out);
  out.append(static_cast<std::size_t>(best_k), '\n');
  const auto moved = static_cast<std::ptrdiff_t>(best_k * screen_width);
  std::copy(shown.cells.begin() + moved, shown.cells.end(), shown.cells.begin());
  std::copy(shown.known.begin() + moved, shown.known.end(), shown.known.begin());
  // The new rows are blank in the pen's background where the terminal
  // erases so; otherwise in a colour of its own.
  const bool known = caps.back_colour_erase && pen.colour >= 0;
  std::fill(shown.cells.end() - moved, shown.cells.end(),
            ScreenCell{ascii::space, static_cast<std::uint8_t>(known ? pen.colour : 0)});
  std::fill(shown.known.end() - moved, shown.known.end(), known);
}

}  // namespace

Frame make_frame(std::span<const ScreenCell, screen_size> cells, bool ice_colours, bool blink_shown,
                 bool* has_blink) {
  Frame frame;
  bool blink = false;
  for (std::size_t i = 0; i < screen_size; ++i) {
    ScreenCell c = cells[i];
    if (!ice_colours) {
      const bool blinking = (c.attr & 0x80) != 0;
      blink = blink || blinking;
      c.attr &= 0x7F;
      if (blinking && !blink_shown) c.ch = ascii::space;
    }
    frame[i] = c;
  }
  if (has_blink) *has_blink = blink;
  return frame;
}

std::uint8_t shown_colour(std::uint8_t colour, const TerminalCaps& caps) {
  if (caps.colours == ColourMode::mono) return mono_colour(colour);
  return caps.colours == ColourMode::ansi8 ? static_cast<std::uint8_t>(colour & 0x7F) : colour;
}

bool looks_alike(ScreenCell a, ScreenCell b, const TerminalCaps& caps) {
  const std::uint8_t ca = shown_colour(a.attr, caps);
  const std::uint8_t cb = shown_colour(b.attr, caps);
  if (blank_glyph(a.ch) && blank_glyph(b.ch)) return (ca & 0xF0) == (cb & 0xF0);
  return a.ch == b.ch && ca == cb;
}

void sgr_change(int from, std::uint8_t to_colour, const TerminalCaps& caps, bool background_only,
                std::string& out) {
  const std::uint8_t to = shown_colour(to_colour, caps);
  if (caps.colours == ColourMode::mono) {
    // A blank keeps the pen's foreground (the caller records it so): the
    // attribute sent is that of the pen with the new background.
    const std::uint8_t want =
        from >= 0 && background_only
            ? shown_colour(static_cast<std::uint8_t>((from & 0x0F) | (to_colour & 0xF0)), caps)
            : to;
    if (from >= 0 && shown_colour(static_cast<std::uint8_t>(from), caps) == want) return;
    out += csi;
    mono_params(want, out);
    out += 'm';
    return;
  }
  const int fg = to & 0x0F;
  const int bg = to >> 4;
  // The parameters are written after the CSI, which is taken back when
  // there are none.
  const std::size_t start = out.size();
  out += csi;
  const std::size_t params = out.size();
  auto add = [&](auto&& emit) {
    if (out.size() > params) out += ';';
    emit();
  };
  if (from < 0) {
    out += '0';
    if (caps.colours == ColourMode::ansi8 && fg >= 8) add([&] { out += '1'; });
    add([&] { colour_params(true, fg, caps, out); });
    add([&] { colour_params(false, bg, caps, out); });
  } else {
    const int from_fg = from & 0x0F;
    const int from_bg = from >> 4;
    if (!background_only && fg != from_fg) {
      if (caps.colours == ColourMode::ansi8) {
        if ((fg >= 8) != (from_fg >= 8)) add([&] { out += fg >= 8 ? "1" : "22"; });
        if ((fg & 7) != (from_fg & 7)) add([&] { colour_params(true, fg, caps, out); });
      } else {
        add([&] { colour_params(true, fg, caps, out); });
      }
    }
    if (bg != from_bg) add([&] { colour_params(false, bg, caps, out); });
  }
  if (out.size() == params) {
    out.resize(start);
    return;
  }
  out += 'm';
}

int pc_byte(std::uint8_t ch) {
  switch (ch) {
    // NUL, BS, LF, FF, CR, SO, SI and ESC stay controls in the mode, and
    // 0x9B is CSI.
    case 0x00:
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x1B:
    case 0x9B: return -1;
    default: return ch;
  }
}

void move_cursor(ShownScreen& shown, int x, int y, const TerminalCaps& caps, std::string& out) {
  Pen pen{shown.cursor_x, shown.cursor_y, shown.pen, shown.pc_mode};
  move_to(pen, x, y, caps, out);
  shown.cursor_x = pen.x;
  shown.cursor_y = pen.y;
}

namespace {

struct Shift {
  int from = 0;
  int to = 0;
  int d = 0;
};
struct RowShifts {
  std::array<Shift, 3> shifts{};
  int count = 0;
};

// The differing cells written colour by colour rather than row by row:
// shorter where colours alternate from row to row (a frame that shimmers)
// and an SGR costs more than a cursor move.
void write_by_colour(ShownScreen& shown, Pen& pen, const Frame& next, const TerminalCaps& caps,
                     DiffBuffers& buffers, std::string& out) {
  // The groups of the last update are used again, their cells emptied.
  std::vector<ColourGroup>& groups = buffers.groups;
  std::size_t& count = buffers.group_count;
  count = 0;
  auto group_for = [&](int key) -> ColourGroup& {
    for (std::size_t g = 0; g < count; ++g)
      if (groups[g].key == key) return groups[g];
    if (count == groups.size()) groups.emplace_back();
    ColourGroup& g = groups[count++];
    g.key = key;
    g.cells.clear();
    return g;
  };
  std::vector<int>& blanks = buffers.blanks;
  blanks.clear();
  for (int i = 0; i < screen_size; ++i) {
    const auto si = static_cast<std::size_t>(i);
    if (shown.known[si] && looks_alike(shown.cells[si], next[si], caps)) continue;
    if (i == screen_size - 1 && !bottom_right_writable(caps)) continue;
    if (blank_glyph(next[si].ch)) {
      blanks.push_back(i);
    } else {
      group_for(shown_colour(next[si].attr, caps)).cells.push_back(i);
    }
  }
  for (int i : blanks) {
    const int bg = shown_colour(next[static_cast<std::size_t>(i)].attr, caps) & 0xF0;
    ColourGroup* home = nullptr;
    for (std::size_t g = 0; g < count; ++g)
      if (groups[g].key < 0x100 && (groups[g].key & 0xF0) == bg) home = &groups[g];
    (home ? *home : group_for(0x100 | bg)).cells.push_back(i);
  }
  // The pen's own colour first, the rest in the order they were found.
  auto fits = [&](const ColourGroup& g) {
    return pen.colour >= 0 && (g.key < 0x100 ? g.key == pen.colour : (g.key & 0xF0) == (pen.colour & 0xF0));
  };
  std::vector<std::size_t>& order = buffers.order;
  order.clear();
  for (std::size_t g = 0; g < count; ++g)
    if (fits(groups[g])) order.push_back(g);
  for (std::size_t g = 0; g < count; ++g)
    if (!fits(groups[g])) order.push_back(g);
  // Within a group, row by row, except where going down the column just
  // written is shorter (a frame's sides).
  std::vector<bool>& done = buffers.done;
  std::vector<std::size_t>& below = buffers.below;  // the group's next cell in the same column
  for (const std::size_t group : order) {
    ColourGroup& g = groups[group];
    std::sort(g.cells.begin(), g.cells.end());
    const std::size_t n = g.cells.size();
    done.assign(n, false);
    below.assign(n, n);
    std::array<std::size_t, screen_width> seen;
    seen.fill(n);
    for (std::size_t k = n; k-- > 0;) {
      const auto column = static_cast<std::size_t>(g.cells[k] % screen_width);
      below[k] = seen[column];
      seen[column] = k;
    }
    std::size_t at = 0;    // the first cell not done, row by row
    std::size_t last = n;  // the cell written last
    while (at < n) {
      std::size_t pick = at;
      std::size_t down = last < n ? below[last] : n;
      while (down < n && done[down]) down = below[down];
      if (down < n && down != pick) {
        const int i = g.cells[pick];
        const int j = g.cells[down];
        if (plan_move(pen, j % screen_width, j / screen_width, caps).size <
            plan_move(pen, i % screen_width, i / screen_width, caps).size)
          pick = down;
      }
      const int i = g.cells[pick];
      const int x = i % screen_width;
      const int y = i / screen_width;
      Row row;
      set_row(row, shown, y);
      move_to(pen, x, y, caps, out);
      put_cell(row, pen, next[static_cast<std::size_t>(i)], caps, out);
      const int repeated = repeat_cell(row, pen, next.data() + y * screen_width, x, y, caps, out);
      store_row(shown, row, y);
      // The cells written are done (a REP writes the ones to the right).
      for (std::size_t k = pick; k < n && g.cells[k] <= i + repeated; ++k) done[k] = true;
      last = pick;
      while (at < n && done[at]) ++at;
    }
  }
}

// The rows' shifts, each row's operations in their order, but the rows
// taken as the cursor finds them nearest: a block that moves sideways over
// several rows deletes down one column and inserts along another, rather
// than crossing the screen twice a row.
void shift_rows_nearest_first(ShownScreen& shown, Pen& pen,
                              const std::array<RowShifts, screen_height>& shifts, const TerminalCaps& caps,
                              std::string& out) {
  struct Pending {
    std::array<ShiftOp, 6> ops{};
    int count = 0;
    int next = 0;
  };
  std::array<Pending, screen_height> rows{};
  int left = 0;
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (int k = 0; k < shifts[y].count; ++k) {
      const Shift& sh = shifts[y].shifts[static_cast<std::size_t>(k)];
      std::array<ShiftOp, 2> ops{};
      const int n = shift_ops(sh.from, sh.to, sh.d, ops);
      for (int i = 0; i < n; ++i)
        rows[y].ops[static_cast<std::size_t>(rows[y].count++)] = ops[static_cast<std::size_t>(i)];
    }
    left += rows[y].count;
  }
  while (left > 0) {
    int best_y = -1;
    int best_size = 0;
    for (int y = 0; y < screen_height; ++y) {
      const Pending& p = rows[static_cast<std::size_t>(y)];
      if (p.next == p.count) continue;
      const int size = plan_move(pen, p.ops[static_cast<std::size_t>(p.next)].at, y, caps).size;
      if (best_y < 0 || size < best_size) {
        best_y = y;
        best_size = size;
      }
    }
    Pending& p = rows[static_cast<std::size_t>(best_y)];
    Row row;
    set_row(row, shown, best_y);
    apply_shift_op(row, pen, p.ops[static_cast<std::size_t>(p.next++)], best_y, caps, out);
    store_row(shown, row, best_y);
    --left;
  }
}

}  // namespace

namespace {

// One way of making the update; `to_row_end` lets a shifted range reach the
// row's end. Returns whether a range that reaches it was taken.
bool diff_once(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cursor_x, int cursor_y,
               bool to_row_end, DiffBuffers& buffers, std::string& out) {
  bool reached_end = false;
  Pen start_pen{shown.cursor_x, shown.cursor_y, shown.pen, shown.pc_mode};
  std::string& head = buffers.head;
  head.clear();
  scroll_if_cheaper(shown, start_pen, next, caps, head);
  clear_if_cheaper(shown, start_pen, next, caps, head);
  const bool shifts = caps.insert_chars && caps.delete_chars;
  // Row by row: each row its cheapest way.
  ShownScreen by_rows = shown;
  Pen pen = start_pen;
  std::string& rows_out = buffers.rows;
  rows_out.clear();
  std::array<RowShifts, screen_height> row_shifts{};
  int rows_changed = 0;
  for (int y = 0; y < screen_height; ++y) {
    if (!row_differs(by_rows, next, y, caps)) continue;
    ++rows_changed;
    const ScreenCell* row_next = next.data() + y * screen_width;
    Row row;
    set_row(row, by_rows, y);
    // Plain: every differing cell sent.
    Row best_row = row;
    Pen best_pen = pen;
    std::string& best = buffers.best;
    best.clear();
    write_row_cells(best_row, best_pen, row_next, y, caps, best);
    // Moved: ranges of the row shifted with delete/insert character (an
    // animation caught between two steps has moved parts of a row by
    // different amounts), then the cells that still differ. Each round
    // keeps the shift that makes the row shortest.
    if (shifts) {
      Row base = row;
      Pen base_pen = pen;
      std::string& prefix = buffers.prefix;
      prefix.clear();
      RowShifts done;
      for (int round = 0; round < 3; ++round) {
        bool improved = false;
        Row kept_row;
        Pen kept_pen;
        std::string& kept_prefix = buffers.kept_prefix;
        kept_prefix.clear();
        Shift kept_shift;
        bool kept_reaches_end = false;
        for (int d : {1, -1, 2, -2, 3, -3}) {
          int from = 0;
          int to = 0;
          if (!best_shift(base, row_next, d, caps, from, to)) continue;
          // The range found, and the same range reaching the row's end:
          // what it carries past the range is then moved too, and no
          // delete or insert mends it.
          const int to_end = d > 0 ? screen_width - 1 - d : screen_width - 1;
          const int tries = to_row_end && to_end > to ? 2 : 1;
          for (int t = 0; t < tries; ++t) {
            const int last = t == 0 ? to : to_end;
            Row r = base;
            Pen p = base_pen;
            // The candidates are swapped, not moved: every buffer keeps
            // room for the next row.
            std::string& s = buffers.shifted;
            s.assign(prefix);
            shift_row(r, p, from, last, d, y, caps, s);
            Row written = r;
            Pen wp = p;
            std::string& full = buffers.full;
            full.assign(s);
            write_row_cells(written, wp, row_next, y, caps, full);
            if (full.size() < best.size()) {
              best.swap(full);
              best_row = written;
              best_pen = wp;
              kept_row = r;
              kept_pen = p;
              kept_prefix.swap(s);
              kept_shift = Shift{from, last, d};
              kept_reaches_end = t == 1;
              improved = true;
            }
          }
        }
        if (!improved) break;
        base = kept_row;
        base_pen = kept_pen;
        prefix.swap(kept_prefix);
        done.shifts[static_cast<std::size_t>(done.count++)] = kept_shift;
        reached_end = reached_end || kept_reaches_end;
        row_shifts[static_cast<std::size_t>(y)] = done;
      }
    }
    rows_out += best;
    store_row(by_rows, best_row, y);
    pen = best_pen;
  }
  // Colour by colour, after the same shifts.
  if (rows_changed > 1) {
    ShownScreen by_colour = shown;
    Pen colour_pen = start_pen;
    std::string& colour_out = buffers.colours;
    colour_out.clear();
    shift_rows_nearest_first(by_colour, colour_pen, row_shifts, caps, colour_out);
    write_by_colour(by_colour, colour_pen, next, caps, buffers, colour_out);
    if (colour_out.size() < rows_out.size()) {
      rows_out.swap(colour_out);
      by_rows = by_colour;
      pen = colour_pen;
    }
  }
  shown = by_rows;
  out += head;
  out += rows_out;
  if (cursor_x >= 0 && cursor_y >= 0) move_to(pen, cursor_x, cursor_y, caps, out);
  shown.cursor_x = pen.x;
  shown.cursor_y = pen.y;
  shown.pen = pen.colour;
  shown.pc_mode = pen.pc;
  return reached_end;
}

}  // namespace

void diff_screen(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cursor_x, int cursor_y,
                 std::string& out, DiffBuffers& buffers) {
  // Shifts that stop where the moved cells end, and shifts that take the
  // rest of the row along: each row's cheaper choice is not always the
  // cheaper update (a block's deletes go down one column together), so
  // both are made and the shorter is sent.
  ShownScreen reaching = shown;
  std::string& reaching_out = buffers.reaching;
  reaching_out.clear();
  if (!diff_once(reaching, next, caps, cursor_x, cursor_y, true, buffers, reaching_out)) {
    shown = reaching;  // no range reached the end: the same either way
    out += reaching_out;
    return;
  }
  ShownScreen stopping = shown;
  std::string& stopping_out = buffers.stopping;
  stopping_out.clear();
  diff_once(stopping, next, caps, cursor_x, cursor_y, false, buffers, stopping_out);
  const bool reach = reaching_out.size() < stopping_out.size();
  shown = reach ? reaching : stopping;
  out += reach ? reaching_out : stopping_out;
}

void diff_screen(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cursor_x, int cursor_y,
                 std::string& out) {
  DiffBuffers buffers;
  diff_screen(shown, next, caps, cursor_x, cursor_y, out, buffers);
}

std::string rows_as_text(std::span<const ScreenCell, screen_size> cells, int first, int last,
                         const TerminalCaps& caps, bool ice_colours) {
  std::string out;
  for (int y = first; y <= last; ++y) {
    const ScreenCell* row = cells.data() + (y - 1) * screen_width;
    int end = screen_width;
    auto background = [&](std::uint8_t attr) { return ice_colours ? attr >> 4 : (attr >> 4) & 7; };
    while (end > 0 && blank_glyph(row[end - 1].ch) && background(row[end - 1].attr) == 0) --end;
    int attr = -1;
    for (int x = 0; x < end; ++x) {
      const ScreenCell c = row[x];
      if (c.attr != attr) {
        const bool blink = !ice_colours && (c.attr & 0x80) != 0;
        const auto colour = static_cast<std::uint8_t>(ice_colours ? c.attr : (c.attr & 0x7F));
        // The background is written out, black too: the rows must read on
        // a terminal of any theme, light ones as well.
        std::string sgr = "\x1b[";
        if (caps.colours == ColourMode::mono) {
          mono_params(mono_colour(colour), sgr);
        } else {
          sgr += '0';
          if (caps.colours == ColourMode::ansi8 && (colour & 0x0F) >= 8) sgr += ";1";
          sgr += ';';
          colour_params(true, colour & 0x0F, caps, sgr);
          sgr += ';';
          colour_params(false, colour >> 4, caps, sgr);
        }
        if (blink) sgr += ";5";
        out += sgr + "m";
        attr = c.attr;
      }
      append_glyph(c.ch, out);
    }
    if (attr >= 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace console
