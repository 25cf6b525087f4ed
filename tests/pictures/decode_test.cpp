// decode_picture on pictures of each format written by picgen: the pixels
// they hold, the size limit read from each header, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "picgen/picgen.h"
#include "pictures/pictures.h"

namespace {

using picgen::Format;
using picgen::FormatName;

// Eight colours that JPEG keeps apart, and sixteen for the formats that
// hold them; the widths are odd so that row padding is exercised.
const std::vector<picgen::Rgb> eight{{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                     {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

std::vector<picgen::Rgb> sixteen() {
  std::vector<picgen::Rgb> p;
  for (int i = 0; i < 16; ++i) {
    p.push_back({static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
                 static_cast<std::uint8_t>((i * 71) % 256)});
  }
  return p;
}

std::vector<picgen::Rgb> many(std::size_t n) {
  std::vector<picgen::Rgb> p;
  for (std::size_t i = 0; i < n; ++i) {
    p.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 7) % 256),
                 static_cast<std::uint8_t>(255 - i)});
  }
  return p;
}

std::string name_of(const testing::TestParamInfo<FormatName>& info) { return info.param.name; }

class EachFormat : public testing::TestWithParam<FormatName> {};

TEST_P(EachFormat, DecodesTheColoursItWasWrittenWith) {
  const FormatName f = GetParam();
  struct Card {
    int width, height, band;
    std::vector<picgen::Rgb> palette;
  };
  std::vector<Card> cards{{13, 7, 1, sixteen()}, {1, 1, 1, sixteen()}, {33, 17, 3, eight}};
  if (f.max_colours == 256) cards.push_back({37, 21, 1, many(256)});
  if (!f.exact) cards = {{48, 24, 8, eight}};
  for (const Card& c : cards) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const picgen::Indexed card = picgen::test_card(c.width, c.height, c.band, c.palette);
    const pictures::Decoded d = pictures::decode_picture(picgen::write(f.format, card));
    ASSERT_TRUE(d.picture) << d.refusal;
    EXPECT_TRUE(d.refusal.empty());
    ASSERT_EQ(d.picture->width, c.width);
    ASSERT_EQ(d.picture->height, c.height);
    const picgen::Bytes expected = picgen::to_rgba(card);
    ASSERT_EQ(d.picture->rgba.size(), expected.size());
    if (f.exact) {
      EXPECT_EQ(d.picture->rgba, expected);
      continue;
    }
    // JPEG: each 8 x 8 block is one colour, so it comes back close; the
    // edges of blocks are not compared.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(d.picture->rgba[i], expected[i], 12) << "byte " << i;
    }
  }
}

TEST_P(EachFormat, RefusesASizeBeyondTheLimitFromItsHeader) {
  const FormatName f = GetParam();
  struct Claim {
    int width, height;
  };
  // A side too long, and both sides within the limit but too many bytes.
  for (const Claim c : {Claim{20000, 10}, Claim{10, 16385}, Claim{16000, 16000}, Claim{9000, 8000}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const pictures::Decoded d = pictures::decode_picture(picgen::write_claiming(f.format, c.width, c.height));
    EXPECT_FALSE(d.picture);
    EXPECT_EQ(d.refusal, pictures::size_refusal(c.width, c.height));
  }
}

TEST_P(EachFormat, RefusesEveryCutOfItInOneLine) {
  const FormatName f = GetParam();
  const picgen::Bytes whole = picgen::write(f.format, picgen::test_card(13, 9, 2, sixteen()));
  ASSERT_TRUE(pictures::decode_picture(whole).picture);
  // Every cut through the header and the pixels (the last bytes of some
  // formats are padding or an end marker that a decoder may do without).
  const std::size_t needed = f.format == Format::bmp_rle8 ? whole.size() - 2 : whole.size() - 1;
  for (std::size_t cut = 0; cut < needed; ++cut) {
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const pictures::Decoded d = pictures::decode_picture(part);
    if (d.picture) {
      // Only GIF and JPEG may end early in their trailers.
      EXPECT_TRUE(f.format == Format::gif || f.format == Format::gif_interlaced || f.format == Format::jpeg ||
                  f.format == Format::png)
          << "a cut at " << cut << " of " << whole.size() << " decoded";
      EXPECT_GE(cut, whole.size() - 16) << "a cut at " << cut << " of " << whole.size() << " decoded";
      continue;
    }
    EXPECT_FALSE(d.refusal.empty()) << "cut at " << cut;
    EXPECT_EQ(d.refusal.find('\n'), std::string::npos) << d.refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, EachFormat, testing::ValuesIn(picgen::formats), name_of);

TEST(SizeRefusal, HoldsTheLimitAtItsEdges) {
  struct Case {
    long long width, height;
    bool fits;
  };
  const long long side = pictures::picture_limit.max_side;
  const long long most_pixels = static_cast<long long>(pictures::picture_limit.max_bytes / 4);
  const Case cases[] = {
      {1, 1, true},
      {side, 1, true},
      {1, side, true},
      {side + 1, 1, false},
      {1, side + 1, false},
      {side, most_pixels / side, true},
      {side, most_pixels / side + 1, false},
      {side, side, false},
      {0, 10, false},
      {10, -1, false},
  };
  for (const Case& c : cases) {
    const std::string r = pictures::size_refusal(c.width, c.height);
    EXPECT_EQ(r.empty(), c.fits) << c.width << " x " << c.height << ": " << r;
    EXPECT_EQ(r.find('\n'), std::string::npos);
  }
  EXPECT_NE(pictures::size_refusal(side + 1, 1).find("too large"), std::string::npos);
}

TEST(DecodePicture, RefusesWhatIsNoPicture) {
  const std::vector<std::string> inputs{
      "", "GIF8", "hello, world", "\x89PNG", "FORM\0\0\0\4ILBX", "BM", std::string("\x0a\x09\x01\x08", 4)};
  for (const std::string& s : inputs) {
    const pictures::Decoded d =
        pictures::decode_picture(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    EXPECT_FALSE(d.picture) << s;
    EXPECT_FALSE(d.refusal.empty());
    EXPECT_EQ(d.refusal.find('\n'), std::string::npos);
  }
}

TEST(DecodePicture, RefusesDamageInsideTheData) {
  const picgen::Indexed card = picgen::test_card(24, 12, 2, sixteen());
  struct Damage {
    Format format;
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // Bytes that make a field impossible: an unknown BMP header size, a PCX
  // of 3 bits a pixel, an LBM of 9 planes, a PNG's broken checksum.
  const Damage damages[] = {
      {Format::bmp8, "header size", 14, 77}, {Format::bmp8, "bits a pixel", 28, 7},
      {Format::pcx_vga, "planes", 65, 4},    {Format::ilbm, "planes", 28, 9},
      {Format::ilbm, "compression", 30, 5},  {Format::png, "checksum", 30, 0x55},
  };
  for (const Damage& d : damages) {
    picgen::Bytes b = picgen::write(d.format, card);
    b[d.at] = static_cast<std::uint8_t>(b[d.at] ^ d.value);
    const pictures::Decoded got = pictures::decode_picture(b);
    EXPECT_FALSE(got.picture) << d.what;
    EXPECT_EQ(got.refusal.find('\n'), std::string::npos);
    EXPECT_FALSE(got.refusal.empty()) << d.what;
  }
}

}  // namespace
