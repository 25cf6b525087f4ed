#include "artview/piece.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "artview/ansi/interpreter.h"
#include "console/console.h"

namespace artview {

namespace {

constexpr std::size_t longest_kept_sequence = 24;

bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// "0;R;G;B" or "1;R;G;B", decimal numbers.
bool true_colour_parameters(std::string_view t) {
  if (t.size() < 7 || (t[0] != '0' && t[0] != '1') || t[1] != ';') return false;
  int numbers = 2;  // the half and the red being read
  bool digit = false;
  for (std::size_t i = 2; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digit = true;
    } else if (t[i] == ';' && digit) {
      ++numbers;
      digit = false;
    } else {
      return false;
    }
  }
  return digit && numbers == 4;
}

}  // namespace

void SignScanner::sequence_ended(std::uint8_t final_byte) {
  if ((final_byte == 'h' || final_byte == 'l') && text_ == "?33") signs_.ice_sequence = true;
  if (final_byte == 't' && true_colour_parameters(text_)) signs_.true_colour = true;
}

void SignScanner::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (b == console::ascii::cr) signs_.has_cr = true;
    if (b == console::ascii::lf) signs_.has_lf = true;
    if (b == console::ascii::esc) {
      after_esc_ = true;
      in_sequence_ = false;
      continue;
    }
    if (after_esc_) {
      after_esc_ = false;
      in_sequence_ = b == '[';
      text_.clear();
      continue;
    }
    if (!in_sequence_) continue;
    if (is_final_byte(b)) {
      in_sequence_ = false;
      sequence_ended(b);
    } else if (text_.size() < longest_kept_sequence) {
      text_.push_back(static_cast<char>(b));
    }
  }
}

DialectChoice choose_dialect(DialectRule rule, bool has_sauce, const PieceSigns& signs) {
  switch (rule) {
    case DialectRule::ansi_sys: return {PieceDialect::ansi_sys, "--ansi-sys"};
    case DialectRule::modern: return {PieceDialect::modern, "--modern"};
    case DialectRule::from_file: break;
  }
  if (has_sauce) return {PieceDialect::modern, "SAUCE record"};
  if (signs.ice_sequence) return {PieceDialect::modern, "iCE colours by ESC[?33h"};
  if (signs.true_colour) return {PieceDialect::modern, "24-bit colours (ESC[...t)"};
  if (signs.has_lf && !signs.has_cr) return {PieceDialect::modern, "LF without CR"};
  return {PieceDialect::ansi_sys, "no sign of later art"};
}

std::uint64_t art_size(std::uint64_t file_size, const std::optional<Sauce>& sauce) {
  if (!sauce) return file_size;
  std::uint64_t tail = sauce_record_size;
  if (!sauce->comments.empty()) tail += 5 + sauce->comments.size() * sauce_comment_line_size;
  return file_size > tail ? file_size - tail : 0;
}

int sauce_columns(const Sauce& sauce) {
  const bool character = sauce.data_type == 1 && sauce.file_type <= 2;
  if (!character || sauce.tinfo1 == 0) return console::screen_width;
  return std::min<int>(sauce.tinfo1, console::max_screen_columns);
}

bool sauce_wants_crt_aspect(const Sauce& sauce) {
  const bool character = (sauce.data_type == 1 && sauce.file_type <= 2) || sauce.data_type == 5;
  return character && ((sauce.flags >> 3) & 0x03) == 1;
}

Piece read_piece(int fd, const Options& options) {
  Piece piece;
  struct stat st {};
  const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  piece.sauce = read_sauce(fd);
  piece.art_bytes = art_size(size, piece.sauce);
  SignScanner scanner;
  std::array<std::uint8_t, 16384> buffer;
  for (std::uint64_t at = 0; at < piece.art_bytes;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), piece.art_bytes - at));
    const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (got <= 0) break;
    auto chunk = std::span(buffer).first(static_cast<std::size_t>(got));
    const auto mark = std::find(chunk.begin(), chunk.end(), console::ascii::eof);
    scanner.feed(chunk.first(static_cast<std::size_t>(mark - chunk.begin())));
    if (mark != chunk.end()) break;
    at += static_cast<std::uint64_t>(got);
  }
  piece.signs = scanner.signs();
  piece.choice = choose_dialect(options.dialect_rule, piece.sauce.has_value(), piece.signs);
  const bool modern = piece.choice.dialect == PieceDialect::modern;
  piece.columns = modern && piece.sauce ? sauce_columns(*piece.sauce) : console::screen_width;
  switch (options.aspect_rule) {
    case AspectRule::crt: piece.crt_aspect = true; break;
    case AspectRule::square: piece.crt_aspect = false; break;
    case AspectRule::from_sauce:
      piece.crt_aspect = piece.sauce && sauce_wants_crt_aspect(*piece.sauce);
      break;
  }
  return piece;
}

Piece read_piece(const std::string& host_path, const Options& options) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Piece{};
  Piece piece = read_piece(fd, options);
  ::close(fd);
  return piece;
}

void begin_piece(const Piece& piece, BlinkRule blink_rule, bool set_width) {
  ansi::AnsiInterpreter& ip = ansi::interpreter;
  console::TextConsole& con = console::text_console;
  const bool modern = piece.choice.dialect == PieceDialect::modern;
  ip.dialect = modern ? ansi::Dialect::modern : ansi::Dialect::ansi_sys;
  ip.lf_as_crlf = modern && piece.signs.has_lf && !piece.signs.has_cr;
  ip.ice_by_sequence = blink_rule == BlinkRule::from_sauce;
  con.scrolled_in_attr = modern ? 0x07 : -1;
  con.true_pen = {};
  if (set_width) {
    const int screen = std::max(piece.columns, console::screen_width);
    if (screen != console::screen_columns()) console::set_screen_columns(screen);
    con.wrap_column = piece.columns < console::screen_width ? piece.columns : 0;
  }
}

void end_piece() {
  ansi::AnsiInterpreter& ip = ansi::interpreter;
  console::TextConsole& con = console::text_console;
  ip.dialect = ansi::Dialect::ansi_sys;
  ip.lf_as_crlf = false;
  ip.ice_by_sequence = true;
  con.scrolled_in_attr = -1;
  con.true_pen = {};
  con.wrap_column = 0;
  con.fixed_rows = 0;
  con.view_left = 1;
  if (console::screen_columns() != console::screen_width) {
    console::set_screen_columns(console::screen_width);
  } else {
    con.screen_cells.drop_colours();
  }
}

}  // namespace artview
