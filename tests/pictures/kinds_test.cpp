// The kinds of BMP, PCX and LBM that picgen does not write, built here
// byte by byte: bit-field and 16-bit BMPs, RLE4, the OS/2 header, 24-bit
// PCX, the Amiga's extra half-brite, HAM6, 24-bit and masked ILBMs, and a
// GIF whose image is smaller than its screen, with a transparent colour.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<int, 4>;

void le16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
  le16(b, v & 0xffff);
  le16(b, v >> 16);
}
void be16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void be32(Bytes& b, std::uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xffff);
}
void text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A BMP file around a DIB header (its size first) and the pixel data.
Bytes bmp(const Bytes& dib_and_palette, const Bytes& pixels) {
  Bytes b;
  text(b, "BM");
  le32(b, static_cast<std::uint32_t>(14 + dib_and_palette.size() + pixels.size()));
  le32(b, 0);
  le32(b, static_cast<std::uint32_t>(14 + dib_and_palette.size()));
  b.insert(b.end(), dib_and_palette.begin(), dib_and_palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

Bytes info_header(std::uint32_t size, int width, int height, unsigned depth, std::uint32_t compression,
                  std::uint32_t colours) {
  Bytes b;
  le32(b, size);
  le32(b, static_cast<std::uint32_t>(width));
  le32(b, static_cast<std::uint32_t>(height));
  le16(b, 1);
  le16(b, depth);
  le32(b, compression);
  le32(b, 0);
  le32(b, 2835);
  le32(b, 2835);
  le32(b, colours);
  le32(b, 0);
  return b;
}

// An ILBM of raw (uncompressed) bitplanes: each value's bit p in plane p.
Bytes ilbm(int width, int height, unsigned planes, unsigned masking, std::uint32_t camg,
           const std::vector<std::array<std::uint8_t, 3>>& cmap, const std::vector<std::uint32_t>& values) {
  auto chunk = [](Bytes& out, const std::string& id, const Bytes& data) {
    text(out, id);
    be32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) out.push_back(0);
  };
  Bytes bmhd;
  be16(bmhd, static_cast<unsigned>(width));
  be16(bmhd, static_cast<unsigned>(height));
  be32(bmhd, 0);
  bmhd.insert(bmhd.end(), {static_cast<std::uint8_t>(planes), static_cast<std::uint8_t>(masking), 0, 0});
  be16(bmhd, 0);
  bmhd.insert(bmhd.end(), {10, 11});
  be16(bmhd, static_cast<unsigned>(width));
  be16(bmhd, static_cast<unsigned>(height));
  Bytes colours;
  for (const auto& c : cmap) colours.insert(colours.end(), c.begin(), c.end());
  Bytes camg_data;
  be32(camg_data, camg);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 15) / 16 * 2;
  const unsigned stored = planes + (masking == 1 ? 1 : 0);
  Bytes body;
  for (int y = 0; y < height; ++y) {
    for (unsigned p = 0; p < stored; ++p) {
      Bytes row(row_bytes, p == planes ? 0xff : 0);  // a mask plane: all set
      for (int x = 0; x < width && p < planes; ++x) {
        const std::uint32_t v = values[static_cast<std::size_t>(y * width + x)];
        if ((v >> p) & 1) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
      body.insert(body.end(), row.begin(), row.end());
    }
  }
  Bytes form;
  text(form, "ILBM");
  chunk(form, "BMHD", bmhd);
  if (!cmap.empty()) chunk(form, "CMAP", colours);
  chunk(form, "CAMG", camg_data);
  chunk(form, "BODY", body);
  Bytes out;
  chunk(out, "FORM", form);
  return out;
}

int gif_out(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A 4 x 2 screen on background colour 2; one image of 2 x 1 at (1, 1)
// whose colour 0 is transparent; then a second image that covers the
// screen, which is not shown.
Bytes gif_with_transparency() {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_out, &error);
  std::array<GifColorType, 4> colours{{{10, 20, 30}, {200, 0, 0}, {0, 0, 250}, {9, 9, 9}}};
  ColorMapObject* map = GifMakeMapObject(4, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 2, 8, 2, map);
  const GifByteType control[4] = {1, 0, 0, 0};  // transparent colour 0
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  EGifPutImageDesc(gif, 1, 1, 2, 1, false, nullptr);
  GifPixelType line[2] = {0, 1};
  EGifPutLine(gif, line, 2);
  EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
  GifPixelType all[4] = {3, 3, 3, 3};
  EGifPutLine(gif, all, 4);
  EGifPutLine(gif, all, 4);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

struct Kind {
  const char* name;
  Bytes file;
  int width, height;
  std::vector<Rgba> pixels;  // row-major, top row first
  // A GIF is whole after its first image; the other kinds need every byte.
  bool every_cut_refused = true;
};

std::vector<Kind> kinds() {
  std::vector<Kind> k;
  {
    // 16 bits, 5-5-5 without masks; rows bottom-up, padded to 4 bytes.
    Bytes px;
    for (unsigned v : {0x001fu, 0x0000u}) le16(px, v);  // bottom row
    for (unsigned v : {0x7c00u, 0x03e0u}) le16(px, v);  // top row
    k.push_back({"bmp16",
                 bmp(info_header(40, 2, 2, 16, 0, 0), px),
                 2,
                 2,
                 {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}}});
  }
  {
    // 32 bits with a V4 header's masks in an unusual order, alpha too,
    // top-down (negative height).
    Bytes dib = info_header(108, 2, -1, 32, 3, 0);
    for (std::uint32_t m : {0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u}) le32(dib, m);
    dib.resize(108, 0);
    Bytes px;
    le32(px, 0x80302010u);
    le32(px, 0xff0000ffu);
    k.push_back({"bmp32_bitfields", bmp(dib, px), 2, 1, {{0x10, 0x20, 0x30, 0x80}, {255, 0, 0, 255}}});
  }
  {
    // RLE4: a run of alternating 1 and 2, then four literal pixels.
    Bytes dib = info_header(40, 4, 2, 4, 2, 16);
    for (int i = 0; i < 16; ++i)
      dib.insert(dib.end(),
                 {static_cast<std::uint8_t>(i * 16), 0, static_cast<std::uint8_t>(255 - i * 16), 0});
    const Bytes runs{0x04, 0x12, 0x00, 0x00, 0x00, 0x04, 0x34, 0x56, 0x00, 0x01};
    auto c = [](int i) { return Rgba{255 - i * 16, 0, i * 16, 255}; };
    k.push_back({"bmp_rle4", bmp(dib, runs), 4, 2, {c(3), c(4), c(5), c(6), c(1), c(2), c(1), c(2)}});
  }
  {
    // The OS/2 header: 16-bit sizes, 3-byte palette entries; 1 bit.
    Bytes dib;
    le32(dib, 12);
    le16(dib, 3);
    le16(dib, 2);
    le16(dib, 1);
    le16(dib, 1);
    dib.insert(dib.end(), {0, 0, 0, 255, 255, 255});
    const Bytes px{0xa0, 0, 0, 0, 0x40, 0, 0, 0};
    const Rgba w{255, 255, 255, 255}, b{0, 0, 0, 255};
    k.push_back({"bmp_os2", bmp(dib, px), 3, 2, {b, w, b, w, b, w}});
  }
  {
    // PCX of 24 bits: one line of the red, green and blue planes, raw.
    Bytes b(128, 0);
    b[0] = 0x0a;
    b[1] = 5;
    b[2] = 0;
    b[3] = 8;
    b[8] = 1;  // xmax: two pixels
    b[65] = 3;
    b[66] = 2;
    const Bytes planes{255, 0, 0, 255, 10, 20};
    b.insert(b.end(), planes.begin(), planes.end());
    k.push_back({"pcx24", b, 2, 1, {{255, 0, 10, 255}, {0, 255, 20, 255}}});
  }
  {
    // Extra half-brite: colours 32 to 63 are 0 to 31 at half.
    std::vector<std::array<std::uint8_t, 3>> cmap(32, {0, 0, 0});
    cmap[1] = {200, 100, 50};
    k.push_back(
        {"ilbm_ehb", ilbm(2, 1, 6, 0, 0x80, cmap, {1, 33}), 2, 1, {{200, 100, 50, 255}, {100, 50, 25, 255}}});
  }
  {
    // HAM6: a colour from the CMAP, then blue, green and red changed in
    // turn (control bits 01, 11, 10 over four bits of value).
    std::vector<std::array<std::uint8_t, 3>> cmap(16, {0, 0, 0});
    cmap[3] = {255, 0, 0};
    k.push_back({"ilbm_ham6",
                 ilbm(4, 1, 6, 0, 0x800, cmap, {0x03, 0x1f, 0x38, 0x20}),
                 4,
                 1,
                 {{255, 0, 0, 255}, {255, 0, 255, 255}, {255, 136, 255, 255}, {0, 136, 255, 255}}});
  }
  {
    // 24 planes: red in planes 0-7, green 8-15, blue 16-23; no CMAP.
    k.push_back({"ilbm24",
                 ilbm(2, 1, 24, 0, 0, {}, {0x302010u, 0x0000ffu}),
                 2,
                 1,
                 {{0x10, 0x20, 0x30, 255}, {255, 0, 0, 255}}});
  }
  {
    // A mask plane after the colour planes is not a colour.
    std::vector<std::array<std::uint8_t, 3>> cmap{{0, 0, 0}, {9, 99, 199}};
    k.push_back({"ilbm_masked",
                 ilbm(3, 2, 1, 1, 0, cmap, {1, 0, 1, 0, 1, 0}),
                 3,
                 2,
                 {{9, 99, 199, 255},
                  {0, 0, 0, 255},
                  {9, 99, 199, 255},
                  {0, 0, 0, 255},
                  {9, 99, 199, 255},
                  {0, 0, 0, 255}}});
  }
  {
    const Rgba bg{0, 0, 250, 255}, red{200, 0, 0, 255};
    k.push_back({"gif_transparent", gif_with_transparency(), 4, 2, {bg, bg, bg, bg, bg, bg, red, bg}, false});
  }
  return k;
}

TEST(PictureKinds, EachDecodesToItsPixels) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const pictures::Decoded d = pictures::decode_picture(k.file);
    ASSERT_TRUE(d.picture) << d.refusal;
    ASSERT_EQ(d.picture->width, k.width);
    ASSERT_EQ(d.picture->height, k.height);
    for (std::size_t i = 0; i < k.pixels.size(); ++i) {
      for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(d.picture->rgba[i * 4 + c], k.pixels[i][c]) << "pixel " << i << " channel " << c;
      }
    }
    // And each, cut anywhere, is refused in one line.
    for (std::size_t cut = 0; k.every_cut_refused && cut + 1 < k.file.size(); ++cut) {
      const Bytes part(k.file.begin(), k.file.begin() + static_cast<std::ptrdiff_t>(cut));
      const pictures::Decoded p = pictures::decode_picture(part);
      if (p.picture) {
        ADD_FAILURE() << "a cut at " << cut << " of " << k.file.size() << " decoded";
        break;
      }
      EXPECT_EQ(p.refusal.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
