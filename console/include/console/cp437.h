// Code page 437 <-> Unicode, and CP437 literals written as UTF-8 source text.
//
// Inside the programs all text is CP437 bytes; conversion happens only at the
// terminal and file-system edges. In source, write "Θ4[ΘC1Θ4]"_cp437 and get
// the CP437 bytes as a std::string_view, converted at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cp437 {

// The glyph of every byte, the control bytes' and 0x7F's included (the
// picture the PC's character generator draws for them).
// clang-format off: eight glyphs a row, as the code page is charted
inline constexpr std::array<char32_t, 256> to_unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Byte 0x00 draws as a blank; the literal converter never needs it, and a
// U+0020 in text means the byte 0x20.
constexpr std::optional<unsigned char> from_unicode(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<unsigned char>(u);
  for (int b = 1; b < 256; ++b) {
    if (to_unicode[static_cast<std::size_t>(b)] == u) return static_cast<unsigned char>(b);
  }
  return std::nullopt;
}

// Characters a keyboard or another source types for glyphs that code page
// 437 draws alike. Only typed keys take them: a name or a text converted
// with them would no longer lead back to what it came from.
constexpr std::optional<unsigned char> look_alike(char32_t u) {
  switch (u) {
    case 0x03B2: return 0xE1;  // beta for sharp s
    case 0x2126: return 0xEA;  // ohm sign for omega
    case 0x2208: return 0xEE;  // element-of for epsilon
    case 0x00D8: return 0xED;  // O with stroke for phi
    case 0x2205: return 0xED;  // empty set for phi
    default: return std::nullopt;
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes give
// U+FFFD and advance by one.
constexpr char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t u = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    u = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    u = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    u = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    u = (u << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return u;
}

std::string encode_utf8(char32_t u);

// CP437 bytes -> UTF-8, every byte as its glyph (controls included).
std::string to_utf8(std::string_view cp437_text);
// CP437 bytes -> UTF-8 for file names: bytes below 0x20 and 0x7F stay as
// they are (they are never glyphs in a name).
std::string name_to_utf8(std::string_view cp437_name);
// UTF-8 -> CP437; nullopt when a character has no CP437 byte or the text is
// not valid UTF-8. Control characters map to themselves.
std::optional<std::string> from_utf8(std::string_view utf8);

namespace detail {
template <std::size_t N>
struct Utf8Source {
  char text[N]{};
  consteval Utf8Source(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <std::size_t N>
struct Cp437Bytes {
  char bytes[N + 1]{};
  std::size_t size = 0;
};

template <std::size_t N>
consteval Cp437Bytes<N> convert(std::string_view s) {
  Cp437Bytes<N> out{};
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t u = decode_utf8(s, i);
    const auto b = from_unicode(u);
    if (!b) throw "character without a code page 437 byte";  // compile error
    out.bytes[out.size++] = static_cast<char>(*b);
  }
  return out;
}

template <Utf8Source S>
inline constexpr auto cp437_of = convert<sizeof(S.text)>(S.view());
}  // namespace detail

namespace literals {
// "┌─┐"_cp437: the CP437 bytes of a UTF-8 literal, as a string_view into
// static storage.
template <detail::Utf8Source S>
consteval std::string_view operator""_cp437() {
  return {detail::cp437_of<S>.bytes, detail::cp437_of<S>.size};
}
}  // namespace literals

}  // namespace cp437
