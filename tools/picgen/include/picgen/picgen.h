// picgen: small pictures written in each format the viewer shows (GIF,
// PNG, JPEG, BMP, PCX, LBM/IFF), for the tests, the benchmarks and the
// helper program's terminal tests. Indexed pictures are written exactly;
// JPEG from RGB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picgen {

using Rgb = std::array<std::uint8_t, 3>;

struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> pixels;  // row-major palette indices
};

using Bytes = std::vector<std::uint8_t>;

// The RGBA8 pixels an indexed picture shows (opaque).
Bytes to_rgba(const Indexed& picture);

// A test card: bands of the palette's colours, each cell of band x band
// pixels one colour, so that every colour appears and neighbours differ.
Indexed test_card(int width, int height, int band, std::vector<Rgb> palette);

// The formats and their kinds.
enum class Format {
  gif,
  gif_interlaced,
  png,
  jpeg,
  bmp8,
  bmp24,
  bmp_rle8,
  bmp4,
  pcx_vga,
  pcx_ega,
  ilbm,
  ilbm_plain,
  pbm,
};

struct FormatName {
  Format format;
  const char* name;       // for test names and picgen's file names
  const char* extension;  // as the packs name them
  bool exact;             // decodes to exactly the indexed picture
  int max_colours;        // palette size the format holds
};

inline constexpr std::array<FormatName, 13> formats{{
    {Format::gif, "gif", "GIF", true, 256},
    {Format::gif_interlaced, "gif_interlaced", "GIF", true, 256},
    {Format::png, "png", "PNG", true, 256},
    {Format::jpeg, "jpeg", "JPG", false, 256},
    {Format::bmp8, "bmp8", "BMP", true, 256},
    {Format::bmp24, "bmp24", "BMP", true, 256},
    {Format::bmp_rle8, "bmp_rle8", "BMP", true, 256},
    {Format::bmp4, "bmp4", "BMP", true, 16},
    {Format::pcx_vga, "pcx_vga", "PCX", true, 256},
    {Format::pcx_ega, "pcx_ega", "PCX", true, 16},
    {Format::ilbm, "ilbm", "LBM", true, 256},
    {Format::ilbm_plain, "ilbm_plain", "LBM", true, 256},
    {Format::pbm, "pbm", "LBM", true, 256},
}};

Bytes write(Format format, const Indexed& picture);

// A header of the format that claims width x height pixels, with a little
// data after it: what a file made to exhaust memory looks like.
Bytes write_claiming(Format format, int width, int height);

}  // namespace picgen
