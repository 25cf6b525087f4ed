// --render and --info on the other picture formats: PNG pixels in the
// piece's own palette and font (512 glyphs too) and 24-bit colours, .bin
// cells as wide as the piece, the last screen or the whole, and refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artview/info.h"
#include "artview/options.h"
#include "artview/render.h"
#include "support/png_pixels.h"
#include "support/scratch_dir.h"
#include "support/text_format_fixtures.h"

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::CellPair;

namespace {

// The defaulted comparison covers r, g and b, so one ASSERT_EQ settles a whole pixel.
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Widens a 6-bit DAC level to 8 bits by repeating its top two bits at the bottom, so full level
// stays full: 0x3F gives 0xFC | 0x03 = 0xFF, and 0x20 gives 0x80 | 0x02 = 0x82. Levels must not
// exceed 0x3F, or the cast drops their high bits.
std::uint8_t dac8(std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

// Pixels lie row by row from the top left. at() checks no bounds, so callers compare width and
// height before they read pixels.
struct Png {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Png decode(const fs::path& p) { return test_support::read_png_rgb<Png>(p); }

// What a piece with its own palette and font must look like, worked out
// from the fixtures' palette and font: 8 pixels by font_height a cell.
Png expected(const std::vector<CellPair>& cells, int width, const Bytes& dac, const std::vector<int>& entries,
             const Bytes& font, int font_height, bool glyphs512, bool ice) {
  Png pic;
  pic.width = width * 8;
  // The division comes first and is whole, so the cell count must be a multiple of width: 60 cells
  // at width 20 are 3 rows, 48 lines with a 16-line font.
  pic.height = static_cast<int>(cells.size()) / width * font_height;
  pic.pixels.resize(static_cast<std::size_t>(pic.width * pic.height));
  const auto colour = [&](int index) {
    // A non-empty entries list maps a colour number to its DAC slot, and each slot is three bytes.
    // With the E.ADF list colour 6 goes to slot 20 and so to byte 60; without a list it would be
    // byte 18.
    const auto e =
        static_cast<std::size_t>(entries.empty() ? index : entries[static_cast<std::size_t>(index)]) * 3;
    return Rgb{dac8(dac[e]), dac8(dac[e + 1]), dac8(dac[e + 2])};
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    int glyph = cells[i].glyph;
    int fg = cells[i].attr & 0x0F;
    // With 512 glyphs the attribute's bit 3 picks the upper half of the font instead of a bright
    // colour: foreground 12 becomes glyph + 256 in colour 4.
    if (glyphs512 && fg >= 8) glyph += 256, fg -= 8;
    if (glyphs512) fg &= 7;
    // With iCE colours all four high bits are background; otherwise bit 7 is left out. Attribute
    // 0xF0 has background 15 in the first case and 7 in the second.
    const int bg = ice ? cells[i].attr >> 4 : (cells[i].attr >> 4) & 7;
    const int cx = static_cast<int>(i) % width, cy = static_cast<int>(i) / width;
    for (int line = 0; line < font_height; ++line) {
      const std::uint8_t bits = font[static_cast<std::size_t>(glyph * font_height + line)];
      for (int px = 0; px < 8; ++px) {
        // Bit 7 is the leftmost pixel, hence the shift by 7 - px: 0x80 lights px 0 alone.
        pic.pixels[static_cast<std::size_t>((cy * font_height + line) * pic.width + cx * 8 + px)] =
            colour((bits >> (7 - px) & 1) != 0 ? fg : bg);
      }
    }
  }
  return pic;
}

class PictureRender : public ::testing::Test {
 protected:
  // Must stay above dir, which is initialised from it: members are built in the order they are
  // declared.
  test_support::ScratchDir scratch{"picture_render"};
  fs::path dir = scratch.path();

  struct Result {
    int code = 0;
    std::string out, err;
  };
  Result render(const std::vector<std::string>& files, const std::string& out, bool whole = true) {
    artview::Options o;
    o.mode = artview::RunMode::render;
    o.render_out = (dir / out).string();
    o.render_whole = whole;
    o.files = files;
    // Tests reuse output names, so an old picture has to go first; otherwise a render that wrote
    // nothing could pass on the file of the case before.
    fs::remove(o.render_out);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Result r;
    r.code = artview::run_render(o);
    // Fetching the text also ends the capture, so both streams are fetched here before any
    // assertion can leave the test.
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
  }
  // Binary mode keeps the bytes as given. The stream closes when the function returns, so the
  // caller gets the path of a completely written file.
  std::string file(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  }
};

// One piece and the look it must have. width, height, font_height and the two flags have to agree
// with what make writes, because the expected picture is built from them and not read back from
// the file.
struct OwnLook {
  const char* name;
  std::function<Bytes()> make;
  int width, height, font_height;
  bool glyphs512, ice;
  Bytes dac;
  std::vector<int> entries;
};

TEST_F(PictureRender, PngPixelsInTheOwnPaletteAndFont) {
  const auto xb = [](unsigned w, unsigned h, unsigned fh, bool g512, bool ice, int compression) {
    // Captures by value, since the inner function runs after xb has returned and its parameters
    // are gone.
    return [=] {
      fixtures::XBinFields f;
      f.width = w, f.height = h, f.font_height = fh, f.glyphs512 = g512, f.ice = ice,
      f.compression = compression;
      f.palette = f.font = true;
      return fixtures::xbin(f, fixtures::pattern_cells(static_cast<int>(w), static_cast<int>(h)));
    };
  };
  const std::vector<OwnLook> cases{
      {"A.XB", xb(20, 3, 16, false, false, -1), 20, 3, 16, false, false, fixtures::dac_palette(16), {}},
      {"B.XB", xb(12, 4, 8, false, true, 2), 12, 4, 8, false, true, fixtures::dac_palette(16), {}},
      {"C.XB", xb(30, 2, 16, true, true, 0), 30, 2, 16, true, true, fixtures::dac_palette(16), {}},
      {"D.XB", xb(9, 2, 32, true, false, 3), 9, 2, 32, true, false, fixtures::dac_palette(16), {}},
      {"E.ADF",
       [] { return fixtures::artworx(fixtures::pattern_cells(80, 2)); },
       80,
       2,
       16,
       false,
       true,
       fixtures::dac_palette(64),
       {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63}},
      {"F.IDF",
       [] { return fixtures::icedraw(33, fixtures::pattern_cells(33, 3)); },
       33,
       3,
       16,
       false,
       true,
       fixtures::dac_palette(16, 9),
       {}},
  };
  for (const OwnLook& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = render({file(c.name, c.make())}, "out.png");
    ASSERT_EQ(r.code, 0) << r.err;
    const Png got = decode(dir / "out.png");
    // Uses the same pattern cells and font rows as the piece, but draws them with this test's own
    // code. D.XB, 9 by 2 cells with a 32-line font, must come out as 72 by 64 pixels.
    const Png want = expected(fixtures::pattern_cells(c.width, c.height), c.width, c.dac, c.entries,
                              fixtures::font_rows(c.glyphs512 ? 512 : 256, c.font_height), c.font_height,
                              c.glyphs512, c.ice);
    // The sizes are asserted first because the loop below indexes got by want's size.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int y = 0; y < want.height; ++y) {
      // ASSERT stops at the first wrong pixel; a shifted picture would otherwise report thousands.
      for (int x = 0; x < want.width; ++x) ASSERT_EQ(got.at(x, y), want.at(x, y)) << x << "," << y;
    }
  }
}

TEST_F(PictureRender, TundraCellsTakeTheirOwnColours) {
  Bytes b = fixtures::tundra_header();
  fixtures::tundra_glyph(b, 0xDB, 0x123456, 0x000000);  // a full block: all foreground
  fixtures::tundra_glyph(b, ' ', -1, 0xFEDCBA);         // a blank: all background
  ASSERT_EQ(render({file("T.TND", b)}, "t.png").code, 0);
  const Png got = decode(dir / "t.png");
  // Two cells still make a full row: 80 columns of 8 pixels, 16 lines high.
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 16);
  // Samples the top, a middle and the bottom line at both edges of each cell, so a colour that
  // leaks over the border between x 7 and x 8 shows up.
  for (const int y : {0, 7, 15}) {
    for (const int x : {0, 7}) {
      EXPECT_EQ(got.at(x, y), (Rgb{0x12, 0x34, 0x56}));
      EXPECT_EQ(got.at(8 + x, y), (Rgb{0xFE, 0xDC, 0xBA}));
    }
  }
}

TEST_F(PictureRender, BinCellsAsWideAsThePieceTheLastScreenOrTheWhole) {
  const auto cells = fixtures::pattern_cells(160, 40);
  const std::string bin = file("WIDE.BIN", fixtures::bin_pairs(cells));
  for (const bool whole : {false, true}) {
    const Result r = render({bin}, "cells.bin", whole);
    ASSERT_EQ(r.code, 0) << r.err;
    // The report gives the piece's full size in both runs, even when just the last 25 rows are
    // written.
    EXPECT_EQ(r.out, "picture=160x40 format=BIN\n");
    std::ifstream in(dir / "cells.bin", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int rows = whole ? 40 : 25;
    ASSERT_EQ(got.size(), static_cast<std::size_t>(160 * rows * 2));
    // Index of the first cell written: the last screen skips 15 rows, 15 * 160 = 2400 cells, and
    // the whole piece skips none.
    const std::size_t first = static_cast<std::size_t>(40 - rows) * 160;
    for (std::size_t i = 0; i < got.size() / 2; ++i) {
      // The file is pairs of glyph and attribute with no header. The casts matter because char may
      // be signed, and a glyph above 127 would then compare as negative.
      ASSERT_EQ(static_cast<std::uint8_t>(got[2 * i]), cells[first + i].glyph) << i;
      ASSERT_EQ(static_cast<std::uint8_t>(got[2 * i + 1]), cells[first + i].attr) << i;
    }
  }
}

TEST_F(PictureRender, ARefusedPieceSaysWhyAndAPieceIsRenderedAlone) {
  fixtures::XBinFields f;
  f.width = 0;
  const Result bad = render({file("ZERO.XB", fixtures::xbin(f, {}))}, "z.png");
  EXPECT_EQ(bad.code, 1);
  // The message must end with the path and then the reason, so the user can tell which piece was
  // refused.
  EXPECT_TRUE(bad.err.ends_with(": " + (dir / "ZERO.XB").string() + ": a width of 0 columns\n")) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "z.png"));
  const std::string ans = file("A.ANS", Bytes{'h', 'i'});
  const std::string bin = file("B.BIN", fixtures::bin_pairs(fixtures::pattern_cells(160, 1)));
  const Result two = render({ans, bin}, "two.bin");
  // Code 2 marks a wrong combination of files, as against 1 above for a piece that cannot be
  // shown.
  EXPECT_EQ(two.code, 2);
  EXPECT_NE(two.err.find("a BIN picture is rendered alone"), std::string::npos) << two.err;
}

TEST_F(PictureRender, InfoTellsTheFormatSizePaletteAndFont) {
  fixtures::XBinFields f;
  f.width = 160, f.height = 3, f.palette = true, f.font = true, f.glyphs512 = true, f.font_height = 14;
  const std::string xb = file("P.XB", fixtures::xbin(f, fixtures::pattern_cells(160, 3)));
  const std::string bin =
      file("W.BIN", fixtures::with_sauce(fixtures::bin_pairs(fixtures::pattern_cells(160, 2)), 5, 80));
  // Reuses the fields of P.XB with the width alone changed, so the width is what gets this piece
  // refused.
  f.width = 0;
  const std::string bad = file("Z.XB", fixtures::xbin(f, {}));
  const std::string ice = file("G.ICE", Bytes{'x'});
  ::testing::internal::CaptureStdout();
  // Unlike render, info treats a refused piece as something to report: the refusal is a line of
  // the output and the code stays 0.
  const int code = artview::run_info({xb, bin, bad, ice});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  const std::vector<std::string> lines{
      "  format:      XBin, 160 x 3\n  palette:     its own 16 colours\n  own font:    512 glyphs of 8 x "
      "14\n",
      "  width:       160 columns (the file type's 80, doubled)\n",
      "  format:      BIN, 160 x 2\n  palette:     none (the VGA colours)\n  own font:    none (code page "
      "437)\n",
      "  format:      XBin, refused: a width of 0 columns\n",
      "  format:      ANSI with iCE colours (a group's extension)\n"};
  // Looks for each line on its own, so neither the order of the pieces nor other lines between
  // them matter here.
  for (const std::string& l : lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\nin:\n" << out;
}

}  // namespace
