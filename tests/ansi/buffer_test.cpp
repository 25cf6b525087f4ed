// interpret_buffer against interpret_byte: the same bytes through both
// entries give the same screen, cursor, attribute, interpreter state,
// handler calls, beeps and scrolled-off rows, in every window, whether the
// buffer comes whole, in random pieces or cut at any offset.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/program.h"
#include "streams.h"

using console::ScreenCell;
using console::text_console;
using console::WindowRect;

namespace {

// Everything either entry may change, and what it handed on.
struct Outcome {
  std::array<ScreenCell, console::screen_size> cells{};
  std::uint8_t text_attr = 0;
  WindowRect window{};
  int x = 0;
  int y = 0;
  int text_mode = 0;
  std::vector<console::Key> keys;
  ansi::ParserState state{};
  std::array<std::uint16_t, ansi::max_params> params{};
  std::uint16_t param_count = 0;
  std::string sequence_text;
  std::uint8_t quote_char = 0;
  bool reverse_video = false;
  int saved_x = 0;
  int saved_y = 0;
  std::vector<int> tones;
  std::int64_t clock_ns = 0;
  std::vector<std::string> calls;  // handler calls and scrolled-off rows, in order
  bool operator==(const Outcome&) const = default;
};

std::vector<std::string>* calls = nullptr;
void note_control(std::uint8_t b) {
  calls->push_back("control " + std::to_string(b));
  ansi::handle_control_char(b);
}
void note_reply(std::string_view t) { calls->push_back("reply " + std::string(t)); }
void note_quoted(std::string_view t) { calls->push_back("quoted " + std::string(t)); }
void note_block(std::string_view t) { calls->push_back("block " + std::string(t)); }
void note_row(const ScreenCell* row, void*) {
  std::string r = "row ";
  for (int x = 0; x < console::screen_width; ++x) {
    r.push_back(static_cast<char>(row[x].ch));
    r.push_back(static_cast<char>(row[x].attr));
  }
  calls->push_back(r);
}

enum class Entry { bytes, whole_buffer, random_pieces };

struct StartPoint {
  WindowRect window;
  int x = 1;  // cursor, window-relative
  int y = 1;
  bool noted_handlers = false;  // the recording handlers, or the defaults
};

std::string describe(const StartPoint& s) {
  return "window " + std::to_string(s.window.left) + "," + std::to_string(s.window.top) + "-" +
         std::to_string(s.window.right) + "," + std::to_string(s.window.bottom) + " cursor " +
         std::to_string(s.x) + "," + std::to_string(s.y) + (s.noted_handlers ? " noted" : " defaults");
}

// The bytes cut into pieces of random sizes, small ones often, so that
// sequences and runs are cut everywhere.
std::vector<std::string_view> pieces_of(std::string_view s, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const std::size_t n = std::min<std::size_t>(s.size(), rng() % 3 == 0 ? 1 + rng() % 4 : 1 + rng() % 300);
    out.push_back(s.substr(0, n));
    s.remove_prefix(n);
  }
  return out;
}

void buffer(std::string_view s) {
  ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

Outcome run(const std::vector<std::string_view>& parts, Entry entry, const StartPoint& setup,
            std::uint32_t seed) {
  console::HeadlessBackend hb;
  console::start_console(hb);
  ansi::reset_interpreter();
  Outcome o;
  calls = &o.calls;
  if (setup.noted_handlers) {
    ansi::interpreter.on_control_char = note_control;
    ansi::interpreter.on_reply = note_reply;
    ansi::interpreter.on_quoted_text = note_quoted;
    ansi::interpreter.on_block_text = note_block;
  }
  text_console.on_scrolled_off = note_row;
  // A recognisable screen, so that moved and blanked rows show.
  for (int i = 0; i < console::screen_size; ++i) {
    text_console.screen_cells[static_cast<std::size_t>(i)] =
        ScreenCell{static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(i / 80)};
  }
  console::set_window(setup.window.left, setup.window.top, setup.window.right, setup.window.bottom);
  console::goto_xy(setup.x, setup.y);
  for (std::string_view part : parts) {
    switch (entry) {
      case Entry::bytes:
        for (char c : part) ansi::interpret_byte(static_cast<std::uint8_t>(c));
        break;
      case Entry::whole_buffer: buffer(part); break;
      case Entry::random_pieces:
        for (std::string_view piece : pieces_of(part, seed)) buffer(piece);
        break;
    }
  }
  const console::TextConsole& c = text_console;
  o.cells = c.screen_cells;
  o.text_attr = c.text_attr;
  o.window = c.window_rect;
  o.x = c.cursor_x;
  o.y = c.cursor_y;
  o.text_mode = c.text_mode;
  for (int i = 0; i < c.key_count; ++i) {
    o.keys.push_back(c.key_queue[static_cast<std::size_t>((c.key_head + i) % console::key_queue_size)]);
  }
  const ansi::AnsiInterpreter& in = ansi::interpreter;
  o.state = in.state;
  o.params = in.params;
  o.param_count = in.param_count;
  o.sequence_text = std::string(in.text());
  o.quote_char = in.quote_char;
  o.reverse_video = in.reverse_video;
  o.saved_x = in.saved_x;
  o.saved_y = in.saved_y;
  o.tones = hb.tones;
  o.clock_ns = hb.clock_ns;
  calls = nullptr;
  text_console.on_scrolled_off = nullptr;
  text_console.backend = nullptr;
  return o;
}

// The first difference, for a readable failure.
std::string difference(const Outcome& a, const Outcome& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    if (!(a.cells[i] == b.cells[i])) {
      return "cell " + std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1);
    }
  }
  if (a.x != b.x || a.y != b.y) return "cursor";
  if (a.text_attr != b.text_attr) return "text_attr";
  if (a.window != b.window) return "window";
  if (a.state != b.state || a.params != b.params || a.param_count != b.param_count) return "parser";
  if (a.sequence_text != b.sequence_text || a.quote_char != b.quote_char) return "sequence text";
  if (a.reverse_video != b.reverse_video || a.saved_x != b.saved_x || a.saved_y != b.saved_y) return "fields";
  if (a.calls != b.calls) return "handler calls or scrolled-off rows";
  if (a.keys != b.keys) return "keys";
  if (a.tones != b.tones || a.clock_ns != b.clock_ns) return "beeps";
  return "text mode";
}

std::vector<StartPoint> setups() {
  const WindowRect windows[] = {
      {1, 1, 80, 25}, {1, 1, 80, 24},   {1, 6, 80, 25}, {10, 3, 50, 20},
      {1, 1, 1, 1},   {80, 25, 80, 25}, {5, 5, 40, 5},  {41, 1, 80, 25},
  };
  std::vector<StartPoint> out;
  for (const WindowRect& w : windows) {
    const int width = w.right - w.left + 1;
    const int height = w.bottom - w.top + 1;
    out.push_back({w, 1, 1, false});
    out.push_back({w, width, height, true});
    out.push_back({w, (width + 1) / 2, (height + 1) / 2, false});
  }
  return out;
}

std::vector<std::string> streams(std::size_t count, std::size_t pieces) {
  std::mt19937 rng(5150);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(ansi_test::random_stream(rng, pieces));
  return out;
}

TEST(InterpretBuffer, GivesWhatInterpretByteGivesInEveryWindow) {
  std::uint32_t seed = 1;
  for (const std::string& s : streams(60, 250)) {
    for (const StartPoint& setup : setups()) {
      const Outcome want = run({s}, Entry::bytes, setup, 0);
      for (Entry entry : {Entry::whole_buffer, Entry::random_pieces}) {
        const Outcome got = run({s}, entry, setup, ++seed);
        ASSERT_TRUE(got == want) << difference(got, want) << " with " << describe(setup)
                                 << (entry == Entry::whole_buffer ? " in one buffer" : " in pieces") << " of "
                                 << cp437::to_utf8(s);
      }
    }
  }
}

TEST(InterpretBuffer, CutAtAnyOffsetGivesTheSameAsByteByByte) {
  for (const std::string& s : streams(12, 40)) {
    for (const StartPoint& setup : {setups()[0], setups()[9]}) {
      const Outcome want = run({s}, Entry::bytes, setup, 0);
      for (std::size_t k = 0; k <= s.size(); ++k) {
        const std::string_view v(s);
        const Outcome got = run({v.substr(0, k), v.substr(k)}, Entry::whole_buffer, setup, 0);
        ASSERT_TRUE(got == want) << difference(got, want) << " cut at " << k << " with " << describe(setup)
                                 << " of " << cp437::to_utf8(s);
      }
    }
  }
}

// The cases the random streams may miss: each is compared as above and
// also shows the screen it should give.
TEST(InterpretBuffer, RunsWrapAndScrollAsWriteCharDoes) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a run past the bottom-right cell", "\33[25;75H" + std::string(300, '\xDB') + "end"},
      {"a run of exactly one row at the bottom", "\33[25;1H" + std::string(80, 'r')},
      {"a run in a narrow window", "\33[1;1H" + std::string(500, 'n')},
      {"spaces joining a run", std::string(2000, ' ') + "x \xB0 \xB1"},
      {"sequences between runs", "\33[1;31mab\33[44mcd\33[0m\33[3Cef\33[1;1Hgh"},
      {"a quote inside the digits ends the sequence", "\33[12\"x"},
      {"a parameter after the tenth", "\33[1;2;3;4;5;6;7;8;9;10;44;5m*"},
      {"the tenth parameter overwritten before it counts", "\33[1;3;4;5;6;8;9;22;27;31;44;;0;5m*"},
      {"reverse video on and off inside one sequence", "\33[7;31;44;27;1m*\33[7m*\33[0;7;5m*"},
  };
  for (const Case& c : cases) {
    for (const StartPoint& setup : setups()) {
      const Outcome want = run({c.bytes}, Entry::bytes, setup, 0);
      const Outcome got = run({c.bytes}, Entry::whole_buffer, setup, 0);
      ASSERT_TRUE(got == want) << difference(got, want) << ": " << c.what << " with " << describe(setup);
    }
  }
  // The first case on the whole screen: 6 cells end row 25, then three
  // whole rows and 54 cells: four scrolls, "end" in columns 55 to 57.
  const Outcome o = run({cases[0].bytes}, Entry::whole_buffer, setups()[0], 0);
  EXPECT_EQ(o.calls.size(), 4u);
  EXPECT_EQ(o.y, 25);
  EXPECT_EQ(o.x, (74 + 303) % 80 + 1);
  EXPECT_EQ(o.cells[24 * 80 + 0].ch, 0xDB);
  EXPECT_EQ(o.cells[24 * 80 + 53].ch, 0xDB);
  EXPECT_EQ(o.cells[24 * 80 + 54].ch, 'e');
  EXPECT_EQ(o.cells[24 * 80 + 56].ch, 'd');
  EXPECT_EQ(o.cells[24 * 80 + 57], (ScreenCell{' ', 0x07}));
  EXPECT_EQ(o.cells[0].ch, 'a' + (4 * 80) % 26);  // what was row 5
}

// Each ESC [ params final, after a few starting sequences (a saved place,
// colours, reverse video) and before "*ESC[u*", the same through the buffer
// entry as byte by byte in every window: whole, and from three start points
// cut at every offset inside the sequence.
void expect_entries_agree(const std::vector<std::string>& params, const std::string& finals) {
  const std::string before[] = {"", "\33[3;5H\33[s\33[7;9H\33[1;33;44m", "\33[7m\33[25;80H\33[s"};
  const std::string after = "*\33[u*";
  const std::vector<StartPoint> all = setups();
  const StartPoint cut_in[] = {all[2], all[10], all[13]};
  for (const std::string& b : before) {
    for (const std::string& p : params) {
      for (char f : finals) {
        const std::string sequence = "\33[" + p + f;
        const std::string bytes = b + sequence + after;
        for (const StartPoint& setup : all) {
          const Outcome want = run({bytes}, Entry::bytes, setup, 0);
          const Outcome got = run({bytes}, Entry::whole_buffer, setup, 0);
          ASSERT_TRUE(got == want) << difference(got, want) << " with " << describe(setup) << " of "
                                   << cp437::to_utf8(bytes);
        }
        for (const StartPoint& setup : cut_in) {
          const Outcome want = run({bytes}, Entry::bytes, setup, 0);
          const std::string_view v(bytes);
          for (std::size_t k = b.size() + 1; k <= b.size() + sequence.size(); ++k) {
            const Outcome got = run({v.substr(0, k), v.substr(k)}, Entry::whole_buffer, setup, 0);
            ASSERT_TRUE(got == want) << difference(got, want) << " cut at " << k << " with "
                                     << describe(setup) << " of " << cp437::to_utf8(bytes);
          }
        }
      }
    }
  }
}

// Each final byte of the dispatch, unknown and control bytes among them,
// with parameters of every kind, on a fresh interpreter and after a saved
// place and colours, then glyphs that show where the cursor went and in
// which attribute: both entries in every window, the buffer whole and,
// from three start points, cut at every offset inside the sequence.
TEST(InterpretBuffer, EveryFinalByteActsAsItDoesByteByByte) {
  const std::string finals = "mABCDHfsuJKLMhlnpRP@Z~\r\n\a\t\b\xDB";
  const char* const params[] = {
      "",
      "0",
      "1",
      "2",
      "3",
      "6",
      "7;12",
      "25;80",
      "99;99",
      "0;0",
      "65535",
      "65541",
      "=3",
      "?7",
      "3;",
      ";5",
      "1;2;3;4;5;6;7;8;9;10;11",
  };
  expect_entries_agree(std::vector<std::string>(std::begin(params), std::end(params)), finals);
}

// The parameter forms the byte machine has rules for, odd ones above all:
// values that wrap, more than ten parameters, "=" and "?" where they are
// not skipped, quoted strings, ESC and control bytes inside a sequence,
// text blocks. Each before a few final bytes, compared as above in every
// window, whole and, from three start points, cut at every offset inside
// the sequence.
TEST(InterpretBuffer, EveryParameterFormParsesAsItDoesByteByByte) {
  const std::string finals = "mHJpZ\r";
  const std::string params[] = {
      "655360",                        // wraps to 0
      "65536;65537",                   // 0 and 1
      "4294967306",                    // beyond 32 bits: 10
      "99999999999999999999",          // twenty digits
      "00000000000000000031",          // leading zeros
      "1;2;3;4;5;6;7;8;9;10;11;12",    // the tenth overwritten twice
      ";;;;;;;;;;;7",                  // empty parameters past the tenth
      "1;2;3;4;5;6;7;8;9;31;;",        // the tenth kept over empty ones
      "0;0;0;0;0;0;0;0;0;0;0;0;0;33",  // the tenth set last
      "=",
      "?",
      "==3",  // the second "=" is a final byte
      "?=7",
      "3=",    // "=" after a digit ends the sequence
      "1;?5",  // "?" after ";" ends it too
      "=;4",
      "\"ab\"",  // a quoted string
      "'x;y'3",
      "2\"q\"",  // a quote after a digit ends the sequence
      "\"",      // a quote left open: the final byte is quoted text
      "\"\"7",
      "'a\"b'",   // the other quote inside
      "1;\33[2",  // ESC inside: a new sequence
      "12\33",
      "\"a\33[5",  // ESC inside a quoted string
      "\33",
      "1\r",  // control bytes end the sequence and act
      "1;\n",
      "\t5",
      "\a",
      "\3",
      "\b",
      "M",      // a text block, ended by the ESC that follows
      "Mab\3",  // a text block ended by ETX
      "1M",
      "=M",
  };
  expect_entries_agree(std::vector<std::string>(std::begin(params), std::end(params)), finals);
}

// What the rules leave in the record, written out: a buffer that ends
// inside a sequence, or just after one, leaves this state, these
// parameters and this text through either entry.
TEST(InterpretBuffer, ASequenceCutAtTheEndLeavesTheRecordAsTheRulesSay) {
  using ansi::ParserState;
  struct Case {
    std::string bytes;
    ParserState state;
    std::uint16_t param_count;
    std::vector<std::uint16_t> params;  // the first ones; the rest are 0
    std::string text;
  };
  const Case cases[] = {
      {"\33", ParserState::Escape, 0, {}, ""},
      {"\33[", ParserState::SequenceStart, 1, {}, ""},
      {"\33[=", ParserState::ParameterStart, 1, {}, ""},
      {"\33[?", ParserState::ParameterStart, 1, {}, ""},
      {"\33[12", ParserState::Number, 1, {12}, ""},
      {"\33[12;", ParserState::ParameterStart, 2, {12}, ""},
      {"\33[12;34", ParserState::Number, 2, {12, 34}, ""},
      {"\33[65535", ParserState::Number, 1, {65535}, ""},
      {"\33[65536", ParserState::Number, 1, {0}, ""},
      {"\33[65541;7", ParserState::Number, 2, {5, 7}, ""},
      {"\33[4294967306", ParserState::Number, 1, {10}, ""},
      {"\33[1;2;3;4;5;6;7;8;9;10;11", ParserState::Number, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, ""},
      {"\33[1;2;3;4;5;6;7;8;9;10;;", ParserState::ParameterStart, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
      {"\33[;;;;;;;;;;;;4", ParserState::Number, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, ""},
      {"\33[3\"", ParserState::PlainText, 1, {3}, ""},  // the quote was the final byte
      {"\33[\"ab", ParserState::QuotedText, 1, {}, "\"ab"},
      {"\33[\"ab\"", ParserState::ParameterStart, 1, {}, "\"ab\""},
      {"\33['a\"b", ParserState::QuotedText, 1, {}, "'a\"b"},
      {"\33[\"ab\"5", ParserState::Number, 1, {5}, "\"ab\""},
      {"\33[\"ab\33[", ParserState::SequenceStart, 1, {}, ""},  // ESC drops the quoted string
      {"\33[12\33", ParserState::Escape, 1, {12}, ""},
      {"\33[12\33x", ParserState::PlainText, 1, {12}, ""},
      {"\33[Mtext", ParserState::BlockText, 1, {}, "text"},
      {"\33[Mtext\3", ParserState::PlainText, 1, {}, "text"},
      {"\33[=M", ParserState::PlainText, 1, {}, ""},  // DL, not a text block
      {"\33[12m", ParserState::PlainText, 1, {12}, ""},
      {"\33[1;31;44m", ParserState::PlainText, 3, {1, 31, 44}, ""},
      {"\33[1;31;44m\33[5", ParserState::Number, 1, {5}, ""},  // a new sequence clears the parameters
  };
  for (const Case& c : cases) {
    std::array<std::uint16_t, ansi::max_params> params{};
    std::copy(c.params.begin(), c.params.end(), params.begin());
    for (Entry entry : {Entry::bytes, Entry::whole_buffer, Entry::random_pieces}) {
      const Outcome o = run({c.bytes}, entry, setups()[0], 7);
      const std::string what =
          cp437::to_utf8(c.bytes) + (entry == Entry::bytes ? " byte by byte" : " in a buffer");
      EXPECT_EQ(o.state, c.state) << what;
      EXPECT_EQ(o.param_count, c.param_count) << what;
      EXPECT_EQ(o.params, params) << what;
      EXPECT_EQ(o.sequence_text, c.text) << what;
    }
  }
}

// A break stops the buffer entry at its first glyph and, once it arrives
// in the middle, within the next 4096 bytes: runs that never scroll (so no
// console operation looks) and "z" at the end never shows.
void request_break_at_bell(std::uint8_t b) {
  if (b == console::ascii::bel) {
    console::request_break(console::exit_break);
  } else {
    ansi::handle_control_char(b);
  }
}

TEST(InterpretBuffer, StopsForABreak) {
  console::HeadlessBackend hb;
  console::start_console(hb);
  ansi::reset_interpreter();
  console::request_break(console::exit_break);
  EXPECT_THROW(buffer("\33[31m\33[2;3Hab"), console::ProgramExit);
  EXPECT_EQ(text_console.screen_cells[83], (ScreenCell{' ', 0x07}));

  ansi::reset_interpreter();
  ansi::interpreter.on_control_char = request_break_at_bell;
  std::string runs = "x\a";
  for (int i = 0; i < 80; ++i) runs += std::string(70, 'y') + "\33[H";
  EXPECT_THROW(buffer(runs + "z"), console::ProgramExit);
  EXPECT_EQ(text_console.screen_cells[0].ch, 'y');
  for (const ScreenCell& c : text_console.screen_cells) ASSERT_NE(c.ch, 'z');
  EXPECT_FALSE(console::break_requested());
  text_console.backend = nullptr;
}

}  // namespace
