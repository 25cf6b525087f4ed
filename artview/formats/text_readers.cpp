// The text formats, a byte at a time: PCBoard's @ codes and Avatar/0's
// control codes, each a small machine over the reader's pending bytes.
#include <algorithm>
#include <string_view>

#include "artview/formats/picture.h"

namespace artview::formats {

namespace {

constexpr std::uint8_t eof_mark = 0x1A;

bool make_row(Grid& grid, int row) {
  if (row >= max_rows) {
    grid.full = true;
    return false;
  }
  const auto want = static_cast<std::size_t>(row + 1) * static_cast<std::size_t>(grid.width);
  if (grid.cells.size() < want) grid.cells.resize(want, Cell{});
  return true;
}

Cell& cell_at(Grid& grid, int column, int row) {
  return grid.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width) +
                    static_cast<std::size_t>(column)];
}

void new_line(TextReader& r) {
  r.column = 0;
  ++r.row;
}

// A glyph at the cursor; the line wraps when the next glyph comes after
// the last column.
void put_glyph(TextReader& r, Grid& grid, std::uint8_t glyph) {
  if (r.column >= grid.width) new_line(r);
  if (!make_row(grid, r.row)) return;
  cell_at(grid, r.column, r.row) = {glyph, r.attr};
  ++r.column;
}

// The controls both formats share with a plain text file; false when the
// byte is none of them.
bool plain_control(TextReader& r, std::uint8_t byte) {
  switch (byte) {
    case '\n': new_line(r); return true;
    case '\r': r.column = 0; return true;
    case '\t': r.column = std::min(r.column / 8 * 8 + 8, 80); return true;
    case eof_mark: r.ended = true; return true;
    default: return false;
  }
}

void clear(TextReader& r, Grid& grid) {
  grid.cells.clear();
  r.column = 0;
  r.row = 0;
}

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// PCBoard: what the pending bytes (starting with "@") are so far.
enum class Code { partial, none, colour, cls, pos };

Code pcboard_code(std::span<const std::uint8_t> p) {
  const std::string_view s(reinterpret_cast<const char*>(p.data()), p.size());
  if (s.size() >= 2 && s[1] == 'X') {
    if (s.size() >= 3 && hex_value(p[2]) < 0) return Code::none;
    if (s.size() == 4) return hex_value(p[3]) < 0 ? Code::none : Code::colour;
    return Code::partial;
  }
  constexpr std::string_view cls = "@CLS@";
  if (cls.starts_with(s)) return s.size() == cls.size() ? Code::cls : Code::partial;
  constexpr std::string_view pos = "@POS:";
  if (s.size() <= pos.size()) return pos.starts_with(s) ? Code::partial : Code::none;
  if (!s.starts_with(pos)) return Code::none;
  const auto digits = s.substr(pos.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '@') return i > 0 && i + 1 == digits.size() ? Code::pos : Code::none;
    if (c < '0' || c > '9' || i >= 3) return Code::none;
  }
  return Code::partial;
}

void read_pcboard_byte(TextReader& r, Grid& grid, std::uint8_t byte) {
  if (r.pending_size == 0) {
    if (byte == '@') {
      r.pending[r.pending_size++] = byte;
    } else if (!plain_control(r, byte)) {
      put_glyph(r, grid, byte);
    }
    return;
  }
  r.pending[r.pending_size++] = byte;
  const auto p = std::span<const std::uint8_t>(r.pending).first(r.pending_size);
  switch (pcboard_code(p)) {
    case Code::partial: return;
    case Code::colour: r.attr = static_cast<std::uint8_t>(hex_value(p[2]) << 4 | hex_value(p[3])); break;
    case Code::cls: clear(r, grid); break;
    case Code::pos: {
      int column = 0;
      for (std::size_t i = 5; p[i] != '@'; ++i) column = column * 10 + (p[i] - '0');
      r.column = std::clamp(column, 1, grid.width) - 1;
      break;
    }
    case Code::none: {
      // Not a code: the bytes before this one show as they are, and this
      // one is read afresh (it may start a code of its own).
      r.pending_size = 0;
      for (std::size_t i = 0; i + 1 < p.size(); ++i) put_glyph(r, grid, p[i]);
      read_pcboard_byte(r, grid, byte);
      return;
    }
  }
  r.pending_size = 0;
}

// Avatar/0: ^L clears, ^Y repeats a glyph, ^V starts a command.
constexpr std::uint8_t avt_clear = 0x0C, avt_repeat = 0x19, avt_command = 0x16;

// How many bytes the pending Avatar code takes in all, once its first two
// are known.
std::size_t avatar_code_size(std::span<const std::uint8_t> p) {
  if (p[0] == avt_repeat) return 3;
  switch (p[1]) {
    case 0x01: return 3;  // attribute
    case 0x08: return 4;  // row, column
    default: return 2;
  }
}

void run_avatar_code(TextReader& r, Grid& grid, std::span<const std::uint8_t> p) {
  if (p[0] == avt_repeat) {
    for (int i = 0; i < p[2]; ++i) put_glyph(r, grid, p[1]);
    return;
  }
  const int last_column = grid.width - 1;
  switch (p[1]) {
    case 0x01: r.attr = p[2] & 0x7F; break;
    case 0x02: r.attr |= 0x80; break;
    case 0x03: r.row = std::max(r.row - 1, 0); break;
    case 0x04: r.row = std::min(r.row + 1, max_rows - 1); break;
    case 0x05: r.column = std::max(std::min(r.column, last_column) - 1, 0); break;
    case 0x06: r.column = std::min(r.column + 1, last_column); break;
    case 0x07:
      if (r.column < grid.width && make_row(grid, r.row)) {
        for (int c = r.column; c < grid.width; ++c) cell_at(grid, c, r.row) = {' ', r.attr};
      }
      break;
    case 0x08:
      r.row = std::clamp(static_cast<int>(p[2]), 1, max_rows) - 1;
      r.column = std::clamp(static_cast<int>(p[3]), 1, grid.width) - 1;
      break;
    default: break;  // a command of the later Avatar levels: passed over
  }
}

void read_avatar_byte(TextReader& r, Grid& grid, std::uint8_t byte) {
  if (r.pending_size == 0) {
    if (byte == avt_repeat || byte == avt_command) {
      r.pending[r.pending_size++] = byte;
    } else if (byte == avt_clear) {
      clear(r, grid);
      r.attr = 0x03;
    } else if (!plain_control(r, byte)) {
      put_glyph(r, grid, byte);
    }
    return;
  }
  r.pending[r.pending_size++] = byte;
  const auto p = std::span<const std::uint8_t>(r.pending).first(r.pending_size);
  if (p.size() < 2 || p.size() < avatar_code_size(p)) return;
  r.pending_size = 0;
  run_avatar_code(r, grid, p);
}

}  // namespace

TextReader start_text_reader(Format format) {
  TextReader r;
  r.format = format;
  return r;
}

void read_text_byte(TextReader& reader, Grid& grid, std::uint8_t byte) {
  if (reader.ended) return;
  if (reader.format == Format::avatar) {
    read_avatar_byte(reader, grid, byte);
  } else {
    read_pcboard_byte(reader, grid, byte);
  }
}

void finish_text(TextReader& reader, Grid& grid) {
  // An unfinished PCBoard code shows as its bytes; an unfinished Avatar
  // command has nothing to show.
  if (reader.format == Format::pcboard) {
    for (std::size_t i = 0; i < reader.pending_size; ++i) put_glyph(reader, grid, reader.pending[i]);
  }
  reader.pending_size = 0;
}

namespace {

Loaded load_text(Format format, std::span<const std::uint8_t> data) {
  if (data.empty()) return {std::nullopt, "no picture data"};
  TextReader reader = start_text_reader(format);
  Grid grid;
  for (const std::uint8_t byte : data) {
    read_text_byte(reader, grid, byte);
    if (reader.ended) break;
    if (grid.full) return {std::nullopt, "more than " + std::to_string(max_rows) + " rows"};
  }
  finish_text(reader, grid);
  if (grid.full) return {std::nullopt, "more than " + std::to_string(max_rows) + " rows"};
  Picture p;
  p.format = format;
  p.width = grid.width;
  if (grid.cells.empty()) grid.cells.resize(static_cast<std::size_t>(grid.width));
  p.height = grid.rows();
  p.cells = std::move(grid.cells);
  return {std::move(p), {}};
}

}  // namespace

Loaded load_pcboard(std::span<const std::uint8_t> data) { return load_text(Format::pcboard, data); }
Loaded load_avatar(std::span<const std::uint8_t> data) { return load_text(Format::avatar, data); }

}  // namespace artview::formats
