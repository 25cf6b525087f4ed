// BMP, our own: none of giflib, libpng and libjpeg reads it. The OS/2 and
// Windows headers (12 to 124 bytes), 1, 4 and 8 bits with a palette, 16,
// 24 and 32 bits (with bit-field masks), RLE8 and RLE4.
#include <array>
#include <bit>
#include <vector>

#include "decoders.h"

namespace pictures::detail {

namespace {

constexpr std::uint32_t bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3;

struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

// For the mask 0x03e0 this gives shift 5 and bits 5. A zero mask must keep shift 0, because
// countr_zero would return 32, too far to shift a 32-bit value.
Channel channel(std::uint32_t mask) {
  Channel c{mask, 0, 0};
  if (mask != 0) {
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
  }
  return c;
}

// Stretches a channel of any width to 0..255, rounding to the nearest: 16 in a 5-bit channel gives
// (16 * 255 + 15) / 31 = 132. The sum is done in 64 bits because a mask may be up to 32 bits wide.
// A channel without bits gives 0, which also avoids dividing by zero.
std::uint8_t scaled(std::uint32_t value, const Channel& c) {
  if (c.bits == 0) return 0;
  const std::uint32_t v = (value & c.mask) >> c.shift;
  const std::uint64_t top = (std::uint64_t{1} << c.bits) - 1;
  return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + top / 2) / top);
}

struct Rgb {
  std::uint8_t r, g, b;
};

// Runs of RLE8 or RLE4 into an index per pixel (bottom-up rows); pixels a
// jump passes over keep index 0.
bool unpack_rle(ByteReader& in, bool four_bit, int width, int height, std::vector<std::uint8_t>& out) {
  int x = 0, y = 0;
  // Writes one pixel and moves right. x advances even outside the picture, so the surplus of a
  // long run is dropped at the right edge and does not wrap into the next row.
  auto set = [&](std::uint8_t index) {
    if (x < width && y < height) {
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          index;
    }
    ++x;
  };
  // Data may stop without an end marker once the last row is closed; running out of bytes before
  // that is a failure.
  while (y < height) {
    if (!in.has(2)) return false;
    const std::uint8_t count = in.u8();
    const std::uint8_t value = in.u8();
    if (count > 0) {
      // An RLE4 run alternates the two halves of its byte, high half first: count 5 with value
      // 0x3a gives 3, 10, 3, 10, 3.
      for (int i = 0; i < count; ++i) {
        set(four_bit ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      // End of picture: pixels not yet reached keep index 0, and this counts as success.
      return true;
    } else if (value == 2) {
      if (!in.has(2)) return false;
      // A jump is relative to the current position and moves right and onwards in file row order,
      // which is up the picture.
      x += in.u8();
      y += in.u8();
    } else {
      // Here value is 3 or more and counts literal pixels, not bytes. Five RLE4 pixels take (5 +
      // 1) / 2 = 3 bytes, and the pad byte skipped below brings that to an even 4.
      const int bytes = four_bit ? (value + 1) / 2 : value;
      if (!in.has(static_cast<std::size_t>(bytes))) return false;
      std::span<const std::uint8_t> literal = in.take(static_cast<std::size_t>(bytes));
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = literal[static_cast<std::size_t>(four_bit ? i / 2 : i)];
        set(four_bit ? static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 15) : b);
      }
      if (bytes % 2 == 1) in.skip(1);
    }
  }
  return true;
}

}  // namespace

// Reads the header, then the masks or palette that follow it, and only then seeks to the pixels.
// Checks on planes, depth and compression come before start_picture, so the pixel loops meet just
// the combinations they handle.
Decoded decode_bmp(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes, 10);
  if (!in.has(8)) return refuse("Damaged BMP: its header is cut short");
  const std::uint32_t data_at = in.le32();
  const std::uint32_t header_size = in.le32();
  constexpr std::array<std::uint32_t, 6> sizes{12, 40, 52, 56, 108, 124};
  bool known = false;
  for (std::uint32_t s : sizes) known = known || s == header_size;
  if (!known) return refuse("Damaged BMP: unknown header size " + std::to_string(header_size));
  // The 4 bytes of the size field are already read. This one check covers the header reads below,
  // up to the fourth mask.
  if (!in.has(header_size - 4)) return refuse("Damaged BMP: its header is cut short");
  long long width = 0, height = 0;
  unsigned depth = 0, planes = 0;
  std::uint32_t compression = bi_rgb, colours_used = 0;
  std::array<std::uint32_t, 4> masks{};
  if (header_size == 12) {
    width = in.le16();
    // The 12-byte header has 16-bit sides; the height is read as signed, so a negative one means
    // top-down rows here too.
    height = static_cast<std::int16_t>(in.le16());
    planes = in.le16();
    depth = in.le16();
  } else {
    width = static_cast<std::int32_t>(in.le32());
    height = static_cast<std::int32_t>(in.le32());
    planes = in.le16();
    depth = in.le16();
    compression = in.le32();
    // Skips the stored image size and the two resolutions, which decoding does not need.
    in.skip(12);
    colours_used = in.le32();
    in.skip(4);
    if (header_size >= 52) {
      for (std::size_t i = 0; i < (header_size >= 56 ? 4u : 3u); ++i) masks[i] = in.le32();
    }
  }
  // The file header is 14 bytes, so this is the first byte after both headers, whatever part of a
  // longer header was left unread.
  in.seek(14 + header_size);
  // A 40-byte header has no room for masks, so they come straight after it; longer headers have
  // already supplied theirs.
  if (compression == bi_bitfields && header_size == 40) {
    if (!in.has(12)) return refuse("Damaged BMP: its colour masks are cut short");
    for (std::size_t i = 0; i < 3; ++i) masks[i] = in.le32();
  }
  const bool top_down = height < 0;
  // The height is held as long long, so even the lowest 32-bit value can be negated without
  // overflow.
  if (top_down) height = -height;
  if (planes != 1) return refuse("Damaged BMP: " + std::to_string(planes) + " planes");
  const bool depth_known =
      depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  if (!depth_known) return refuse("Damaged BMP: " + std::to_string(depth) + " bits a pixel");
  const bool compression_fits = compression == bi_rgb || (compression == bi_rle8 && depth == 8) ||
                                (compression == bi_rle4 && depth == 4) ||
                                (compression == bi_bitfields && (depth == 16 || depth == 32));
  if (!compression_fits) {
    return refuse("Not a BMP that is shown: compression " + std::to_string(compression) + " at " +
                  std::to_string(depth) + " bits");
  }
  Decoded d = start_picture(width, height);
  if (!d.picture) return d;
  Picture& p = *d.picture;

  std::vector<Rgb> palette;
  if (depth <= 8) {
    const std::size_t most = std::size_t{1} << depth;
    // Zero means a full palette, and a count beyond what the depth can index is cut to it: at 4
    // bits, 0 and 300 both give 16.
    const std::size_t count = colours_used == 0 || colours_used > most ? most : colours_used;
    const std::size_t entry = header_size == 12 ? 3 : 4;
    // Stops where the pixels begin, so a palette shorter than its count does not swallow pixel
    // bytes as colours. Entries are stored blue, green, red.
    for (std::size_t i = 0; i < count && in.has(entry) && in.position() + entry <= data_at; ++i) {
      const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
      if (entry == 4) in.skip(1);
      palette.push_back({r, g, b});
    }
    if (palette.empty()) return refuse("Damaged BMP: it has no palette");
  }
  // A pixel may name a colour beyond a short palette; it is shown black rather than read out of
  // bounds.
  auto colour = [&](std::size_t index) { return index < palette.size() ? palette[index] : Rgb{0, 0, 0}; };
  const auto row_of = [&](int y) { return top_down ? y : p.height - 1 - y; };

  if (data_at > bytes.size()) return refuse("Damaged BMP: its pixels are missing");
  in.seek(data_at);
  if (compression == bi_rle8 || compression == bi_rle4) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    if (!unpack_rle(in, compression == bi_rle4, p.width, p.height, indices)) {
      return refuse("Damaged BMP: its run-length pixels are cut short");
    }
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const Rgb c = colour(indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                     static_cast<std::size_t>(x)]);
        // RLE rows run bottom-up.
        put(p, x, p.height - 1 - y, c.r, c.g, c.b);
      }
    }
    return d;
  }

  // Rows are padded to 4 bytes: 10 pixels at 4 bits are 40 bits, so (40 + 31) / 32 * 4 = 8 bytes.
  // The width is at least 1 here, so the stride is never zero in the division below.
  const std::size_t stride = (static_cast<std::size_t>(p.width) * depth + 31) / 32 * 4;
  if (in.left() / stride < static_cast<std::size_t>(p.height))
    return refuse("Damaged BMP: its pixels are cut short");
  // Without bit fields the usual layouts apply, 5-5-5 for 16 bits, replacing any masks read from a
  // longer header. The alpha mask becomes 0, so the spare bits do not make pixels transparent.
  if (compression != bi_bitfields) {
    if (depth == 16) masks = {0x7c00, 0x03e0, 0x001f, 0};
    if (depth == 32) masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
  }
  const std::array<Channel, 4> channels{channel(masks[0]), channel(masks[1]), channel(masks[2]),
                                        channel(masks[3])};
  for (int y = 0; y < p.height; ++y) {
    std::span<const std::uint8_t> row = in.take(stride);
    const int to = row_of(y);
    for (int x = 0; x < p.width; ++x) {
      const std::size_t ux = static_cast<std::size_t>(x);
      if (depth <= 8) {
        const std::size_t bit = ux * depth;
        // The leftmost pixel is in the top bits. At 4 bits, x = 3 starts at bit 12, which is byte
        // 1 with shift 8 - 4 - 4 = 0, the low half.
        const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
        const Rgb c = colour((unsigned{row[bit / 8]} >> shift) & ((1u << depth) - 1));
        put(p, x, to, c.r, c.g, c.b);
      } else if (depth == 24) {
        put(p, x, to, row[ux * 3 + 2], row[ux * 3 + 1], row[ux * 3]);
      } else {
        const std::size_t n = depth / 8;
        std::uint32_t v = 0;
        // Builds the pixel low byte first, so the masks apply alike on any machine.
        for (std::size_t k = 0; k < n; ++k) v |= std::uint32_t{row[ux * n + k]} << (8 * k);
        const std::uint8_t a = channels[3].bits > 0 ? scaled(v, channels[3]) : 255;
        put(p, x, to, scaled(v, channels[0]), scaled(v, channels[1]), scaled(v, channels[2]), a);
      }
    }
  }
  return d;
}

}  // namespace pictures::detail
