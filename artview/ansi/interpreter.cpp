#include "artview/ansi/interpreter.h"

#include <algorithm>

#include "console/console.h"
#include "console/program.h"

namespace ansi {

AnsiInterpreter interpreter;

namespace {

using console::text_console;
using console::ascii::esc;
using console::ascii::etx;

AnsiInterpreter& in() { return interpreter; }

int window_width() { return text_console.window_rect.right - text_console.window_rect.left + 1; }
int window_height() { return text_console.window_rect.bottom - text_console.window_rect.top + 1; }

// The value of a digit byte; every other byte gives 10 or more (those below
// '0' wrap around), so one comparison both tests and converts.
constexpr unsigned digit_value(unsigned b) { return b - '0'; }
constexpr bool is_digit_value(unsigned d) { return d <= 9; }

void append_sequence_text(std::uint8_t b) {
  if (in().sequence_length >= max_sequence_text) return;
  in().sequence_text[in().sequence_length++] = static_cast<char>(b);
}

// count is the number of the parameter being filled, 1 to max_params.
std::uint16_t& current_param(std::size_t count) { return in().params[count - 1]; }

// Once the tenth parameter is reached, further parameters overwrite it.
void next_param(std::size_t& count) {
  if (count < max_params) [[likely]]
    ++count;
}

// A byte outside any sequence: control bytes (space included) to the
// handler, everything else straight to the screen.
void plain_byte(std::uint8_t b) {
  if (b == console::ascii::lf && in().lf_as_crlf) console::write_char(console::ascii::cr);
  if (b <= console::ascii::space) {
    in().on_control_char(b);
  } else {
    console::write_char(b);
  }
}

constexpr std::uint8_t exchange_halves(std::uint8_t attr) {
  return static_cast<std::uint8_t>((attr << 4) | (attr >> 4));
}

// The colour numbers of ANSI (red = 1, blue = 4) in the PC's bit order
// (blue = 1, red = 4).
constexpr std::array<std::uint8_t, 8> pc_colour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t with_foreground(std::uint8_t attr, std::uint8_t value) {
  return static_cast<std::uint8_t>((attr & 0xF8) | value);
}

// One parameter of "m", applied to the plain (unexchanged) attribute.
constexpr void apply_rendition(std::uint16_t p, std::uint8_t& attr, bool& reverse_video) {
  switch (p) {
    case 0:  // reset
      reverse_video = false;
      attr = 0x07;
      break;
    case 1:  // bright foreground
      attr |= 0x08;
      break;
    case 2:   // faint
    case 22:  // normal intensity
      attr &= 0xF7;
      break;
    case 4:  // underline: blue, as on a colour adapter
      attr = with_foreground(attr, 0x01);
      break;
    case 5:  // blink
      attr |= 0x80;
      break;
    case 7:  // reverse video
      reverse_video = true;
      break;
    case 24:  // underline off: shows as red
      attr = with_foreground(attr, pc_colour[1]);
      break;
    case 25:  // blink off
      attr &= 0x7F;
      break;
    case 27:  // reverse video off
      reverse_video = false;
      break;
    default:
      if (p >= 30 && p <= 37) {  // foreground colour; brightness stays
        attr = with_foreground(attr, pc_colour[p - 30]);
      } else if (p >= 40 && p <= 47) {  // background colour; blink and foreground stay
        attr = static_cast<std::uint8_t>((attr & 0x8F) | (pc_colour[p - 40] << 4));
      }
      break;
  }
}

// Each parameter of "m" is a mask pair on the rendition state, the plain
// attribute in the low byte and the reverse-video flag in bit 8: state =
// (state & keep) | set. Parameters from 48 on change nothing and have no
// entry: the default pair keeps everything.
struct Rendition {
  std::uint16_t keep = 0x1FF;
  std::uint16_t set = 0;
};
inline constexpr std::size_t rendition_entries = 48;
inline constexpr unsigned reverse_bit = 0x100;

constexpr unsigned rendition_state(std::uint8_t plain, bool reverse) {
  return plain | (reverse ? reverse_bit : 0);
}

constexpr Rendition rendition_of(std::uint16_t p) {
  auto after = [p](std::uint8_t attr, bool reverse) {
    apply_rendition(p, attr, reverse);
    return rendition_state(attr, reverse);
  };
  return Rendition{static_cast<std::uint16_t>(after(0xFF, true)),
                   static_cast<std::uint16_t>(after(0x00, false))};
}

constexpr std::array<Rendition, rendition_entries> renditions = [] {
  std::array<Rendition, rendition_entries> t{};
  for (std::size_t p = 0; p < t.size(); ++p) t[p] = rendition_of(static_cast<std::uint16_t>(p));
  return t;
}();

// The masks give what apply_rendition gives, for every parameter with an
// entry and the first two without (the default pair), either flag and the
// attributes with all bits, none, one bit set or one clear (each bit is
// kept, set or cleared).
constexpr bool renditions_match() {
  std::array<int, 18> attrs{0x00, 0xFF};
  for (int i = 0; i < 8; ++i) {
    attrs[static_cast<std::size_t>(2 + i)] = 1 << i;
    attrs[static_cast<std::size_t>(10 + i)] = 0xFF & ~(1 << i);
  }
  for (std::uint16_t p = 0; p <= rendition_entries + 1; ++p) {
    const Rendition r = p < rendition_entries ? renditions[p] : Rendition{};
    for (int a : attrs) {
      for (bool reverse : {false, true}) {
        auto attr = static_cast<std::uint8_t>(a);
        bool rv = reverse;
        apply_rendition(p, attr, rv);
        if (rendition_state(attr, rv) !=
            ((rendition_state(static_cast<std::uint8_t>(a), reverse) & r.keep) | r.set)) {
          return false;
        }
      }
    }
  }
  return true;
}
static_assert(renditions_match());

// The parameters of "m" in the record applied to an attribute and the
// reverse-video flag: every change is made on the plain form of the
// attribute; while reverse video is on, the stored attribute is the
// exchanged one. For both entries: the buffer entry keeps the two in
// locals over a run. A sequence has at least one parameter: "[" sets the
// count to 1.
[[gnu::always_inline]] inline void apply_renditions(std::uint8_t& attr, bool& reverse_video) {
  const AnsiInterpreter& ip = in();
  unsigned state = rendition_state(reverse_video ? exchange_halves(attr) : attr, reverse_video);
  std::size_t i = 0;
  do {
    const unsigned p = ip.params[i];
    if (p < rendition_entries) [[likely]] {
      const Rendition& r = renditions[p];
      state = (state & r.keep) | r.set;
    }
  } while (++i < ip.param_count);
  const auto plain = static_cast<std::uint8_t>(state);
  reverse_video = (state & reverse_bit) != 0;
  attr = reverse_video ? exchange_halves(plain) : plain;
}

// The true-colour pens after an SGR of the modern dialect: a reset drops
// both, a colour or brightness of one half drops that half's pen, and a
// change of reverse video exchanges them with the attribute's halves.
void update_true_pens(bool was_reverse, bool reverse) {
  console::CellColours& pen = text_console.true_pen;
  const AnsiInterpreter& ip = in();
  for (std::size_t i = 0; i < ip.param_count; ++i) {
    const unsigned p = ip.params[i];
    if (p == 0) {
      pen = {};
    } else if ((p >= 30 && p <= 39) || p == 1 || p == 2 || p == 4 || p == 22 || p == 24) {
      (reverse ? pen.bg : pen.fg) = console::no_true_colour;
    } else if ((p >= 40 && p <= 49) || p == 5 || p == 25) {
      (reverse ? pen.fg : pen.bg) = console::no_true_colour;
    }
  }
  if (was_reverse != reverse) std::swap(pen.fg, pen.bg);
}

bool pens_in_use() {
  return in().dialect == Dialect::modern && text_console.true_pen != console::CellColours{};
}

void select_graphic_rendition() {
  const bool was_reverse = in().reverse_video;
  apply_renditions(text_console.text_attr, in().reverse_video);
  if (pens_in_use()) update_true_pens(was_reverse, in().reverse_video);
}

// ESC [ 0 ; R ; G ; B t sets the background pen, ESC [ 1 ; R ; G ; B t the
// foreground one (PabloDraw's 24-bit colours); the screen gets its
// true-colour layer at the first.
void set_true_pen() {
  const AnsiInterpreter& ip = in();
  if (ip.param_count < 4 || ip.params[0] > 1) return;
  auto channel = [&](std::size_t i) {
    return static_cast<std::uint8_t>(std::min<unsigned>(ip.params[i], 255));
  };
  const console::TrueColour colour = console::make_true_colour(channel(1), channel(2), channel(3));
  console::start_true_colours();
  (ip.params[0] == 0) != ip.reverse_video ? text_console.true_pen.bg = colour
                                          : text_console.true_pen.fg = colour;
}

void set_ice_by_sequence(bool on) {
  if (in().ice_by_sequence) text_console.ice_colours = on;
}

int screen_x(int x) { return text_console.window_rect.left + x - 1; }
int screen_y(int y) { return text_console.window_rect.top + y - 1; }

// Blanks a rectangle of whole rows or part of one, in screen coordinates; a
// rectangle with no rows is skipped by fill_region.
void blank_rect(int x1, int y1, int x2, int y2) { fill_region(x1, y1, x2, y2, y2 - y1 + 1); }

void erase_in_display(std::uint16_t n) {
  const console::WindowRect w = text_console.window_rect;
  const int x = screen_x(console::where_x());
  const int y = screen_y(console::where_y());
  switch (n) {
    case 0:  // cursor to the end of the window
      console::clear_to_eol();
      blank_rect(w.left, y + 1, w.right, w.bottom);
      break;
    case 1:  // start of the window to the cursor
      blank_rect(w.left, y, x, y);
      blank_rect(w.left, w.top, w.right, y - 1);
      break;
    case 2:  // the whole window, cursor home
      console::clear_window();
      break;
    default: break;
  }
}

void erase_in_line(std::uint16_t n) {
  const console::WindowRect w = text_console.window_rect;
  const int x = screen_x(console::where_x());
  const int y = screen_y(console::where_y());
  switch (n) {
    case 0:  // cursor to the end of the row
      console::clear_to_eol();
      break;
    case 1:  // start of the row to the cursor
      blank_rect(w.left, y, x, y);
      break;
    case 2:  // the whole row
      blank_rect(w.left, y, w.right, y);
      break;
    default: break;
  }
}

// Lines inserted or deleted beyond the rows below the cursor change nothing
// more: the rest of the window is already blank.
int line_repeats(std::uint16_t n) { return std::min<int>(n, window_height() - console::where_y() + 1); }

void report_cursor_position() {
  // ESC [ row ; column R: at most 2 + 5 + 1 + 5 + 1 bytes.
  std::array<char, 16> reply{};
  std::size_t len = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) {
      if (len < reply.size()) reply[len++] = c;
    }
  };
  put("\x1B[");
  put(number_text(static_cast<unsigned>(console::where_y())));
  put(";");
  put(number_text(static_cast<unsigned>(console::where_x())));
  put("R");
  in().on_reply(std::string_view(reply.data(), len));
}

// The cursor as the final-byte actions see it: its place, window-relative,
// and the window's size. The byte entry reads one from the console for each
// sequence; the buffer entry keeps its fields in locals over a run.
struct Cursor {
  int x = 1;
  int y = 1;
  int width = 1;
  int height = 1;
};

// What a final byte's action leaves for its caller to do.
enum class Acted : std::uint8_t {
  cursor_only,  // nothing but the Cursor record (and the saved place) changed: put it back
  console,      // the console's own functions acted: read everything anew from it
};

// As goto_xy: a place outside the window leaves the cursor where it is.
constexpr void move_to(Cursor& c, int x, int y) {
  if (console::inside_window(x, y, c.width, c.height)) {
    c.x = x;
    c.y = y;
  }
}

// The one dispatch of a complete sequence, for both entries: the state is
// already PlainText and the parameters are in the record. The console's
// cursor must be c's place on entry, for the actions that go through the
// console; after them c is stale.
[[gnu::always_inline]] inline Acted act_on_final_byte(std::uint8_t b, Cursor& c) {
  const int n = in().params[0];
  const int m = in().params[1];
  const int count = std::max(n, 1);  // cursor moves: 0 counts as 1
  switch (b) {
    case 'm':  // SGR: select graphic rendition
      select_graphic_rendition();
      return Acted::console;
    case 'A':  // CUU: cursor up, stopping at row 1
      move_to(c, c.x, std::max(c.y - count, 1));
      return Acted::cursor_only;
    case 'B':  // CUD: cursor down, stopping at the last row
      move_to(c, c.x, std::min(c.y + count, c.height));
      return Acted::cursor_only;
    case 'C':  // CUF: cursor right, stopping at the last column
      move_to(c, std::min(c.x + count, c.width), c.y);
      return Acted::cursor_only;
    case 'D':  // CUB: cursor left, stopping at column 1
      move_to(c, std::max(c.x - count, 1), c.y);
      return Acted::cursor_only;
    case 'H':  // CUP: cursor position, row ; column
    case 'f':  // HVP: the same
      move_to(c, std::min(std::max(m, 1), c.width), std::min(std::max(n, 1), c.height));
      return Acted::cursor_only;
    case 's':  // SCP: save cursor position
      in().saved_x = c.x;
      in().saved_y = c.y;
      return Acted::cursor_only;
    case 'u':  // RCP: restore cursor position
      move_to(c, in().saved_x, in().saved_y);
      return Acted::cursor_only;
    case 'J':  // ED: erase in display
      erase_in_display(in().params[0]);
      return Acted::console;
    case 'K':  // EL: erase in line
      erase_in_line(in().params[0]);
      return Acted::console;
    case 'L':  // IL: insert lines at the cursor row
      for (int i = line_repeats(in().params[0]); i > 0; --i) console::insert_line();
      return Acted::console;
    case 'M':  // DL: delete lines at the cursor row
      for (int i = line_repeats(in().params[0]); i > 0; --i) console::delete_line();
      return Acted::console;
    case 'h':  // SM: set mode (text modes 0 to 3)
    case 'l':  // RM: reset mode, the same
      if (n <= 3) {
        console::set_text_mode(n);
      } else if (n == 33 && in().dialect == Dialect::modern) {  // ESC [ ? 33 h/l: iCE colours on/off
        set_ice_by_sequence(b == 'h');
      }
      return Acted::console;
    case 't':  // 24-bit colour in the modern dialect; otherwise an unknown final byte
      if (in().dialect != Dialect::modern) {
        plain_byte(b);
        return Acted::console;
      }
      set_true_pen();
      return Acted::console;
    case 'n':  // DSR: device status report; 6 asks for the cursor position
      if (n == 6) report_cursor_position();
      return Acted::console;
    case 'p':  // keyboard redefinition: the quoted text goes to its handler
      in().on_quoted_text(in().text());
      return Acted::console;
    case 'R':   // cursor position report: nothing to do
    case 'P':   // DCH: not supported, ignored
    case 0x40:  // ICH: not supported, ignored
      return Acted::cursor_only;
    default:  // unknown: the rest of the sequence is lost, the byte shows
      plain_byte(b);
      return Acted::console;
  }
}

// The byte entry's side of a final byte: the cursor from the console and,
// where only it moved, back to the console.
void final_byte(std::uint8_t b) {
  console::TextConsole& con = text_console;
  Cursor c{con.cursor_x, con.cursor_y, window_width(), window_height()};
  if (act_on_final_byte(b, c) == Acted::cursor_only) {
    con.cursor_x = c.x;
    con.cursor_y = c.y;
  }
}

// What a byte of a sequence leaves for the entry to do, the state already
// updated.
enum class Step : std::uint8_t {
  taken,      // the byte belongs to the sequence, which goes on
  final,      // the byte ends the sequence (PlainText now): act on it
  plain,      // the ESC before opened no sequence (PlainText now): the byte is plain text
  block_end,  // the byte ends a text block (PlainText now): hand its text on
};

// Where the byte machine stands: interpret_byte takes it from the record
// for each byte and puts it back, the buffer entry keeps it in registers
// over the bytes of a whole sequence.
struct Reading {
  ParserState state = ParserState::PlainText;
  std::size_t count = 0;  // param_count, as wide as an index
  // In Number, the value of the parameter being filled. The record gets it
  // when the parameter ends (any byte but a digit) and whenever the entry
  // hands the state back to the record while still in Number: a run of
  // digits then costs no store per digit.
  unsigned value = 0;
};

// The record's side of a Reading: the state and the parameter count, and
// the value of a parameter still being read.
[[gnu::always_inline]] inline void store_reading(const Reading& r) {
  AnsiInterpreter& ip = in();
  ip.state = r.state;
  ip.param_count = static_cast<std::uint16_t>(r.count);
  if (r.state == ParserState::Number) current_param(r.count) = static_cast<std::uint16_t>(r.value);
}

// ESC acts in every state: it drops whatever sequence, quoted string or
// text block was open and starts anew. Each state below tests for it after
// the bytes it takes itself, which are never ESC, so that a run of digits
// costs no more than the digit test.
[[gnu::always_inline]] inline Step escape(Reading& r) {
  r.state = ParserState::Escape;
  return Step::taken;
}

// The byte machine's rules, for both entries: interpret_byte takes every
// byte but the plain text through it, the buffer entry the bytes of each
// sequence. The text and each parameter once it ends go straight to the
// record; the one being read stays in the Reading until then. The byte (0
// to 255) comes as an unsigned: the buffer entry keeps it so in the one
// register that both its tests and the digit's value use.
[[gnu::always_inline]] inline Step sequence_step(Reading& r, unsigned b) {
  AnsiInterpreter& ip = in();
  switch (r.state) {
    case ParserState::PlainText:  // only ESC opens a sequence
      if (b == esc) return escape(r);
      return Step::plain;
    case ParserState::Escape:
      if (b == '[') {
        ip.sequence_length = 0;
        r.count = 1;
        ip.params.fill(0);
        r.state = ParserState::SequenceStart;
        return Step::taken;
      }
      if (b == esc) return escape(r);
      r.state = ParserState::PlainText;  // not a sequence: the ESC leaves no trace
      return Step::plain;
    case ParserState::SequenceStart:
      // "=" and "?" are skipped only right after "[", and "M" there opens a
      // text block; anything else starts the parameters.
      if (b == '=' || b == '?') {
        r.state = ParserState::ParameterStart;
        return Step::taken;
      }
      if (b == 'M') {
        r.state = ParserState::BlockText;
        return Step::taken;
      }
      [[fallthrough]];
    case ParserState::ParameterStart:
      if (const unsigned d = digit_value(b); is_digit_value(d)) [[likely]] {
        r.value = d;
        r.state = ParserState::Number;
        return Step::taken;
      }
      if (b == ';') {
        next_param(r.count);
        r.state = ParserState::ParameterStart;
        return Step::taken;
      }
      if (b == '"' || b == '\'') {
        ip.quote_char = static_cast<std::uint8_t>(b);
        append_sequence_text(static_cast<std::uint8_t>(b));
        r.state = ParserState::QuotedText;
        return Step::taken;
      }
      if (b == esc) return escape(r);
      r.state = ParserState::PlainText;
      return Step::final;
    case ParserState::QuotedText:
      if (b == esc) return escape(r);
      append_sequence_text(static_cast<std::uint8_t>(b));
      if (b == ip.quote_char) r.state = ParserState::ParameterStart;
      return Step::taken;
    case ParserState::Number:
      if (const unsigned d = digit_value(b); is_digit_value(d)) [[likely]] {
        // Digits beyond 65535 wrap, as the 16-bit parameter does (only the
        // low 16 bits of the value are stored, and they depend on nothing
        // but the low 16 bits before).
        r.value = r.value * 10 + d;
        return Step::taken;
      }
      // The parameter ends with any other byte, ESC included.
      current_param(r.count) = static_cast<std::uint16_t>(r.value);
      if (b == ';') [[likely]] {
        next_param(r.count);
        r.state = ParserState::ParameterStart;
        return Step::taken;
      }
      if (b == esc) return escape(r);
      // A control byte or a quote here ends the sequence as well.
      r.state = ParserState::PlainText;
      return Step::final;
    case ParserState::BlockText:
      if (b == esc) return escape(r);
      if (b == etx) {
        r.state = ParserState::PlainText;
        return Step::block_end;
      }
      append_sequence_text(static_cast<std::uint8_t>(b));
      return Step::taken;
  }
  return Step::taken;
}

void end_block() { in().on_block_text(in().text()); }

}  // namespace

void start_ansi_engine() {
  in().on_reply = reply_as_keys;
  in().on_quoted_text = discard_text;
  in().on_control_char = handle_control_char;
  in().on_block_text = discard_text;
}

void reset_interpreter() {
  in() = AnsiInterpreter{};
  start_ansi_engine();
}

void interpret_byte(std::uint8_t b) {
  AnsiInterpreter& ip = in();
  if (ip.state == ParserState::PlainText && b != esc) {
    plain_byte(b);
    return;
  }
  Reading r{ip.state, ip.param_count, ip.state == ParserState::Number ? current_param(ip.param_count) : 0u};
  const Step step = sequence_step(r, b);
  store_reading(r);
  switch (step) {
    case Step::taken: break;                   // the sequence goes on
    case Step::final: final_byte(b); break;    // the sequence is complete
    case Step::plain: plain_byte(b); break;    // no sequence after the ESC
    case Step::block_end: end_block(); break;  // the text block is complete
  }
}

namespace {

// How the buffer entry takes a byte outside any sequence.
enum class ByteClass : std::uint8_t {
  glyph,     // a cell written, as write_char writes it
  carriage,  // CR: to column 1
  line,      // LF: to the next row, scrolling below the bottom
  escape,    // ESC: a sequence parsed at once when it lies whole in the buffer
  other,     // left to interpret_byte
};

// With the default control handler, the three control bytes it acts on
// itself (BEL, BS, TAB) go the long way and the rest are what write_char
// makes of them; a replaced handler gets each control byte.
struct ByteClasses {
  std::array<ByteClass, 256> with_default_handler{};
  std::array<ByteClass, 256> with_other_handler{};
};
constexpr ByteClasses byte_classes = [] {
  ByteClasses c;
  for (int b = 0; b < 256; ++b) {
    ByteClass& d = c.with_default_handler[static_cast<std::size_t>(b)];
    ByteClass& o = c.with_other_handler[static_cast<std::size_t>(b)];
    d = ByteClass::glyph;
    o = b <= console::ascii::space ? ByteClass::other : ByteClass::glyph;
    if (b == console::ascii::bel || b == console::ascii::bs || b == console::ascii::tab) d = ByteClass::other;
    if (b == console::ascii::cr) d = ByteClass::carriage;
    if (b == console::ascii::lf) d = ByteClass::line;
    if (b == esc) d = o = ByteClass::escape;
  }
  return c;
}();

// A break is looked for at the first row segment of glyphs, then again at
// the first one that starts so many bytes later.
inline constexpr std::ptrdiff_t break_interval = 4096;

// Bytes from p in the plain-text state, with the cursor and the attribute
// in locals: glyphs, CR and LF and the sequences (SGR applied to the
// locals, every other final byte through act_on_final_byte, the cursor
// moves on the locals). Returns the first byte left to interpret_byte (or
// end): a control byte the handler acts on, or any byte when the cursor is
// outside the window.
const std::uint8_t* interpret_plain(const std::uint8_t* p, const std::uint8_t* const end,
                                    const std::uint8_t*& next_break_check) {
  console::TextConsole& con = text_console;
  AnsiInterpreter& ip = in();
  static constexpr std::uint8_t line_feed = console::ascii::lf;
  for (;;) {  // once at the start and after each call that may change the console
    const console::WindowRect w = con.window_rect;
    const int width = w.right - w.left + 1;
    const int height = w.bottom - w.top + 1;
    int x = con.cursor_x;
    int y = con.cursor_y;
    if (x < 1 || x > width || y < 1 || y > height) return p;
    const int columns = con.screen_cells.width();
    const int wrap = con.wrap_column > 0 && con.wrap_column < width ? con.wrap_column : width;
    console::ScreenCell* const origin = &console::cell_at(w.left, w.top);
    // The true colours at the same places, on a screen that has them.
    console::CellColours* const colour_origin =
        con.screen_cells.has_colours() ? con.screen_cells.colours() + (origin - con.screen_cells.data())
                                       : nullptr;
    const std::array<ByteClass, 256>& classes = ip.on_control_char == handle_control_char
                                                    ? byte_classes.with_default_handler
                                                    : byte_classes.with_other_handler;
    std::uint8_t attr = con.text_attr;
    bool reverse = ip.reverse_video;
    auto sync = [&] {
      con.cursor_x = x;
      con.cursor_y = y;
      con.text_attr = attr;
      ip.reverse_video = reverse;
    };
    // The one scroll write_until does for an LF at the bottom row.
    auto scroll = [&] {
      sync();
      static constexpr std::array<bool, 256> no_stops{};
      console::write_until(&line_feed, 1, no_stops);
    };
    bool reload = false;
    while (p < end && !reload) {
      const ByteClass c = classes[*p];
      if (c == ByteClass::glyph) {
        // A row segment at a time, wrapping at the window's right edge.
        for (;;) {
          if (p >= next_break_check) {
            sync();
            console::check_break();
            next_break_check = end - p > break_interval ? p + break_interval : end;
          }
          if (x > wrap) {  // a cursor moved beyond the wrap column: write_char's rule
            sync();
            return p;
          }
          console::ScreenCell* cell = origin + (y - 1) * columns + (x - 1);
          const std::uint8_t* const row_end = p + std::min<std::ptrdiff_t>(end - p, wrap - x + 1);
          const std::uint8_t* const from = p;
          if (colour_origin == nullptr) [[likely]] {
            while (p < row_end && classes[*p] == ByteClass::glyph) *cell++ = console::ScreenCell{*p++, attr};
          } else {
            console::CellColours* colours = colour_origin + (cell - origin);
            const console::CellColours pen = con.true_pen;
            while (p < row_end && classes[*p] == ByteClass::glyph) {
              *cell++ = console::ScreenCell{*p++, attr};
              *colours++ = pen;
            }
          }
          x += static_cast<int>(p - from);
          if (x <= wrap) break;
          x = 1;
          if (y < height) {
            ++y;
          } else {
            scroll();
            reload = true;
            break;
          }
          if (p == end || classes[*p] != ByteClass::glyph) break;
        }
      } else if (c == ByteClass::carriage) {
        x = 1;
        ++p;
      } else if (c == ByteClass::line) {
        ++p;
        if (ip.lf_as_crlf) x = 1;
        if (y < height) {
          ++y;
        } else {
          scroll();
          reload = true;
        }
      } else if (c == ByteClass::other) {
        sync();
        return p;
      } else {
        // A sequence, through the byte machine's own rules with the state in
        // a local until it is complete; one cut by the buffer's end leaves
        // its state in the record for the next bytes.
        Reading r{ParserState::Escape, ip.param_count, 0};
        Step step = Step::taken;
        unsigned b = esc;  // the byte last read, as sequence_step takes it
        for (++p; step == Step::taken;) {
          if (p == end) {
            store_reading(r);
            sync();
            return p;
          }
          b = *p++;
          step = sequence_step(r, b);
        }
        ip.param_count = static_cast<std::uint16_t>(r.count);
        switch (step) {
          case Step::taken: break;  // not left by the loop
          case Step::final:         // SGR on the locals, every other final byte through the one dispatch
            if (b == 'm') {
              const bool was_reverse = reverse;
              apply_renditions(attr, reverse);
              if (pens_in_use()) update_true_pens(was_reverse, reverse);
            } else {
              sync();
              Cursor cursor{x, y, width, height};
              if (act_on_final_byte(static_cast<std::uint8_t>(b), cursor) == Acted::cursor_only) {
                x = cursor.x;
                y = cursor.y;
              } else {
                reload = true;
              }
            }
            break;
          case Step::plain:  // the byte after a lone ESC is plain text, taken as any other
            --p;
            break;
          case Step::block_end:  // the handler may do anything to the console
            sync();
            end_block();
            reload = true;
            break;
        }
      }
    }
    if (!reload) {
      sync();
      return p;
    }
  }
}

}  // namespace

void interpret_buffer(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  const std::uint8_t* next_break_check = p;
  while (p < end) {
    if (in().state == ParserState::PlainText) {
      p = interpret_plain(p, end, next_break_check);
      if (p == end) break;
    }
    interpret_byte(*p++);
  }
}

void handle_control_char(std::uint8_t b) {
  switch (b) {
    case console::ascii::bel:  // a 500 Hz beep of 50 ms, then 50 ms of quiet
      console::speaker_off();
      console::speaker_tone(500);
      console::delay_ms(50);
      console::speaker_off();
      console::delay_ms(50);
      break;
    case console::ascii::bs:  // rubs out the cell to the left
      if (console::where_x() >= 2) console::write_text("\b \b");
      break;
    case console::ascii::tab:
      // Stops every 8 columns from 9 to 73; from column 71 on nothing moves.
      // The window's right edge also ends the tab, where a narrow window
      // would leave the next stop beyond it.
      if (console::where_x() <= 70) {
        do {
          if (console::where_x() >= window_width()) break;
          console::goto_xy(console::where_x() + 1, console::where_y());
        } while (console::where_x() % 8 != 1);
      }
      break;
    default:  // CR, LF, space and the glyphs of the other control bytes
      console::write_char(b);
      break;
  }
}

void reply_as_keys(std::string_view text) {
  std::array<char, max_sequence_text> copy{};
  const std::size_t len = std::min(text.size(), copy.size());
  std::copy_n(text.begin(), len, copy.begin());
  queue_text_as_keys(std::string_view(copy.data(), len));
}

void discard_text(std::string_view) {}

void queue_text_as_keys(std::string_view text) {
  for (char c : text) {
    if (!console::queue_key(static_cast<std::uint8_t>(c), 0)) return;
  }
}

std::string number_text(unsigned v) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::string out;
  while (len > 0) out.push_back(digits[--len]);
  return out;
}

void fill_region(int x1, int y1, int x2, int y2, int n) {
  if (x2 < x1 || y2 < y1) return;
  // A rectangle off the screen would leave the window unchanged, and the
  // insertions would land on the wrong rows.
  if (x1 < 1 || y1 < 1 || x2 > console::screen_columns() || y2 > console::screen_height) return;
  const console::WindowRect saved_window = text_console.window_rect;
  const int saved_x = console::where_x();
  const int saved_y = console::where_y();
  console::set_window(x1, y1, x2, y2);
  // More insertions than rows leave the same blank rectangle.
  for (int i = std::min(n, y2 - y1 + 1); i > 0; --i) console::insert_line();
  console::set_window(saved_window.left, saved_window.top, saved_window.right, saved_window.bottom);
  console::goto_xy(saved_x, saved_y);
}

}  // namespace ansi
