// LBM/IFF, our own: none of giflib, libpng and libjpeg reads it. A FORM of
// ILBM (bitplanes: 1 to 8 with the CMAP's colours, extra half-brite, HAM6
// and HAM8, 24 and 32 bits) or PBM (Deluxe Paint's chunky 8 bits), from
// its BMHD, CMAP, CAMG and BODY chunks, uncompressed or ByteRun1.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "decoders.h"

namespace pictures::detail {

namespace {

constexpr std::uint32_t camg_extra_half_brite = 0x80;
constexpr std::uint32_t camg_ham = 0x800;

struct Header {
  int width = 0;
  int height = 0;
  unsigned planes = 0;
  unsigned masking = 0;
  unsigned compression = 0;
};

// The length is tested first because an id taken at the end of the data may be short; name must
// have at least four characters.
bool is(std::span<const std::uint8_t> id, std::string_view name) {
  return id.size() == 4 && id[0] == name[0] && id[1] == name[1] && id[2] == name[2] && id[3] == name[3];
}

// One row of ByteRun1 (or plain bytes) into row; false when the body ends
// first. A run longer than the row is cut at its end.
bool unpack_row(ByteReader& body, bool byte_run, std::vector<std::uint8_t>& row) {
  std::size_t at = 0;
  while (at < row.size()) {
    if (!body.has(1)) return false;
    if (!byte_run) {
      row[at++] = body.u8();
      continue;
    }
    // The control byte is signed: 0 to 127 means n + 1 literal bytes, -1 to -127 means 1 - n
    // copies of the next byte. So 0xfe is -2 and gives 3 copies, while -128 does nothing.
    const auto n = static_cast<std::int8_t>(body.u8());
    if (n >= 0) {
      for (int i = 0; i <= n; ++i) {
        if (!body.has(1)) return false;
        const std::uint8_t b = body.u8();
        // Literals beyond the row are still consumed, so the next row starts at the right control
        // byte.
        if (at < row.size()) row[at++] = b;
      }
    } else if (n != -128) {
      if (!body.has(1)) return false;
      const std::uint8_t b = body.u8();
      for (int i = 0; i < 1 - n && at < row.size(); ++i) row[at++] = b;
    }
  }
  return true;
}

}  // namespace

Decoded decode_iff(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes, 4);
  const std::uint32_t form_size = in.be32();
  const bool chunky = is(in.take(4), "PBM ");
  // The FORM's size leaves out its first 8 bytes. The sum is done in size_t so that a size near
  // the 32-bit limit does not wrap where size_t is wider.
  const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t{form_size} + 8);
  std::optional<Header> header;
  std::span<const std::uint8_t> cmap, body;
  std::uint32_t camg = 0;
  bool has_body = false;
  while (in.position() + 8 <= end) {
    std::span<const std::uint8_t> id = in.take(4);
    const std::uint32_t size = in.be32();
    // The loop condition keeps the position at or before end, so this subtraction cannot go below
    // zero.
    if (size > end - in.position()) {
      // A BODY cut short is damaged; other chunks are not needed whole.
      if (!is(id, "BODY")) break;
      return refuse("Damaged LBM: its BODY is cut short");
    }
    // A separate reader limited to this chunk; in stays at the chunk's start, so the skip below is
    // right however much of the chunk was read.
    ByteReader chunk(bytes.first(in.position() + size), in.position());
    if (is(id, "BMHD")) {
      if (size < 20) return refuse("Damaged LBM: its BMHD is cut short");
      Header h;
      h.width = chunk.be16();
      h.height = chunk.be16();
      chunk.skip(4);
      h.planes = chunk.u8();
      h.masking = chunk.u8();
      h.compression = chunk.u8();
      header = h;
    } else if (is(id, "CMAP")) {
      cmap = chunk.take(size);
    } else if (is(id, "CAMG") && size >= 4) {
      camg = chunk.be32();
    } else if (is(id, "BODY")) {
      body = chunk.take(size);
      has_body = true;
      // Chunks after the BODY are not looked at, so the header, colours and mode have to come
      // before it.
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes takes 6.
    in.skip(size + (size & 1u));
  }
  if (!header) return refuse("Damaged LBM: it has no BMHD");
  if (!has_body) return refuse("Damaged LBM: it has no BODY");
  const Header h = *header;
  if (h.compression > 1)
    return refuse("Not an LBM that is shown: compression " + std::to_string(h.compression));
  const bool deep = !chunky && (h.planes == 24 || h.planes == 32);
  if (chunky ? h.planes != 8 : !(deep || (h.planes >= 1 && h.planes <= 8))) {
    return refuse("Not an LBM that is shown: " + std::to_string(h.planes) + " planes");
  }
  Decoded d = start_picture(h.width, h.height);
  if (!d.picture) return d;
  Picture& p = *d.picture;

  std::array<std::uint8_t, 256 * 3> palette{};
  const std::size_t colours = std::min<std::size_t>(cmap.size() / 3, 256);
  std::copy_n(cmap.begin(), colours * 3, palette.begin());
  const bool ham = !chunky && (camg & camg_ham) != 0 && (h.planes == 6 || h.planes == 8);
  // Extra half-brite: colours 32 to 63 are the first 32 at half brightness, so a level of 200
  // becomes 100. They replace whatever the CMAP held there.
  if (!chunky && !ham && (camg & camg_extra_half_brite) != 0 && h.planes == 6) {
    for (std::size_t i = 0; i < 32 * 3; ++i) palette[32 * 3 + i] = static_cast<std::uint8_t>(palette[i] / 2);
  }
  if (colours == 0 && !deep) {
    // No CMAP: grey levels across the planes' range.
    const std::size_t levels = std::size_t{1} << std::min(h.planes, 8u);
    for (std::size_t i = 0; i < levels; ++i) {
      const auto v = static_cast<std::uint8_t>(levels > 1 ? i * 255 / (levels - 1) : 0);
      palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = v;
    }
  }

  const std::size_t w = static_cast<std::size_t>(p.width);
  // Each bitplane row is padded to 16 bits: 20 pixels take (20 + 15) / 16 * 2 = 4 bytes. Chunky
  // rows are padded to an even number of bytes.
  const std::size_t plane_bytes = chunky ? w + (w & 1) : (w + 15) / 16 * 2;
  // A mask plane is stored after the colour planes of each row. It must be unpacked to stay in
  // step with the data, but it plays no part in the pixel's value.
  const std::size_t stored_planes = chunky ? 1 : h.planes + (h.masking == 1 ? 1 : 0);
  std::vector<std::uint8_t> row(plane_bytes * stored_planes);
  ByteReader data(body);
  // Wraps round for a single plane, which does no harm because it is used only for HAM, with 6 or
  // 8 planes.
  const unsigned ham_bits = h.planes - 2;
  for (int y = 0; y < p.height; ++y) {
    if (!unpack_row(data, h.compression == 1, row)) return refuse("Damaged LBM: its BODY is cut short");
    // HAM pixels alter the colour to their left, so each row starts afresh from colour 0.
    std::array<std::uint8_t, 3> held{palette[0], palette[1], palette[2]};
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      if (chunky) {
        v = row[x];
      } else {
        for (unsigned plane = 0; plane < h.planes; ++plane) {
          // Plane 0 gives the lowest bit of the value, and the leftmost pixel is the top bit of
          // its byte: x = 10 is read from byte 1, shifted right by 5.
          const unsigned bit = (unsigned{row[plane * plane_bytes + x / 8]} >> (7 - x % 8)) & 1u;
          v |= std::uint32_t{bit} << plane;
        }
      }
      const int xi = static_cast<int>(x);
      if (deep) {
        // The first eight planes are red, so red is the low byte of v, then green, blue and, with
        // 32 planes, alpha.
        const auto a = static_cast<std::uint8_t>(h.planes == 32 ? v >> 24 : 255);
        put(p, xi, y, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), a);
      } else if (ham) {
        // The top two bits say what to do and the rest is a colour index or a level. In HAM6, v =
        // 42 has control 2 and value 10, so red becomes 10 * 17 = 170 while green and blue are
        // held. Control 1 changes blue and 3 changes green.
        const std::uint32_t control = v >> ham_bits;
        const std::uint32_t value = v & ((1u << ham_bits) - 1);
        // The changed channel takes the value in its top bits.
        const auto level =
            static_cast<std::uint8_t>(ham_bits == 4 ? value * 17 : (value << 2) | (value >> 4));
        if (control == 0) {
          held = {palette[value * 3], palette[value * 3 + 1], palette[value * 3 + 2]};
        } else {
          held[control == 1 ? 2 : control == 2 ? 0 : 1] = level;
        }
        put(p, xi, y, held[0], held[1], held[2]);
      } else {
        put(p, xi, y, palette[v * 3], palette[v * 3 + 1], palette[v * 3 + 2]);
      }
    }
  }
  return d;
}

}  // namespace pictures::detail
