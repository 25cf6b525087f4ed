// The interpreter benchmarks' inputs: generated art-like bytes and files
// read as the viewer reads them, shared by ansi_bench and buffer_pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/ansi_like.h"

namespace ansi_bench {

// Bytes that look like a drawn piece: rows of 80 columns built from runs of
// block and shade glyphs, CP437 letters and line art, with colour changes,
// cursor-forward gaps and the odd position or save/restore, CR LF at the end
// of each row. Long pieces scroll, as tall art does on the viewer, unless
// page_rows is given: then every page_rows rows start again at the top left,
// as in an animation, and the screen never scrolls. A tall piece has no
// positions, only forward gaps: once past the first screen every row ends
// in a scroll.
inline std::string art_like(std::size_t size, std::uint32_t seed, int page_rows = 0, bool tall = false) {
  static constexpr std::uint8_t glyphs[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0xFE, 0xC4,
                                            0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9, 0xF9, 0xFA, 0x20};
  static constexpr const char* colours[] = {
      "\33[0m",       "\33[1m",    "\33[0;1;30m", "\33[31m", "\33[1;33m",    "\33[34;47m",
      "\33[0;36;44m", "\33[5;35m", "\33[37;40m",  "\33[32m", "\33[1;37;41m", "\33[0;34m",
  };
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size + 128);
  int column = 1;
  int row = 1;
  while (s.size() < size) {
    const auto r = static_cast<std::uint32_t>(rng() % 100);
    if (r < 12) {
      s += colours[rng() % std::size(colours)];
    } else if (r < 16 && column < 70) {
      const int gap = 1 + static_cast<int>(rng() % 8);
      s += "\33[" + std::to_string(gap) + "C";
      column += gap;
    } else if (r < 17) {
      s += "\33[s\33[u";
    } else if (r < 18 && !tall) {
      s += "\33[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) + "H";
    } else {
      const int run = 1 + static_cast<int>(rng() % 6);
      const std::uint8_t g =
          r < 80 ? glyphs[rng() % std::size(glyphs)] : static_cast<std::uint8_t>(0x80 + rng() % 0x80);
      for (int i = 0; i < run && column <= 79; ++i, ++column) s.push_back(static_cast<char>(g));
    }
    if (column > 79) {
      column = 1;
      if (page_rows > 0 && ++row > page_rows) {
        s += "\33[H";
        row = 1;
      } else {
        s += "\r\n";
      }
    }
  }
  return s;
}

inline std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "ansi_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string s;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, got);
  std::fclose(f);
  if (const auto mark = s.find('\x1A'); mark != std::string::npos) s.resize(mark);
  return s;
}

// The generated inputs, by name.
inline std::vector<std::pair<std::string, std::string>> generated_inputs() {
  std::vector<std::pair<std::string, std::string>> inputs;
  inputs.emplace_back("generated-1MB", art_like(1'000'000, 437));
  inputs.emplace_back("generated-1MB-no-scroll", art_like(1'000'000, 437, 24));
  inputs.emplace_back("generated-1MB-tall", art_like(1'000'000, 437, 0, true));
  inputs.emplace_back("ansi_like-1MiB", test_support::ansi_like(1 << 20));
  return inputs;
}

}  // namespace ansi_bench
