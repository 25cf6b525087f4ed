// The ANSI interpreter: bytes with ANSI escape sequences -> console output.
//
// Bytes arrive one at a time through interpret_byte and act on the console
// (window, cursor, text_attr) before it returns; interpret_buffer takes many
// at once to the same effect. All parsing state lives in one record that
// persists for the whole run, so a sequence may be split across calls, and
// across files, at any byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ansi {

inline constexpr int max_params = 10;
inline constexpr int max_sequence_text = 255;

enum class ParserState : std::uint8_t {
  PlainText,       // ordinary text
  Escape,          // after ESC
  SequenceStart,   // after ESC [
  ParameterStart,  // before a parameter (or the final byte)
  QuotedText,      // inside a quoted string of a sequence
  Number,          // inside the digits of a parameter
  BlockText,       // inside an ESC [ M text block, up to 0x03
};

// The 1993 interpreter, or the modern dialect: the same plus iCE colours by
// ESC [ ? 33 h / l, 24-bit colours by ESC [ 0/1 ; R ; G ; B t, and (set by
// whoever starts the piece) LF as CR LF, the wrap column and the colour of
// scrolled-in rows.
enum class Dialect : std::uint8_t { ansi_sys, modern };

using ControlCharHandler = void (*)(std::uint8_t b);
using TextHandler = void (*)(std::string_view text);

// The default handlers.
void handle_control_char(std::uint8_t b);
void reply_as_keys(std::string_view text);
void discard_text(std::string_view text);

struct AnsiInterpreter {
  ParserState state = ParserState::PlainText;
  // params[0] is parameter 1.
  std::array<std::uint16_t, max_params> params{};
  // The number of the parameter being filled, 1 to max_params.
  std::uint16_t param_count = 0;
  // Quoted strings and text blocks; bytes beyond the first 255 are dropped.
  std::array<char, max_sequence_text> sequence_text{};
  std::uint8_t sequence_length = 0;
  std::uint8_t quote_char = 0;
  // While set, text_attr holds the attribute with its two halves exchanged.
  bool reverse_video = false;
  // Zero until the first ESC [ s: goto_xy ignores (0, 0), so ESC [ u before
  // it leaves the cursor where it is.
  int saved_x = 0;
  int saved_y = 0;

  Dialect dialect = Dialect::ansi_sys;
  // An LF also returns to column 1 (a file whose lines end in LF alone).
  bool lf_as_crlf = false;
  // ESC [ ? 33 h / l switch the console's iCE colours (false while the
  // user's choice holds instead).
  bool ice_by_sequence = true;

  // The replaceable handlers; start_ansi_engine installs the defaults. They
  // hold them from the start as well, so that no slot is ever empty.
  ControlCharHandler on_control_char = handle_control_char;
  TextHandler on_reply = reply_as_keys;
  TextHandler on_quoted_text = discard_text;
  TextHandler on_block_text = discard_text;

  std::string_view text() const { return {sequence_text.data(), sequence_length}; }
};

// The one interpreter of the run.
extern AnsiInterpreter interpreter;

// Installs the default handlers; leaves the interpreter's fields alone.
void start_ansi_engine();
// Puts every field back to its start value and installs the default
// handlers, as at the start of a fresh run (tests, render mode).
void reset_interpreter();

void interpret_byte(std::uint8_t b);

// The bytes in order, with the same effect as handing each to
// interpret_byte: the same screen, cursor, attribute and interpreter state,
// the same handler calls. Runs of glyphs go to the screen a row segment at
// a time and sequences that lie complete in the buffer are parsed at once,
// so the picture does not grow byte by byte: for callers that show it only
// afterwards (render, skipping ahead). A break (Ctrl+C) is looked for
// before the first glyph and then again once 4096 more bytes have passed,
// rather than once a byte (the console operations that sequences call
// still look each time).
void interpret_buffer(std::span<const std::uint8_t> bytes);

// Puts each byte into the keyboard queue as a typed key (scan code 0),
// first to last, stopping at the first one the full queue refuses.
void queue_text_as_keys(std::string_view text);

// The decimal digits of v: no sign, no leading zeros, "0" for zero.
std::string number_text(unsigned v);

// Inserts n blank lines at the top of the rectangle (1-based inclusive
// screen coordinates); the window and the cursor stay as they were.
void fill_region(int x1, int y1, int x2, int y2, int n);

}  // namespace ansi
