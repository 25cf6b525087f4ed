// Random byte streams for the interpreter tests: sequences whole and
// broken, quotes, text blocks, control bytes, long glyph runs that wrap and
// scroll, and stray bytes; never an end-of-file mark.
#pragma once

#include <random>
#include <string>

namespace ansi_test {

inline std::string random_stream(std::mt19937& rng, std::size_t pieces) {
  // clang-format off
  static const std::string fragments[] = {
      "\33[", "\33[=", "\33[?", "\33[M", "\33", ";", "m", "H", "f", "J", "K", "A", "B", "C", "D", "L", "M",
      "s", "u", "h", "l", "n", "6n", "p", "\"", "'", "\3", "\r\n", "\r", "\n", "\t", "\b", "\7", " ", "   ",
      "\xDB\xDC\xDF", "\xB0\xB1\xB2", "text", "0", "1", "2", "7", "31", "44", "99", "65536",
      "\33[0m", "\33[1;33;44m", "\33[7m", "\33[5;35m", "\33[2J", "\33[K", "\33[1K", "\33[J", "\33[2M",
      "\33[3L", "\33[10C", "\33[25;80H", "\33[24;1H", "\33[1;79H", "\33[s", "\33[u", "\33[=3h", "\33[0h",
      "\33[1;2;3;4;5;6;7;8;9;10;11;37m", "\33[12\"34m", "\33[\"ab\"p",
      std::string(79, '\xDB'), std::string(80, '\xB1'), std::string(200, 'x'), std::string(81, ' '),
  };
  // clang-format on
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (rng() % 5 == 0) {
      const char b = static_cast<char>(byte(rng));
      if (b != '\x1A') s.push_back(b);
    } else {
      s += fragments[pick(rng)];
    }
  }
  return s;
}

}  // namespace ansi_test
