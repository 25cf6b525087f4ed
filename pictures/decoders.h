// The decoders behind decode_picture, one a format, and what they share: a
// reader that never goes past the end of the bytes, and the start of a
// picture whose size has been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pictures/pictures.h"

namespace pictures::detail {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}
  std::size_t position() const { return at_; }
  std::size_t left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }
  bool has(std::size_t n) const { return left() >= n; }
  void seek(std::size_t at) { at_ = at <= bytes_.size() ? at : bytes_.size(); }
  void skip(std::size_t n) { at_ = n <= left() ? at_ + n : bytes_.size(); }
  // 0 past the end; the decoders check has() where the end matters.
  std::uint8_t u8() {
    if (!has(1)) {
      at_ = bytes_.size();
      return 0;
    }
    return bytes_[at_++];
  }
  std::uint16_t le16() {
    const unsigned a = u8();
    return static_cast<std::uint16_t>(a | (unsigned{u8()} << 8));
  }
  std::uint32_t le32() {
    const std::uint32_t a = le16();
    return a | (std::uint32_t{le16()} << 16);
  }
  std::uint16_t be16() {
    const unsigned a = u8();
    return static_cast<std::uint16_t>((a << 8) | u8());
  }
  std::uint32_t be32() {
    const std::uint32_t a = be16();
    return (a << 16) | be16();
  }
  std::span<const std::uint8_t> take(std::size_t n) {
    const std::size_t k = n <= left() ? n : left();
    std::span<const std::uint8_t> s = bytes_.subspan(at_, k);
    at_ += k;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

inline Decoded refuse(std::string reason) { return Decoded{std::nullopt, std::move(reason)}; }

// A picture of these dimensions, its pixels opaque black, or the refusal
// of its size.
Decoded start_picture(long long width, long long height);

inline void put(Picture& p, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a = 255) {
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
  p.rgba[i] = r;
  p.rgba[i + 1] = g;
  p.rgba[i + 2] = b;
  p.rgba[i + 3] = a;
}

Decoded decode_gif(std::span<const std::uint8_t> bytes);
Decoded decode_png(std::span<const std::uint8_t> bytes);
Decoded decode_jpeg(std::span<const std::uint8_t> bytes);
Decoded decode_bmp(std::span<const std::uint8_t> bytes);
Decoded decode_pcx(std::span<const std::uint8_t> bytes);
Decoded decode_iff(std::span<const std::uint8_t> bytes);

}  // namespace pictures::detail
