// The VGA 8 x 16 font of the pictures --render writes, read at run time
// from a PSF1 console font (Debian's console-data installs the one wanted),
// and checked to be in code page 437 order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace artview {

inline constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
// The environment variable that names another font file (tests, other systems).
inline constexpr const char* font_path_variable = "ARTVIEW_FONT";
inline constexpr int glyph_height = 16;
// More than any PSF1 font with its Unicode table needs.
inline constexpr std::size_t max_font_bytes = 256 * 1024;

// Row r of glyph g: bit 7 is the leftmost pixel.
struct VgaFont {
  std::array<std::array<std::uint8_t, glyph_height>, 256> glyphs{};
};

// Why a file is not the font; the text completes "FILE ...".
struct FontRefusal {
  std::string reason;
};

// The font from a PSF1 file's bytes (already uncompressed): 8 x 16 glyphs,
// 256 or 512 of them (the first 256 used), with a Unicode table that puts
// the code page 437 characters in their places.
std::variant<VgaFont, FontRefusal> parse_psf1(std::span<const std::uint8_t> bytes);

// ARTVIEW_FONT when set and not empty, else the default.
std::string font_path();

// Reads the font from a file, gzip-compressed or not, without following a
// link. Ends the program with a message that names the file and what to do
// when it is missing, unreadable or not the font.
VgaFont load_vga_font(const std::string& path);

}  // namespace artview
