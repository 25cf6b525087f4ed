#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace cp437::literals;

namespace {

TEST(Cp437, EveryByteHasADistinctGlyphThatMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t u = cp437::to_unicode[static_cast<std::size_t>(b)];
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b;
    if (b == 0x20) continue;
    ASSERT_TRUE(cp437::from_unicode(u).has_value()) << "byte " << b;
    EXPECT_EQ(*cp437::from_unicode(u), b);
  }
}

TEST(Cp437, ControlAndSpecialGlyphs) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } cases[] = {{0x01, "☺"}, {0x04, "♦"}, {0x07, "•"},      {0x10, "►"}, {0x18, "↑"}, {0x19, "↓"},
               {0x1A, "→"}, {0x1B, "←"}, {0x7F, "⌂"},      {0xB0, "░"}, {0xDB, "█"}, {0xE9, "Θ"},
               {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00a0"}, {0x9B, "¢"}};
  for (const auto& c : cases) {
    EXPECT_EQ(cp437::to_utf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
  }
}

TEST(Cp437, LiteralsConvertAtCompileTime) {
  constexpr std::string_view s = "Θ4[ΘC1Θ4]"_cp437;
  static_assert(s.size() == 9);
  static_assert(static_cast<unsigned char>(s[0]) == 0xE9);
  EXPECT_EQ(s,
            "\xe9"
            "4[\xe9"
            "C1\xe9"
            "4]");
  EXPECT_EQ("┌─┐ ▐1▌ ·"_cp437,
            "\xda\xc4\xbf \xde"
            "1\xdd \xfa");
  EXPECT_EQ(""_cp437.size(), 0u);
}

TEST(Cp437, FromUtf8RejectsTextWithoutCp437Bytes) {
  EXPECT_EQ(cp437::from_utf8("Caf\xc3\xa9"), std::optional<std::string>("Caf\x82"));
  EXPECT_EQ(cp437::from_utf8("tab\tok"), std::optional<std::string>("tab\tok"));
  EXPECT_FALSE(cp437::from_utf8("\xe2\x82\xac").has_value());  // euro sign
  // Look-alikes are for typed keys only: a name with one would lead to
  // another file once converted back.
  EXPECT_FALSE(cp437::from_utf8("\xc3\x98rsted").has_value());  // O with stroke
  EXPECT_FALSE(cp437::from_utf8("\xce\xb2").has_value());       // beta
  EXPECT_FALSE(cp437::from_utf8("\xff").has_value());           // not UTF-8
  EXPECT_FALSE(cp437::from_utf8("\xc3").has_value());           // cut short
}

TEST(Cp437, NamesKeepControlBytes) {
  EXPECT_EQ(cp437::name_to_utf8("A\x82.TXT"), "Aé.TXT");
  EXPECT_EQ(cp437::name_to_utf8(std::string("a\x01", 2)), std::string("a\x01", 2));
}

}  // namespace
