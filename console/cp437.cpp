/*
 * Converts text between code page 437 bytes and UTF-8, going through one Unicode code point per
 * character. Outward, to_unicode supplies the code point and encode_utf8 its bytes; from_utf8
 * reverses this and gives up the whole text at the first character without a byte.
 */
#include "console/cp437.h"

namespace cp437 {

std::string encode_utf8(char32_t u) {
  std::string out;
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    // U+2588 becomes E2 96 88: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
  return out;
}

std::string to_utf8(std::string_view cp437_text) {
  std::string out;
  out.reserve(cp437_text.size() * 2);
  // Where char is signed, bytes from 0x80 up would index below the table without the cast.
  for (char c : cp437_text) out += encode_utf8(to_unicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string name_to_utf8(std::string_view cp437_name) {
  std::string out;
  for (char c : cp437_name) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes pass through unmapped, matching how from_utf8 treats them.
    if (b < 0x20 || b == 0x7F) {
      out.push_back(c);
    } else {
      out += encode_utf8(to_unicode[b]);
    }
  }
  return out;
}

std::optional<std::string> from_utf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x20 || b0 == 0x7F) {  // control characters stand for themselves
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    // The loop relies on decode_utf8 to move i past the sequence.
    const char32_t u = decode_utf8(utf8, i);
    if (u == 0xFFFD) return std::nullopt;
    const auto b = from_unicode(u);
    if (!b) return std::nullopt;
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

}  // namespace cp437
