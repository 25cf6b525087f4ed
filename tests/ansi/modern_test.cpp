// The modern dialect and the pieces drawn since 1993: SAUCE never drawn,
// the rule that picks a dialect, iCE colours by sequence, 24-bit colours,
// wide pieces, LF line ends, scrolled-in rows and the CRT's aspect.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "artview/options.h"
#include "artview/piece.h"
#include "artview/png_picture.h"
#include "artview/render.h"
#include "console/canvas.h"
#include "console/console.h"
#include "console/headless.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using console::ScreenCell;

namespace {

struct SauceFields {
  int width = 80;
  int height = 25;
  std::uint8_t flags = 0;
  std::vector<std::string> comments;
  std::uint8_t data_type = 1;
};

void put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The comment block (when there are comments) and the record.
std::string sauce_tail(const SauceFields& f) {
  std::string out;
  if (!f.comments.empty()) {
    out += "COMNT";
    for (const std::string& c : f.comments) out += (c + std::string(64, ' ')).substr(0, 64);
  }
  std::string r = "SAUCE00";
  r += (std::string("Angry Birds") + std::string(35, ' ')).substr(0, 35);
  r += std::string(20, ' ') + std::string(20, ' ') + "20240101";
  r += std::string(4, '\0');
  r += static_cast<char>(f.data_type);
  r += '\x01';
  put16(r, f.width);
  put16(r, f.height);
  r += std::string(4, '\0');
  r += static_cast<char>(f.comments.size());
  r += static_cast<char>(f.flags);
  r += std::string(22, '\0');
  return out + r;
}

std::string with_sauce(const std::string& art, const SauceFields& f, bool eof_mark = true) {
  return art + (eof_mark ? "\x1A" : "") + sauce_tail(f);
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture decode(const fs::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture pic;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  return pic;
}

std::array<std::uint8_t, 3> rgb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

class ModernTest : public ::testing::Test {
 protected:
  void TearDown() override { artview::end_piece(); }

  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir.path() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return (dir.path() / name).string();
  }

  struct Rendered {
    int code = 0;
    std::string out, err;
    std::string bin;  // the cells, for .bin
  };
  Rendered render(const std::vector<std::string>& files, const std::string& out, artview::Options o = {},
                  bool whole = false) {
    o.mode = artview::RunMode::render;
    o.render_out = (dir.path() / out).string();
    o.render_whole = whole;
    o.files = files;
    fs::remove(o.render_out);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Rendered r;
    r.code = artview::run_render(o);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    if (out.ends_with(".bin")) r.bin = test_support::read_all(dir.path() / out);
    return r;
  }

  test_support::ScratchDir dir{"modern-test"};
};

// No byte of a SAUCE record or its comments reaches the screen, whether an
// end-of-file mark comes before it or not, in either dialect.
TEST_F(ModernTest, SauceIsNeverDrawn) {
  struct Case {
    const char* name;
    bool eof_mark;
    std::vector<std::string> comments;
    artview::DialectRule rule;
  };
  const Case cases[] = {
      {"mark", true, {}, artview::DialectRule::from_file},
      {"no mark", false, {}, artview::DialectRule::from_file},
      {"comments, no mark", false, {"COMMENT ONE", "COMMENT TWO"}, artview::DialectRule::from_file},
      {"comments, mark", true, {"COMMENT ONE"}, artview::DialectRule::from_file},
      {"no mark, 1993 reader", false, {"COMMENT"}, artview::DialectRule::ansi_sys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SauceFields f;
    f.comments = c.comments;
    const std::string art = "\33[2J\33[1;33mART";
    const std::string path = file("p.ans", with_sauce(art, f, c.eof_mark));
    artview::Options o;
    o.dialect_rule = c.rule;
    const Rendered r = render({path}, "p.bin", o);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text;
    for (std::size_t i = 0; i < r.bin.size(); i += 2) text += r.bin[i];
    EXPECT_EQ(text.find("SAUCE"), std::string::npos);
    EXPECT_EQ(text.find("COMNT"), std::string::npos);
    EXPECT_EQ(text.find("COMMENT"), std::string::npos);
    EXPECT_EQ(text.find("Angry"), std::string::npos);
    EXPECT_EQ(text.substr(0, 3), "ART");
    EXPECT_EQ(r.out, "cursor=4,1 attr=0x0E\n");
    const artview::Piece piece = artview::read_piece(path, o);
    EXPECT_EQ(piece.art_bytes, art.size() + (c.eof_mark ? 1 : 0));
  }
}

TEST_F(ModernTest, EveryTriggerAndBothOverrides) {
  struct Case {
    const char* name;
    std::string bytes;
    artview::DialectRule rule;
    artview::PieceDialect dialect;
    std::string reason;
  };
  const std::string plain = "\33[1;31mOld\r\nschool\r\n";
  const Case cases[] = {
      {"plain", plain, artview::DialectRule::from_file, artview::PieceDialect::ansi_sys,
       "no sign of later art"},
      {"sauce", with_sauce(plain, {}), artview::DialectRule::from_file, artview::PieceDialect::modern,
       "SAUCE record"},
      {"?33h", "\33[?33hA\r\n", artview::DialectRule::from_file, artview::PieceDialect::modern,
       "iCE colours by ESC[?33h"},
      {"?33l cut", "A\33[?3", artview::DialectRule::from_file, artview::PieceDialect::ansi_sys,
       "no sign of later art"},
      {"?33l", "A\33[?33l\r\n", artview::DialectRule::from_file, artview::PieceDialect::modern,
       "iCE colours by ESC[?33h"},
      {"24-bit", "\33[1;10;20;30tA\r\n", artview::DialectRule::from_file, artview::PieceDialect::modern,
       "24-bit colours (ESC[...t)"},
      {"2;... t is no sign", "\33[2;10;20;30tA\r\n", artview::DialectRule::from_file,
       artview::PieceDialect::ansi_sys, "no sign of later art"},
      {"LF only", "one\ntwo\n", artview::DialectRule::from_file, artview::PieceDialect::modern,
       "LF without CR"},
      {"LF and one CR", "one\ntwo\r\n", artview::DialectRule::from_file, artview::PieceDialect::ansi_sys,
       "no sign of later art"},
      {"signs after the mark", plain + "\x1A\33[?33h", artview::DialectRule::from_file,
       artview::PieceDialect::ansi_sys, "no sign of later art"},
      {"--ansi-sys", with_sauce("\33[?33h\n", {}), artview::DialectRule::ansi_sys,
       artview::PieceDialect::ansi_sys, "--ansi-sys"},
      {"--modern", plain, artview::DialectRule::modern, artview::PieceDialect::modern, "--modern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    artview::Options o;
    o.dialect_rule = c.rule;
    const artview::Piece piece = artview::read_piece(file("t.ans", c.bytes), o);
    EXPECT_EQ(piece.choice.dialect, c.dialect);
    EXPECT_EQ(piece.choice.reason, c.reason);
  }
}

// The sign scanner finds a sequence however the buffers cut it.
TEST(SignScannerTest, SequencesCutAnywhere) {
  const std::string bytes = "ab\33[?33h\33[0;1;2;3t";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    artview::SignScanner s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    s.feed(std::span(p, cut));
    s.feed(std::span(p + cut, bytes.size() - cut));
    EXPECT_TRUE(s.signs().ice_sequence) << cut;
    EXPECT_TRUE(s.signs().true_colour) << cut;
    EXPECT_FALSE(s.signs().has_cr);
  }
}

class DialectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hb = console::HeadlessBackend{};
    console::start_console(hb);
    ansi::reset_interpreter();
  }
  void TearDown() override { artview::end_piece(); }
  void begin(artview::PieceDialect d, int columns = 80, bool lf_only = false,
             artview::BlinkRule rule = artview::BlinkRule::from_sauce) {
    artview::Piece p;
    p.choice.dialect = d;
    p.columns = columns;
    p.signs.has_lf = lf_only;
    artview::begin_piece(p, rule, true);
  }
  void feed(std::string_view s) {
    ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }
  void feed_bytes(std::string_view s) {
    for (char c : s) ansi::interpret_byte(static_cast<std::uint8_t>(c));
  }
  console::HeadlessBackend hb;
};

// ?33h and ?33l switch iCE colours from where they stand, in the modern
// dialect and while no user's choice holds; both entries alike.
TEST_F(DialectTest, IceColoursBySequence) {
  struct Case {
    artview::PieceDialect dialect;
    artview::BlinkRule rule;
    bool after_h;
    bool after_l;
  };
  const Case cases[] = {
      {artview::PieceDialect::modern, artview::BlinkRule::from_sauce, true, false},
      {artview::PieceDialect::ansi_sys, artview::BlinkRule::from_sauce, false, false},
      {artview::PieceDialect::modern, artview::BlinkRule::blink, false, false},
  };
  for (const Case& c : cases) {
    for (bool by_byte : {false, true}) {
      SetUp();
      begin(c.dialect, 80, false, c.rule);
      auto f = [&](std::string_view s) { by_byte ? feed_bytes(s) : feed(s); };
      f("\33[5;41mA\33[?33hB");
      EXPECT_EQ(console::text_console.ice_colours, c.after_h);
      f("C\33[?33lD");
      EXPECT_EQ(console::text_console.ice_colours, c.after_l);
      // The sequence is never shown, and the cells keep the attribute.
      EXPECT_EQ(console::cell_at(2, 1).ch, 'B');
      EXPECT_EQ(console::cell_at(4, 1).ch, 'D');
      EXPECT_EQ(console::cell_at(4, 1).attr, 0xC7);
    }
  }
}

// ESC [ 0/1 ; R ; G ; B t give the cells written after it their exact
// colours until the next colour change of that half; the attribute stays
// what the 1993 rules give. The 1993 reader shows the "t".
TEST_F(DialectTest, TrueColoursOnCells) {
  for (bool by_byte : {false, true}) {
    SCOPED_TRACE(by_byte);
    SetUp();
    begin(artview::PieceDialect::modern);
    const std::string art = "\33[0;34;47m\33[0;255;128;0t\33[1;1;2;3tAB\33[31mC\33[42mD\33[0mE";
    by_byte ? feed_bytes(art) : feed(art);
    const console::CellColours* k = console::text_console.screen_cells.colours();
    ASSERT_NE(k, nullptr);
    const auto orange = console::make_true_colour(255, 128, 0);
    const auto dark = console::make_true_colour(1, 2, 3);
    EXPECT_EQ(k[0], (console::CellColours{dark, orange}));
    EXPECT_EQ(k[1], (console::CellColours{dark, orange}));
    EXPECT_EQ(k[2],
              (console::CellColours{console::no_true_colour, orange}));  // ESC[31m: the foreground's own
    EXPECT_EQ(k[3], console::CellColours{});                             // ESC[42m: the background's too
    EXPECT_EQ(k[4], console::CellColours{});
    EXPECT_EQ(console::cell_at(1, 1).attr, 0x71);
    EXPECT_EQ(console::cell_at(3, 1).attr, 0x74);
    EXPECT_EQ(console::cell_at(4, 1).attr, 0x24);
  }
  SetUp();
  begin(artview::PieceDialect::ansi_sys);
  feed("\33[1;1;2;3tA");
  EXPECT_FALSE(console::text_console.screen_cells.has_colours());
  EXPECT_EQ(console::cell_at(1, 1).ch, 't');
  EXPECT_EQ(console::cell_at(2, 1).ch, 'A');
}

// The wrap column is the piece's width; wider pieces get a screen as wide.
TEST_F(DialectTest, WrapColumnIsTheWidth) {
  for (int width : {1, 79, 81, 160, 1024}) {
    for (bool by_byte : {false, true}) {
      SCOPED_TRACE(width);
      SetUp();
      begin(artview::PieceDialect::modern, width);
      const std::string row(static_cast<std::size_t>(width), 'w');
      by_byte ? feed_bytes(row + "n") : feed(row + "n");
      EXPECT_EQ(console::cell_at(width, 1).ch, 'w');
      EXPECT_EQ(console::cell_at(1, 2).ch, 'n');
      EXPECT_EQ(console::screen_columns(), std::max(width, 80));
      if (width < 80) {
        EXPECT_EQ(console::cell_at(width + 1, 1).ch, ' ');
      }
    }
  }
}

// LF is CR LF in a file without CR; a scrolled-in row is grey on black in
// the modern dialect, in the current colours in the 1993 one.
TEST_F(DialectTest, LineEndsAndScrolledInRows) {
  struct Case {
    artview::PieceDialect dialect;
    bool lf_only;
    int second_row_x;          // where "two" starts
    std::uint8_t scrolled_in;  // attribute of the bottom row after a scroll
  };
  const Case cases[] = {
      {artview::PieceDialect::modern, true, 1, 0x07},
      {artview::PieceDialect::modern, false, 4, 0x07},
      {artview::PieceDialect::ansi_sys, false, 4, 0x4E},
  };
  for (const Case& c : cases) {
    for (bool by_byte : {false, true}) {
      SetUp();
      begin(c.dialect, 80, c.lf_only);
      auto f = [&](std::string_view s) { by_byte ? feed_bytes(s) : feed(s); };
      f("one\ntwo");
      EXPECT_EQ(console::cell_at(c.second_row_x, 2).ch, 't');
      f("\33[1;33;41m\33[25;1Hlast\r\n");
      EXPECT_EQ(console::cell_at(10, 25).attr, c.scrolled_in);
      EXPECT_EQ(console::cell_at(1, 24).ch, 'l');
      // A glyph in the bottom-right cell scrolls at once.
      f("\33[25;80HX");
      EXPECT_EQ(console::cell_at(80, 24).ch, 'X');
      EXPECT_EQ(console::cell_at(80, 25).attr, c.scrolled_in);
    }
  }
}

// Widths in the PNG: W cells of 8 pixels; the CRT's aspect makes every 20
// scanlines 27 by a fixed pattern.
TEST_F(ModernTest, PictureSizeAndAspect) {
  struct Case {
    int width;
    std::uint8_t flags;  // SAUCE flags: bit 3 the CRT's aspect
    artview::AspectRule rule;
    int png_width;
    int png_height;
  };
  const Case cases[] = {
      {1, 0x00, artview::AspectRule::from_sauce, 8, 400},
      {79, 0x00, artview::AspectRule::from_sauce, 632, 400},
      {81, 0x00, artview::AspectRule::from_sauce, 648, 400},
      {160, 0x04, artview::AspectRule::from_sauce, 1440, 400},  // 9-pixel letters
      {1024, 0x00, artview::AspectRule::from_sauce, 8192, 400},
      {80, 0x08, artview::AspectRule::from_sauce, 640, 540},
      {80, 0x08, artview::AspectRule::square, 640, 400},
      {80, 0x00, artview::AspectRule::crt, 640, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SauceFields f;
    f.width = c.width;
    f.flags = c.flags;
    artview::Options o;
    o.aspect_rule = c.rule;
    const Rendered r = render(
        {file("w.ans", with_sauce("\33[41m" + std::string(static_cast<std::size_t>(c.width) + 1, 'x'), f))},
        "w.png", o);
    ASSERT_EQ(r.code, 0) << r.err;
    const Picture pic = decode(dir.path() / "w.png");
    EXPECT_EQ(pic.width, c.png_width);
    EXPECT_EQ(pic.height, c.png_height);
  }
  // The row pattern: picture row y shows scanline y * 20 / 27.
  SauceFields f;
  f.flags = 0x08;
  std::string art;
  for (int row = 0; row < 24; ++row) art += "\33[" + std::to_string(40 + row % 8) + "m\33[K\r\n";
  ASSERT_EQ(render({file("a.ans", with_sauce(art, f))}, "a.png").code, 0);
  const Picture crt = decode(dir.path() / "a.png");
  ASSERT_EQ(crt.height, 540);
  constexpr std::uint32_t ansi_bg[8] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500,
                                        0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA};
  for (int y = 0; y < 24 * 16 * 27 / 20; ++y) {
    const int row = (y * 20 / 27) / 16;
    ASSERT_EQ(crt.at(5, y), rgb(ansi_bg[row % 8])) << y;
  }
}

// True colours are exact in the PNG (an RGB picture), on the glyph's pixels
// and on its background; pieces without them stay 16-colour palette images.
TEST_F(ModernTest, TrueColourPixels) {
  const std::string art = "\33[0;10;20;30t\33[1;200;100;50t\xDB \33[0m\xDB";
  const Rendered r = render({file("c.ans", with_sauce(art, {}))}, "c.png");
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture pic = decode(dir.path() / "c.png");
  ASSERT_EQ(pic.width, 640);
  EXPECT_EQ(pic.at(3, 5), rgb(0xC86432));   // the full block in the foreground
  EXPECT_EQ(pic.at(11, 5), rgb(0x0A141E));  // the space in the background
  EXPECT_EQ(pic.at(19, 5), rgb(0xAAAAAA));  // after ESC[0m the palette's grey
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path() / "c.png").c_str()));
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  png_image_free(&image);
  ASSERT_EQ(render({file("d.ans", with_sauce("\xDB", {}))}, "d.png").code, 0);
  png_image plain{};
  plain.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&plain, (dir.path() / "d.png").c_str()));
  EXPECT_NE(plain.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  png_image_free(&plain);
}

// --whole keeps a wide piece's scrolled-off rows as wide, with their true
// colours.
TEST_F(ModernTest, WholeWidePiece) {
  SauceFields f;
  f.width = 160;
  std::string art = "\33[1;0;255;0t";
  for (int row = 0; row < 40; ++row) art += std::string(160, static_cast<char>('A' + row % 26));
  const Rendered r = render({file("t.ans", with_sauce(art, f))}, "t.png", {}, true);
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture pic = decode(dir.path() / "t.png");
  EXPECT_EQ(pic.width, 1280);
  EXPECT_EQ(pic.height, 40 * 16);  // the blank row the last wrap scrolled in is left off
  const Rendered bin = render({file("t.ans", with_sauce(art, f))}, "t.bin", {}, true);
  ASSERT_EQ(bin.bin.size(), static_cast<std::size_t>(40 * 160 * 2));
  EXPECT_EQ(bin.bin[0], 'A');
  EXPECT_EQ(bin.bin[(39 * 160 + 159) * 2], 'N');
}

}  // namespace
