#include "console/keys.h"

#include <gtest/gtest.h>

using namespace console;

namespace {

std::vector<Key> decode_all(std::string bytes, bool timed_out = true) {
  return decode_keys(bytes, timed_out);
}

Key ext(std::uint8_t scan) { return Key{0, scan}; }
Key ch(std::uint8_t c) { return Key{c, 0}; }

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// Every path through the decoder: each state and what ends it.
const KeyCase key_cases[] = {
    {"Enter", "\r", {ch(13)}},
    {"Enter as LF", "\n", {ch(13)}},
    {"Backspace DEL", "\x7f", {ch(8)}},
    {"Backspace BS", "\x08", {ch(8)}},
    {"Tab", "\t", {ch(9)}},
    {"Shift+Tab", "\x1b[Z", {ext(15)}},
    {"lone Esc", "\x1b", {ch(27)}},
    {"Esc Esc", "\x1b\x1b", {ch(27), ch(27)}},
    {"printable", "aZ~", {ch('a'), ch('Z'), ch('~')}},
    {"Up Down Right Left", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
    {"SS3 arrows", "\x1bOA\x1bOB", {ext(72), ext(80)}},
    {"modified arrow", "\x1b[1;5A", {ext(72)}},
    {"Home End xterm", "\x1b[H\x1b[F", {ext(71), ext(79)}},
    {"Home End vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {ext(71), ext(79), ext(71), ext(79)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {ext(73), ext(81)}},
    {"Ins Del", "\x1b[2~\x1b[3~", {ext(82), ext(83)}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68)}},
    {"F11 F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
    {"Linux console F1", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
    {"Alt+letters",
     "\x1bq\x1bP\x1b"
     "a\x1bL\x1bz\x1bM",
     {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
    {"Alt+digits",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0",
     {ext(120), ext(128), ext(129)}},
    {"UTF-8 with CP437 byte", "\xc3\xa9\xe2\x96\x91", {ch(0x82), ch(0xB0)}},
    {"UTF-8 without CP437 byte", "\xe2\x82\xac", {}},
    {"typed look-alikes", "\xce\xb2\xc3\x98", {ch(0xE1), ch(0xED)}},  // beta as sharp s, O-stroke as phi
    {"unknown CSI dropped", "\x1b[?1000hx", {ch('x')}},
    {"stray continuation byte", "\x80y", {ch('y')}},
    {"Ctrl+C", "\x03", {Key{3, 46}}},
    {"Esc before a UTF-8 character", "\x1b\xc3\xa9", {ch(27), ch(0x82)}},
    {"CSI with a huge number", "\x1b[99999999999999999999~x", {ch('x')}},
    {"huge number, then a key", "\x1b[3000000000000000000005~\x1b[5~", {ext(73)}},
    {"Esc, then punctuation", "\x1b;\x1b-", {ch(27), ch(';'), ch(27), ch('-')}},
    {"Esc, then Enter", "\x1b\r", {ch(27), ch(13)}},
    {"Alt+O on its own, timed out", "\x1bO", {ext(24)}},
    {"unknown SS3 final dropped", "\x1bOxy", {ch('y')}},
    {"keypad Enter", "\x1bOM", {ch(13)}},
    {"Linux console, not an F key", "\x1b[[Zq", {ch('q')}},
    {"CSI cut off at the end", "\x1b[1;", {}},
    {"CSI with intermediates", "\x1b[2 q\x1b[ A", {ext(72)}},
    {"CSI: a digit after an intermediate is final", "\x1b[1 2z", {ch('z')}},
    {"CSI: a bracket after a parameter is final", "\x1b[1[A", {ch('A')}},
    {"CSI: private first parameter", "\x1b[?5~\x1b[>3;4~", {ext(73), ext(83)}},
    {"CSI: the first parameter only", "\x1b[5;3~\x1b[;6~", {ext(73)}},
    {"CSI ended by ESC", "\x1b[1\x1bq", {ch('q')}},
    {"UTF-8 lead without its continuation",
     "\xc3"
     "Ab",
     {ch('A'), ch('b')}},
    {"UTF-8 broken in the middle",
     "\xe2\x96"
     "Ab\xe2\x96\xc3\xa9",
     {ch('A'), ch('b'), ch(0x82)}},
    {"UTF-8 cut off at the end", "x\xe2\x96", {ch('x')}},
    {"a broken UTF-8 lead cut off",
     "\xe2"
     "A",
     {}},
    {"four-byte UTF-8", "\xf0\x9f\x98\x80z", {ch('z')}},
    {"bytes that are never UTF-8", "\xf8\xffz", {ch('z')}},
    {"U+FFFD itself", "\xef\xbf\xbdz", {ch('z')}},
    {"Ctrl letters as they are", "\x01\x1a", {ch(1), ch(26)}},
};

TEST(KeyDecoding, TerminalBytesToPcCodes) {
  for (const auto& c : key_cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoding, IncompleteSequencesWaitForMoreBytes) {
  for (std::string part : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xe2\x96"}) {
    std::string buffer = part;
    EXPECT_TRUE(decode_keys(buffer, false).empty()) << part;
    EXPECT_EQ(buffer, part) << "bytes kept for the next read";
  }
  std::string buffer = "a\x1b[";
  EXPECT_EQ(decode_keys(buffer, false), std::vector<Key>{ch('a')});
  buffer += "A";
  EXPECT_EQ(decode_keys(buffer, false), std::vector<Key>{ext(72)});
  EXPECT_TRUE(buffer.empty());
}

TEST(KeyDecoding, SplitAtEveryOffsetGivesTheSameKeys) {
  const std::string stream = "ab\x1b[A\xc3\xa9\x1b[15~\x1bq\r\x7f";
  const auto whole = decode_all(stream);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    std::string buffer = stream.substr(0, cut);
    auto keys = decode_keys(buffer, false);
    buffer += stream.substr(cut);
    auto rest = decode_keys(buffer, true);
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, whole) << "cut at " << cut;
  }
}

// The bytes of a key may come in any number of reads: every case of the
// table, cut in three pieces at every pair of offsets, gives the keys of the
// whole.
TEST(KeyDecoding, EveryCaseCutAnywhereGivesTheSameKeys) {
  for (const auto& c : key_cases) {
    const std::string& s = c.bytes;
    for (std::size_t a = 0; a <= s.size(); ++a) {
      for (std::size_t b = a; b <= s.size(); ++b) {
        std::string buffer = s.substr(0, a);
        auto keys = decode_keys(buffer, false);
        buffer += s.substr(a, b - a);
        for (const Key& k : decode_keys(buffer, false)) keys.push_back(k);
        buffer += s.substr(b);
        for (const Key& k : decode_keys(buffer, true)) keys.push_back(k);
        ASSERT_EQ(keys, c.keys) << c.name << ", cut at " << a << " and " << b;
        EXPECT_TRUE(buffer.empty()) << c.name;
      }
    }
  }
}

}  // namespace
