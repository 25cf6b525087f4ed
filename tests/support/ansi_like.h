// Text that packs like a screen of ANSI art (coloured words, blocks, runs of
// blanks, line ends), the same bytes for a size on every run: input for
// the archive benchmarks and fixtures.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace test_support {

inline std::string ansi_like(std::size_t size) {
  static const char* const words[] = {"the",  "group", "presents", "\xdb\xdb\xdb", "\xb0\xb1\xb2",
                                      "ACiD", "iCE",   "art",      "pack",         "\xdc\xdf"};
  std::mt19937 rng(42);
  std::string s;
  while (s.size() < size) {
    switch (rng() % 6) {
      case 0:
        s += "\x1b[" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
        break;
      case 1: s.append(rng() % 12, ' '); break;
      case 2: s += "\r\n"; break;
      default: s += words[rng() % 10]; s += ' ';
    }
  }
  s.resize(size);
  return s;
}

}  // namespace test_support
