/*
 * Recognises a picture's format from its first bytes and hands the whole buffer to the matching
 * decoder. The size rule the decoders share is here too: size_refusal returns an empty string when
 * a size is allowed and otherwise the text to show. start_picture applies that rule before it
 * allocates pixels, so a header that claims a huge size is refused cheaply. A decoder then gets
 * either an opaque picture to paint or a refusal to pass on.
 */
#include <algorithm>
#include <array>

#include "decoders.h"

namespace pictures {

std::string size_refusal(long long width, long long height) {
  if (width <= 0 || height <= 0) {
    return "Damaged picture: its size is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels";
  }
  // The sides are tested first, so the byte count is worked out only for sides within max_side. At
  // 4 bytes a pixel, 1000 x 500 needs 2,000,000 bytes.
  const bool sides_fit = width <= picture_limit.max_side && height <= picture_limit.max_side;
  if (sides_fit && static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4 <=
                       picture_limit.max_bytes) {
    return {};
  }
  return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(picture_limit.max_side) + " x " +
         std::to_string(picture_limit.max_side) + " and " +
         std::to_string(picture_limit.max_bytes / (1024 * 1024)) + " MB decoded)";
}

namespace detail {

Decoded start_picture(long long width, long long height) {
  std::string refusal = size_refusal(width, height);
  if (!refusal.empty()) return refuse(std::move(refusal));
  Picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Every fourth byte is alpha; 255 keeps pixels that a decoder never paints opaque.
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return Decoded{std::move(p), {}};
}

}  // namespace detail

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool looks_like_pcx(std::span<const std::uint8_t> bytes) {
  // Manufacturer 10, a version ZSoft used (0, 2, 3, 4, 5), run-length
  // encoding (1) or none, and a bit depth it wrote.
  if (bytes.size() < 4 || bytes[0] != 0x0a) return false;
  constexpr std::array<std::uint8_t, 5> versions{0, 2, 3, 4, 5};
  constexpr std::array<std::uint8_t, 4> depths{1, 2, 4, 8};
  return std::find(versions.begin(), versions.end(), bytes[1]) != versions.end() && bytes[2] <= 1 &&
         std::find(depths.begin(), depths.end(), bytes[3]) != depths.end();
}

}  // namespace

Decoded decode_picture(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return detail::decode_gif(bytes);
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return detail::decode_png(bytes);
  if (starts_with(bytes, "\xff\xd8\xff")) return detail::decode_jpeg(bytes);
  if (starts_with(bytes, "BM")) return detail::decode_bmp(bytes);
  // Bytes 4 to 7 hold the FORM's size, so its type is at offset 8.
  if (starts_with(bytes, "FORM") && (starts_with(bytes, "ILBM", 8) || starts_with(bytes, "PBM ", 8))) {
    return detail::decode_iff(bytes);
  }
  // PCX comes last because its test is the weakest: one fixed byte and three plausible values,
  // where the others have a longer or more distinctive signature.
  if (looks_like_pcx(bytes)) return detail::decode_pcx(bytes);
  return detail::refuse("Not a picture: GIF, PNG, JPEG, BMP, PCX and LBM are shown");
}

}  // namespace pictures
