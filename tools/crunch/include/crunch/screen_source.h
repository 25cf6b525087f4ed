// The readable source of a crunched screen image, and the cruncher.
//
// A source file draws the 80 x 25 screen twice: once as glyphs (UTF-8 of
// the CP437 characters) and once as colours, one palette key per cell:
//
//   # comment
//   palette
//   w 7F   white on light grey
//   glyphs
//   |<80 glyphs>|        25 rows
//   colours
//   |<80 keys>|          25 rows
//
// The key "." marks a cell the image does not write; such cells may only
// end a row (the crunched format cannot skip cells) and must be blanks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cruncher {

inline constexpr int width = 80;
inline constexpr int height = 25;

struct SourceCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0;
  bool written = false;
  friend bool operator==(const SourceCell&, const SourceCell&) = default;
};

struct SourceScreen {
  std::array<SourceCell, width * height> cells{};
  const SourceCell& at(int x, int y) const {  // 1-based
    return cells[static_cast<std::size_t>((y - 1) * width + (x - 1))];
  }
};

struct ParseResult {
  std::optional<SourceScreen> screen;
  std::string error;  // "line N: what is wrong" when screen is empty
};

ParseResult parse_screen_source(std::string_view text);

// The crunched bytes of a screen: every written cell, row by row, each row
// closed by a row advance. Decoding them over a blank screen gives back the
// written cells exactly.
std::vector<std::uint8_t> crunch_screen(const SourceScreen& screen);

// A C++ source defining `const CrunchedScreen <name>` in namespace joinform.
std::string crunched_cpp(std::string_view name, std::string_view source_name,
                         const std::vector<std::uint8_t>& bytes);

}  // namespace cruncher
