// PCX, our own: none of giflib, libpng and libjpeg reads it. The 8-bit VGA
// kind (one plane, its 256-colour palette after the pixels), 24-bit (three
// planes), the EGA kinds (1 bit in 1 to 4 planes, or 4 bits in one) with
// the 16-colour palette of the header, run-length encoded or not.
#include <algorithm>
#include <array>
#include <vector>

#include "decoders.h"

namespace pictures::detail {

namespace {

constexpr std::size_t header_size = 128;
constexpr std::size_t vga_palette_size = 769;  // 0x0c, then 256 RGB triples

// The EGA's colours, for files that leave the header's palette empty.
constexpr std::array<std::uint8_t, 48> ega_palette{0,   0,  0,  0,   0,  170, 0,   170, 0,  0,   170, 170,
                                                   170, 0,  0,  170, 0,  170, 170, 85,  0,  170, 170, 170,
                                                   85,  85, 85, 85,  85, 255, 85,  255, 85, 85,  255, 255,
                                                   255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255};

}  // namespace

// Works out the kind from depth and planes, finds its palette, then unpacks and paints one scan
// line at a time. The palette comes first because the VGA one sits at the end of the file and
// decides where the pixel data stops.
Decoded decode_pcx(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < header_size) return refuse("Damaged PCX: its header is cut short");
  ByteReader in(bytes, 1);
  const std::uint8_t version = in.u8();
  const bool encoded = in.u8() == 1;
  const unsigned depth = in.u8();
  // The corners are inclusive, so xmin 0 and xmax 319 make 320 pixels. Reversed corners give a
  // size of zero or less, which start_picture refuses.
  const int xmin = in.le16(), ymin = in.le16(), xmax = in.le16(), ymax = in.le16();
  in.seek(65);
  const unsigned planes = in.u8();
  const std::size_t line_bytes = in.le16();
  const bool vga = depth == 8 && planes == 1;
  const bool rgb = depth == 8 && planes == 3;
  const bool ega = (depth == 1 && planes >= 1 && planes <= 4) || (depth == 4 && planes == 1);
  if (!vga && !rgb && !ega) {
    return refuse("Not a PCX that is shown: " + std::to_string(depth) + " bits in " + std::to_string(planes) +
                  " planes");
  }
  Decoded d = start_picture(static_cast<long long>(xmax) - xmin + 1, static_cast<long long>(ymax) - ymin + 1);
  if (!d.picture) return d;
  Picture& p = *d.picture;
  // Guarantees that the pixel loop stays inside a plane's line: 10 pixels at 1 bit need at least 2
  // bytes. Lines may be longer, and the padding is decoded but not painted.
  if (line_bytes * 8 < static_cast<std::size_t>(p.width) * depth) {
    return refuse("Damaged PCX: its lines are shorter than its width");
  }

  std::array<std::uint8_t, 768> palette{};
  std::size_t pixels_end = bytes.size();
  if (vga) {
    // The length test keeps the palette from overlapping the header. Once the marker is found,
    // pixels_end excludes the palette so that it cannot be unpacked as pixels.
    if (bytes.size() >= header_size + vga_palette_size && bytes[bytes.size() - vga_palette_size] == 0x0c) {
      pixels_end = bytes.size() - vga_palette_size;
      std::copy_n(bytes.end() - 768, 768, palette.begin());
    } else if (version >= 5) {
      // From version 5 on, a missing palette is an error; older versions fall back to grey, where
      // the index is the level.
      return refuse("Damaged PCX: its 256-colour palette is missing");
    } else {
      for (std::size_t i = 0; i < 256; ++i) {
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<std::uint8_t>(i);
      }
    }
  } else if (ega) {
    std::copy_n(bytes.begin() + 16, 48, palette.begin());
    const bool empty =
        std::all_of(palette.begin(), palette.begin() + 48, [](std::uint8_t b) { return b == 0; });
    // With one bit in one plane the header's palette is ignored: 0 is black and 1 is white.
    if (depth == 1 && planes == 1) {
      palette[0] = palette[1] = palette[2] = 0;
      palette[3] = palette[4] = palette[5] = 255;
    } else if (version == 3 || empty) {
      std::copy(ega_palette.begin(), ega_palette.end(), palette.begin());
    }
  }

  // One scan line of all planes at a time; runs may cross lines.
  ByteReader data(bytes.first(pixels_end), header_size);
  // The planes of a line lie one after another, so plane k starts at k * line_bytes.
  std::vector<std::uint8_t> line(line_bytes * planes);
  std::uint8_t run_value = 0;
  std::size_t run_left = 0;
  for (int y = 0; y < p.height; ++y) {
    for (std::uint8_t& b : line) {
      // A loop rather than a single test, because 0xc0 codes a run of zero bytes and the next code
      // must then be read. What is left of a run carries over to the next line.
      while (run_left == 0) {
        if (!data.has(1)) return refuse("Damaged PCX: its pixels are cut short");
        const std::uint8_t c = data.u8();
        // The low six bits are the count: 0xc5 followed by 0x11 gives five bytes of 0x11. In
        // encoded data a pixel byte of 0xc0 or more therefore has to be written as a run, even for
        // a single one.
        if (encoded && c >= 0xc0) {
          if (!data.has(1)) return refuse("Damaged PCX: its pixels are cut short");
          run_left = c & 0x3fu;
          run_value = data.u8();
        } else {
          run_left = 1;
          run_value = c;
        }
      }
      b = run_value;
      --run_left;
    }
    for (int x = 0; x < p.width; ++x) {
      const std::size_t ux = static_cast<std::size_t>(x);
      if (rgb) {
        put(p, x, y, line[ux], line[line_bytes + ux], line[2 * line_bytes + ux]);
        continue;
      }
      std::size_t index = 0;
      if (vga) {
        index = line[ux];
      } else if (depth == 4) {
        // Two pixels share a byte, the left one in the high half.
        index = (unsigned{line[ux / 2]} >> (ux % 2 == 0 ? 4 : 0)) & 15u;
      } else {
        for (unsigned plane = 0; plane < planes; ++plane) {
          // Each plane adds one bit, plane 0 the lowest. With bits 1, 0, 1 from planes 0, 1 and 2
          // the index is 5.
          const unsigned bit = (unsigned{line[plane * line_bytes + ux / 8]} >> (7 - ux % 8)) & 1u;
          index |= std::size_t{bit} << plane;
        }
      }
      // The index is at most 15 for the EGA kinds and 255 for VGA, so it stays within the 768
      // palette bytes.
      put(p, x, y, palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]);
    }
  }
  return d;
}

}  // namespace pictures::detail
