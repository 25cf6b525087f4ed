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

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

void append_sequence_text(std::uint8_t b) {
  if (in().sequence_length >= max_sequence_text) return;
  in().sequence_text[in().sequence_length++] = static_cast<char>(b);
}

std::uint16_t& current_param() { return in().params[static_cast<std::size_t>(in().param_count - 1)]; }

// Once the tenth parameter is reached, further parameters overwrite it.
void next_param() {
  if (in().param_count < max_params) ++in().param_count;
}

// A byte outside any sequence: control bytes (space included) to the
// handler, everything else straight to the screen.
void plain_byte(std::uint8_t b) {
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

// Every change is made on the plain form of the attribute; while reverse
// video is on, the stored attribute is the exchanged one. The attribute and
// the flag stay in locals over the parameters.
void select_graphic_rendition() {
  std::uint8_t attr = text_console.text_attr;
  bool reverse_video = in().reverse_video;
  for (int i = 0; i < in().param_count; ++i) {
    if (reverse_video) attr = exchange_halves(attr);
    apply_rendition(in().params[static_cast<std::size_t>(i)], attr, reverse_video);
    if (reverse_video) attr = exchange_halves(attr);
  }
  text_console.text_attr = attr;
  in().reverse_video = reverse_video;
}

int screen_x(int x) { return text_console.window_rect.left + x - 1; }
int screen_y(int y) { return text_console.window_rect.top + y - 1; }

// Blanks a rectangle of whole rows or part of one, in screen coordinates; a
// rectangle with no rows is skipped by fill_region.
void blank_rect(int x1, int y1, int x2, int y2) { fill_region(x1, y1, x2, y2, y2 - y1 + 1); }

// As console::clear_window, with the attribute in a local (the console's
// loop reads it anew for each cell, as its cell writes may change it) and
// the whole screen as one block: nearly every piece of art starts with
// ESC [ 2 J.
void clear_window() {
  console::check_break();
  const console::WindowRect w = text_console.window_rect;
  const console::ScreenCell blank{console::ascii::space, text_console.text_attr};
  if (w == console::WindowRect{}) {
    text_console.screen_cells.fill(blank);
  } else {
    for (int y = w.top; y <= w.bottom; ++y)
      std::fill_n(&console::cell_at(w.left, y), w.right - w.left + 1, blank);
  }
  text_console.cursor_x = 1;
  text_console.cursor_y = 1;
}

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
      clear_window();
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
  if (x >= 1 && x <= c.width && y >= 1 && y <= c.height) {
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
      if (n <= 3) console::set_text_mode(n);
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

// ESC acts in every state: it drops whatever sequence, quoted string or
// text block was open. Every other byte takes effect before this returns.
void interpret_byte(std::uint8_t b) {
  if (b == esc) {
    in().state = ParserState::Escape;
    return;
  }
  switch (in().state) {
    case ParserState::PlainText: plain_byte(b); break;
    case ParserState::Escape:
      if (b == '[') {
        in().sequence_length = 0;
        in().param_count = 1;
        in().params.fill(0);
        in().state = ParserState::SequenceStart;
      } else {  // not a sequence: the ESC leaves no trace
        in().state = ParserState::PlainText;
        plain_byte(b);
      }
      break;
    case ParserState::SequenceStart:
      // "=" and "?" are skipped only right after "[", and "M" there opens a
      // text block; anything else starts the parameters.
      if (b == '=' || b == '?') {
        in().state = ParserState::ParameterStart;
        break;
      }
      if (b == 'M') {
        in().state = ParserState::BlockText;
        break;
      }
      [[fallthrough]];
    case ParserState::ParameterStart:
      if (is_digit(b)) {
        current_param() = static_cast<std::uint16_t>(b - '0');
        in().state = ParserState::Number;
      } else if (b == ';') {
        next_param();
        in().state = ParserState::ParameterStart;
      } else if (b == '"' || b == '\'') {
        in().quote_char = b;
        append_sequence_text(b);
        in().state = ParserState::QuotedText;
      } else {
        in().state = ParserState::PlainText;
        final_byte(b);
      }
      break;
    case ParserState::QuotedText:
      append_sequence_text(b);
      if (b == in().quote_char) in().state = ParserState::ParameterStart;
      break;
    case ParserState::Number:
      if (is_digit(b)) {
        // Digits beyond 65535 wrap, as the 16-bit parameter does.
        current_param() = static_cast<std::uint16_t>(current_param() * 10 + (b - '0'));
      } else if (b == ';') {
        next_param();
        in().state = ParserState::ParameterStart;
      } else {  // a control byte or a quote here ends the sequence as well
        in().state = ParserState::PlainText;
        final_byte(b);
      }
      break;
    case ParserState::BlockText:
      if (b == etx) {
        in().state = ParserState::PlainText;
        in().on_block_text(in().text());
      } else {
        append_sequence_text(b);
      }
      break;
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

// Each parameter of "m" is a mask pair on the rendition state, the plain
// attribute in the low byte and the reverse-video flag in bit 8: state =
// (state & keep) | set. Parameters from 48 on change nothing and share the
// last entry.
struct Rendition {
  std::uint16_t keep = 0x1FF;
  std::uint16_t set = 0;
};
inline constexpr std::size_t rendition_entries = 49;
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

// The masks give what apply_rendition gives, for every parameter up to the
// shared entry and one beyond it, either flag and the attributes with all
// bits, none, one bit set or one clear (each bit is kept, set or cleared).
constexpr bool renditions_match() {
  std::array<int, 18> attrs{0x00, 0xFF};
  for (int i = 0; i < 8; ++i) {
    attrs[static_cast<std::size_t>(2 + i)] = 1 << i;
    attrs[static_cast<std::size_t>(10 + i)] = 0xFF & ~(1 << i);
  }
  for (std::uint16_t p = 0; p <= rendition_entries; ++p) {
    const Rendition& r = renditions[std::min<std::size_t>(p, rendition_entries - 1)];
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

// A break is looked for at the first row segment of glyphs, then again at
// the first one that starts so many bytes later.
inline constexpr std::ptrdiff_t break_interval = 4096;

// The parameters of a whole sequence from its ESC, as the byte machine
// leaves them in the record.
void store_parameters(const std::uint8_t* sequence) {
  const std::uint8_t* q = sequence + 2;
  if (*q == '=' || *q == '?') ++q;
  std::array<std::uint16_t, max_params>& params = in().params;
  params.fill(0);
  std::uint16_t count = 1;
  bool in_number = false;
  for (;; ++q) {
    const std::uint8_t b = *q;
    std::uint16_t& param = params[static_cast<std::size_t>(count - 1)];
    if (is_digit(b)) {
      param = static_cast<std::uint16_t>((in_number ? param * 10 : 0) + (b - '0'));
      in_number = true;
    } else if (b == ';') {
      if (count < max_params) ++count;
      in_number = false;
    } else {
      break;
    }
  }
  in().param_count = count;
  in().sequence_length = 0;
}

// Bytes from p in the plain-text state, with the cursor and the attribute
// in locals: glyphs, CR and LF and the sequences that lie whole in the
// buffer (parsed at once; SGR applied here as each parameter ends, every
// other final byte through act_on_final_byte, the cursor moves on the
// locals). Returns the first byte left to
// interpret_byte (or end): a control byte the handler acts on, an ESC that
// opens no whole sequence the byte machine would go through without a
// quoted string, a text block or a second ESC, or any byte when the
// cursor is outside the window.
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
    console::ScreenCell* const origin = &console::cell_at(w.left, w.top);
    const std::array<ByteClass, 256>& classes = ip.on_control_char == handle_control_char
                                                    ? byte_classes.with_default_handler
                                                    : byte_classes.with_other_handler;
    std::uint8_t attr = con.text_attr;
    bool reverse = ip.reverse_video;
    // The last SGR parsed here, whose parameters the record does not hold yet.
    const std::uint8_t* unstored_sequence = nullptr;
    auto sync = [&] {
      if (unstored_sequence != nullptr) store_parameters(unstored_sequence);
      unstored_sequence = nullptr;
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
          console::ScreenCell* cell = origin + (y - 1) * console::screen_width + (x - 1);
          const std::uint8_t* const row_end = p + std::min<std::ptrdiff_t>(end - p, width - x + 1);
          const std::uint8_t* const from = p;
          while (p < row_end && classes[*p] == ByteClass::glyph) *cell++ = console::ScreenCell{*p++, attr};
          x += static_cast<int>(p - from);
          if (x <= width) break;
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
        // ESC [, an optional "=" or "?", parameters, a final byte. Each
        // parameter is applied as it ends, to a rendition state that counts
        // only if the final byte is "m"; the parameters reach the
        // interpreter's record only where something reads them.
        const std::uint8_t* const sequence = p;
        const std::uint8_t* q = p + 1;
        if (end - q < 2 || q[0] != '[') {
          sync();
          return p;
        }
        ++q;
        if (*q == '=' || *q == '?') {
          ++q;
        } else if (*q == 'M') {
          sync();
          return p;
        }
        unsigned count = 1;
        unsigned value = 0;  // digits beyond 65535 wrap: only the low 16 bits count
        unsigned rendition = rendition_state(reverse ? exchange_halves(attr) : attr, reverse);
        auto apply = [&](unsigned v) {
          const Rendition& r = renditions[std::min<std::size_t>(v & 0xFFFF, rendition_entries - 1)];
          rendition = (rendition & r.keep) | r.set;
        };
        std::uint8_t b = 0;
        for (;;) {
          if (q == end) {
            sync();
            return p;
          }
          b = *q;
          const bool digits = is_digit(b);
          if (digits) {
            value = b - '0';
            for (++q; q < end && is_digit(*q); ++q) value = value * 10 + (*q - '0');
            if (q == end) {
              sync();
              return p;
            }
            b = *q;
          }
          if (b == ';') {
            // Once the tenth parameter is reached, further ones overwrite it.
            if (count < max_params) {
              apply(value);
              ++count;
              value = 0;
            }
            ++q;
          } else if (b == esc || (!digits && (b == '"' || b == '\''))) {
            sync();
            return p;
          } else {
            break;
          }
        }
        p = q + 1;
        if (b == 'm') {
          apply(value);
          const auto plain = static_cast<std::uint8_t>(rendition);
          reverse = (rendition & reverse_bit) != 0;
          attr = reverse ? exchange_halves(plain) : plain;
          unstored_sequence = sequence;
          continue;
        }
        store_parameters(sequence);
        unstored_sequence = nullptr;
        sync();
        Cursor cursor{x, y, width, height};
        if (act_on_final_byte(b, cursor) == Acted::cursor_only) {
          x = cursor.x;
          y = cursor.y;
        } else {
          reload = true;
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
  if (x1 < 1 || y1 < 1 || x2 > console::screen_width || y2 > console::screen_height) return;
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
