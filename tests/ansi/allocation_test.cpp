// The interpreter allocates nothing per byte: every kind of byte and
// sequence goes through interpret_byte and interpret_buffer while the global operator new of
// this test binary counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "support/counting_new.h"

namespace {

using test_support::allocations_during;

void feed(const std::string& bytes) {
  for (char c : bytes) ansi::interpret_byte(static_cast<std::uint8_t>(c));
}

TEST(InterpreterAllocation, TheCounterSeesAnAllocation) {
  std::vector<int>* v = nullptr;
  EXPECT_EQ(allocations_during([&] { v = new std::vector<int>(100); }), 2);
  delete v;
}

TEST(InterpreterAllocation, NoByteAllocates) {
  console::HeadlessBackend hb;
  hb.tones.reserve(100'000);  // the test backend's own record of the beeps
  console::start_console(hb);
  ansi::reset_interpreter();

  // Every path of the tables, then a long random mix of them.
  std::string bytes =
      "plain \xDB\xB1 text\r\n\t\b\x07\x01"
      "\33[1;33;44m\33[7m\33[31m\33[0m\33[m\33[5;25;27;22;24;4;2;47;37m"
      "\33[10A\33[5B\33[70000C\33[3D\33[99;99H\33[;H\33[12;40f"
      "\33[J\33[1J\33[K\33[1K\33[2K\33[2J\33[3L\33[2M\33[L\33[0M"
      "\33[s\33[u\33[6n\33[5n\33[=3h\33[?7l\33[1h\33[3l"
      "\33[0;\"DIR\";13p\33['x'p\33[Mblock text\3\33[M" +
      std::string(300, 'b') + "\3\33[\"" + std::string(300, 'q') +
      "\"p\33[1;2;3;4;5;6;7;8;9;10;31m\33[65567m\33[5X\33c\33[1;3\r\33[1;2\33[0m";
  std::mt19937 rng(437);
  static constexpr const char* pieces[] = {"\33[", "\33[=", "\33[M", "\33",   ";",       "m",    "H",  "J",
                                           "K",    "L",     "M",     "A",     "C",       "s",    "u",  "h",
                                           "6n",   "p",     "\"",    "'",     "\3",      "\r\n", "\t", "\b",
                                           "\7",   "31",    "44",    "65536", "\xDB\xDC"};
  for (int i = 0; i < 20'000; ++i) {
    if (rng() % 4 == 0) {
      bytes.push_back(static_cast<char>(rng() % 256));
    } else {
      bytes += pieces[rng() % std::size(pieces)];
    }
  }
  bytes += "\33[0m\33[25;80H\33[6n";

  const long made = allocations_during([&] { feed(bytes); });
  EXPECT_EQ(made, 0);
  // The stream did reach the screen and the keyboard queue.
  EXPECT_GT(console::text_console.key_count, 0);
  EXPECT_FALSE(hb.tones.empty());

  // The buffer entry, whole and in pieces that cut sequences and runs.
  console::text_console.key_count = 0;
  hb.tones.clear();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const long made_by_buffer = allocations_during([&] {
    ansi::interpret_buffer(std::span(data, bytes.size()));
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
      ansi::interpret_buffer(std::span(data + at, std::min<std::size_t>(7, bytes.size() - at)));
    }
  });
  EXPECT_EQ(made_by_buffer, 0);
  EXPECT_GT(console::text_console.key_count, 0);
  EXPECT_FALSE(hb.tones.empty());
  console::text_console.backend = nullptr;
}

}  // namespace
