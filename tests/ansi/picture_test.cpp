// --render to PNG and --whole: the pictures decoded with libpng and
// compared pixel by pixel with what a made-up font and the VGA colours
// give, the cells of tall pictures, and the font's errors.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artview/options.h"
#include "artview/render.h"
#include "console/console.h"
#include "console/cp437.h"
#include "support/png_pixels.h"
#include "support/private_tmpfs.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The tests build ANSI art and a PSF1 font in memory, write them to a directory of their own and
// run the renderer in this process. PNG output is decoded and held against pictures worked out
// here from cells, glyph rows and palette, so the expected pixels do not come from the renderer;
// .bin output is compared as bytes or as row text. ARTVIEW_FONT carries the font path to the
// renderer and is state of the whole process: SetUp sets it, some tests change it between renders,
// and TearDown clears it.
const fs::path fixtures = ANSI_FIXTURES;

// The defaulted comparison is what lets whole pixel vectors be compared with ==.
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The VGA text colours, written out here rather than taken from the code.
constexpr Rgb vga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// A made-up font: every glyph row a different pattern, with the rightmost
// column set in some rows and clear in others.
std::uint8_t glyph_row(int g, int r) { return static_cast<std::uint8_t>(g * 73 + r * 29 + r * r + (g >> 3)); }

// A PSF1 file of that font: header, 256 glyphs of 16 rows, a Unicode table
// that gives each glyph its code page 437 character (and one more code
// point or a sequence here and there, as real fonts have).
std::string psf1_font(int height = 16, bool table = true, int misplaced = -1) {
  // The magic bytes, the mode and the glyph height. Mode bit 0x02 announces the Unicode table. A
  // glyph is 8 pixels wide, one byte a row, so the default font has 4 + 256 * 16 = 4100 bytes
  // before its table.
  std::string s = {'\x36', '\x04', static_cast<char>(table ? 0x02 : 0x00), static_cast<char>(height)};
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < height; ++r) s.push_back(static_cast<char>(glyph_row(g, r)));
  }
  // The table's code points are 16-bit, low byte first: 0x2588 is written as 88 25.
  auto put16 = [&](std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  if (table) {
    for (int g = 0; g < 256; ++g) {
      // The extra code point comes before the real one, so a reader that looks only at a glyph's
      // first entry fails: glyph 17 lists 0x2311 and then its own character.
      if (g % 17 == 0) put16(0x2300 + static_cast<std::uint32_t>(g));
      // A misplaced glyph gets 0x2603 in place of its own character, which breaks the code page
      // order at that one glyph; -1 matches no glyph.
      put16(g == misplaced ? 0x2603 : cp437::to_unicode[static_cast<std::size_t>(g)]);
      // 0xFFFE opens a sequence, here A with a combining acute accent. Its members are not single
      // characters of the glyph, so a reader must not take them as such.
      if (g % 31 == 0) {
        put16(0xFFFE);
        put16(0x0041);
        put16(0x0301);
      }
      // 0xFFFF closes the entry of each glyph, which is how a reader keeps count of the glyphs
      // when entries differ in length.
      put16(0xFFFF);
    }
  }
  return s;
}

void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using test_support::read_all;

// ASSERT needs a function that returns void and leaves only this helper, so after a failure the
// caller still runs its next line.
void write_gzip(const fs::path& p, std::string_view bytes) {
  gzFile gz = gzopen(p.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  gzclose(gz);
}

// A SAUCE record for an ANSi file with the given flags, after the mark.
std::string with_sauce(std::string art, std::uint8_t flags) {
  // The fields add up to the record's fixed 128 bytes: 7 + 75 + 8 + 4 + 2 + 8 + 1 + 1 + 22. A
  // changed length in any of them moves the flags away from where a reader looks.
  std::string r = "SAUCE00";
  r += std::string(35 + 20 + 20, ' ') + "20240101";
  r += std::string(4, '\0');
  r += '\x01';  // character
  r += '\x01';  // ANSi
  // Width 80 and height 25, low byte first. The explicit length 4 is needed because the literal
  // holds NUL bytes and would otherwise end after the first character.
  r += std::string("\x50\x00\x19\x00", 4) + std::string(4, '\0');
  r += '\0';  // comments
  r += static_cast<char>(flags);
  r += std::string(22, '\0');
  return art + '\x1A' + r;
}

// Pixels run row by row from the top left, so pixel x,y is at y * width + x.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

Picture decode(const fs::path& p) { return test_support::read_png_rgb<Picture>(p); }

using Cells = std::vector<console::ScreenCell>;

// What the cells must look like: 8 or 9 pixels by 16 a cell.
Picture expected(const Cells& cells, bool ice, bool nine) {
  const int cw = nine ? 9 : 8;
  Picture pic;
  pic.width = 80 * cw;
  // The height follows from the number of cells: 2000 cells are 25 rows, or 400 pixels.
  pic.height = static_cast<int>(cells.size() / 80) * 16;
  pic.pixels.resize(static_cast<std::size_t>(pic.width * pic.height));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int cx = static_cast<int>(i % 80);
    const int cy = static_cast<int>(i / 80);
    const console::ScreenCell c = cells[i];
    const Rgb fg = vga[c.attr & 15];
    // With iCE colours all four high bits pick the background; without them bit 7 means blinking
    // and is masked off. Attribute 0xCE gives background 12 with iCE and 4 without.
    const Rgb bg = vga[ice ? c.attr >> 4 : (c.attr >> 4) & 7];
    for (int r = 0; r < 16; ++r) {
      for (int px = 0; px < cw; ++px) {
        // The ninth pixel repeats column 7 for characters 0xC0 to 0xDF, which joins horizontal
        // lines across cells. For the others -1 makes it background.
        const int column = px < 8 ? px : (c.ch >= 0xC0 && c.ch <= 0xDF ? 7 : -1);
        // Bit 7 is the leftmost pixel, so column 0 shifts by 7 and column 7 by 0.
        const bool on = column >= 0 && ((glyph_row(c.ch, r) >> (7 - column)) & 1) != 0;
        pic.pixels[static_cast<std::size_t>((cy * 16 + r) * pic.width + cx * cw + px)] = on ? fg : bg;
      }
    }
  }
  return pic;
}

// Gives the first difference in reading order, for failure messages. Sizes are compared first,
// since one index means the same place only at equal widths: index 1285 in a 640-pixel picture is
// "pixel 5,2".
std::string where_they_differ(const Picture& got, const Picture& want) {
  if (got.width != want.width || got.height != want.height) {
    return std::to_string(got.width) + " x " + std::to_string(got.height) + ", not " +
           std::to_string(want.width) + " x " + std::to_string(want.height);
  }
  for (std::size_t i = 0; i < got.pixels.size(); ++i) {
    if (!(got.pixels[i] == want.pixels[i])) {
      return "pixel " + std::to_string(i % static_cast<std::size_t>(got.width)) + "," +
             std::to_string(i / static_cast<std::size_t>(got.width));
    }
  }
  return "nowhere";
}

// The PC palette has blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps
// these bits: PC 1 (blue) is ANSI 4, PC 6 (brown) is ANSI 3.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Every foreground on every background, then blinking cells, each cell a
// different glyph; and the cells it gives.
struct ColourChart {
  std::string art = "\33[0m";
  // Cells the art never reaches must look like the cleared screen, blanks in grey on black.
  Cells cells = Cells(console::screen_size, console::ScreenCell{' ', 0x07});
  ColourChart() {
    std::size_t at = 0;
    // Adds one glyph to the art and its cell to the answer. The two stay in step only because the
    // art starts at the top left and never moves the cursor itself.
    auto put = [&](const std::string& sgr, std::uint8_t ch, std::uint8_t attr) {
      art += "\33[" + sgr + "m" + static_cast<char>(ch);
      cells[at++] = console::ScreenCell{ch, attr};
    };
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        // The leading 0 clears bold and blinking left by the cell before. For foreground 12 on
        // background 1 this gives "0;1;31;44", attribute 0x1C and glyph 0x3D.
        const std::string sgr = std::string(fg >= 8 ? "0;1;" : "0;") + "3" +
                                std::to_string(ansi_of_pc[fg & 7]) + ";4" + std::to_string(ansi_of_pc[bg]);
        put(sgr, static_cast<std::uint8_t>(0x21 + bg * 16 + fg), static_cast<std::uint8_t>(bg << 4 | fg));
      }
    }
    // Blinking sets bit 7 of the attribute: bold yellow on red is 0x4E, and with blinking 0xCE.
    put("0;5;1;33;41", 0xDB, 0xCE);
    put("0;5;30;47", 0xB1, 0xF0);
    put("0;5;34;46", 0x01, 0xB1);
    // The reset brings the attribute back to 0x07, which the tests see in the reported cursor
    // line.
    art += "\33[0m";
  }
};

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep tests that run at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("ansi_picture_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_gzip(dir / "font.psf.gz", psf1_font());
    use_font(dir / "font.psf.gz");
  }
  void TearDown() override {
    ::unsetenv("ARTVIEW_FONT");
    fs::remove_all(dir);
  }

  static void use_font(const fs::path& p) { ::setenv("ARTVIEW_FONT", p.c_str(), 1); }

  struct Result {
    int code = 0;
    std::string out, err;
  };

  // Runs one render in this process and returns its exit code with what it printed. The output
  // name is relative to the test's directory, and its ending picks the format.
  Result render(const std::vector<std::string>& files, const std::string& out, bool whole = false,
                artview::BlinkRule rule = artview::BlinkRule::from_sauce) {
    artview::Options o;
    o.mode = artview::RunMode::render;
    o.render_out = (dir / out).string();
    o.render_whole = whole;
    o.blink_rule = rule;
    o.files = files;
    // An old output file would make a failed render look like a good one. A link is left in place,
    // because removing it would take away the very thing the symbolic link test sets up.
    if (!fs::is_symlink(o.render_out)) fs::remove(o.render_out);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Result r;
    r.code = artview::run_render(o);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
  }

  // Writing the same name again replaces the file, so a loop can reuse one name for its cases.
  std::string file(const std::string& name, const std::string& bytes) {
    write_all(dir / name, bytes);
    return (dir / name).string();
  }

  fs::path dir;
};

// One chart is drawn under four blink settings; only the cells with bit 7 set may change. Each
// case runs the same art, with or without a SAUCE record whose flag 0x01 asks for iCE colours.
TEST_F(PictureTest, ColoursBlinkAndIceColoursDrawnInTheFontAndTheVgaPalette) {
  const ColourChart chart;
  const std::string plain = file("chart.ans", chart.art);
  const std::string ice_sauce = file("ice.ans", with_sauce(chart.art, 0x01));
  struct Case {
    const char* what;
    std::string file;
    artview::BlinkRule rule;
    bool ice;
  };
  const Case cases[] = {
      {"no SAUCE: blinking cells in their visible phase", plain, artview::BlinkRule::from_sauce, false},
      {"--ice", plain, artview::BlinkRule::ice, true},
      {"a SAUCE that asks for iCE colours", ice_sauce, artview::BlinkRule::from_sauce, true},
      {"--blink over that SAUCE", ice_sauce, artview::BlinkRule::blink, false},
  };
  for (const Case& c : cases) {
    const Result r = render({c.file}, "chart.png", false, c.rule);
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    // The chart has 8 * 16 + 3 = 131 cells: 80 fill the first row and 51 stand in the second,
    // which leaves the cursor in column 52.
    EXPECT_EQ(r.out, "cursor=52,2 attr=0x07\n") << c.what;
    const Picture got = decode(dir / "chart.png");
    const Picture want = expected(chart.cells, c.ice, false);
    EXPECT_EQ(got.width, 640);
    EXPECT_EQ(got.height, 400);
    EXPECT_TRUE(got.pixels == want.pixels) << c.what << ": differs at " << where_they_differ(got, want);
  }
}

TEST_F(PictureTest, NinePixelCellsRepeatTheEighthColumnOfLineDrawingCharacters) {
  std::string art = "\33[1;33;44m";
  Cells cells(console::screen_size, console::ScreenCell{' ', 0x07});
  std::size_t at = 0;
  // These 44 characters and the three after them fit in one row, so no wrapping disturbs the cell
  // order. 0xB3 is a line too but lies outside the repeated range, so its ninth column stays
  // background.
  for (int ch = 0xB8; ch <= 0xE3; ++ch) {  // 0xC0-0xDF and a few on either side
    art += static_cast<char>(ch);
    cells[at++] = console::ScreenCell{static_cast<std::uint8_t>(ch), 0x1E};
  }
  art += "A\xB3\xFE";
  for (std::uint8_t ch : {std::uint8_t{0x41}, std::uint8_t{0xB3}, std::uint8_t{0xFE}})
    cells[at++] = console::ScreenCell{ch, 0x1E};
  const Result r = render({file("nine.ans", with_sauce(art, 0x04))}, "nine.png");
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture got = decode(dir / "nine.png");
  const Picture want = expected(cells, false, true);
  EXPECT_EQ(got.width, 720);
  EXPECT_EQ(got.height, 400);
  EXPECT_TRUE(got.pixels == want.pixels) << "differs at " << where_they_differ(got, want);
  // A SAUCE asking for 8-pixel letters, like none at all, gives 8.
  ASSERT_EQ(render({file("eight.ans", with_sauce(art, 0x02))}, "eight.png").code, 0);
  EXPECT_EQ(decode(dir / "eight.png").width, 640);
}

TEST_F(PictureTest, FontThatIsMissingOrNotTheVgaFontEndsTheRenderWithAClearMessage) {
  write_all(dir / "plain.psf", psf1_font());
  // 2000 bytes end inside the glyph data, in the middle of glyph 124.
  write_all(dir / "short.psf", psf1_font().substr(0, 2000));
  write_all(dir / "psf2.psf", "\x72\xb5\x4a\x86" + std::string(5000, '\0'));
  write_all(dir / "tall.psf", psf1_font(14));
  write_all(dir / "no_table.psf", psf1_font(16, false));
  write_all(dir / "wrong_order.psf", psf1_font(16, true, 0xDB));
  fs::create_symlink(dir / "plain.psf", dir / "link.psf");
  struct Case {
    const char* font;
    int code;  // 0: any failure
    const char* says;
  };
  const Case cases[] = {
      {"missing.psf.gz", 2, "cannot be opened: No such file or directory"},
      {"link.psf", 0, "cannot be opened"},  // links are not followed
      {"short.psf", 1, "is cut short"},
      {"psf2.psf", 1, "is not a PSF1 console font"},
      {"tall.psf", 1, "8 x 14 glyphs, not 8 x 16"},
      {"no_table.psf", 1, "has no Unicode table"},
      {"wrong_order.psf", 1, "is not in code page 437 order (glyph 219 is not █)"},
  };
  const std::string art = file("a.ans", "hello");
  for (const Case& c : cases) {
    use_font(dir / c.font);
    const Result r = render({art}, "a.png");
    // For the link only failure is required, not a particular exit code.
    if (c.code != 0) {
      EXPECT_EQ(r.code, c.code) << c.font;
    }
    EXPECT_NE(r.code, 0) << c.font;
    // The message has to name the font file, the reason and the package to install; no picture and
    // no cursor line may come out.
    EXPECT_NE(r.err.find((dir / c.font).string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("console-data"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.font;
    EXPECT_FALSE(fs::exists(dir / "a.png")) << c.font;
  }
  // The same font uncompressed does: gzip is not required.
  use_font(dir / "plain.psf");
  EXPECT_EQ(render({art}, "a.png").code, 0);
  EXPECT_EQ(decode(dir / "a.png").height, 400);
  // A .bin needs no font at all.
  use_font(dir / "missing.psf.gz");
  EXPECT_EQ(render({art}, "a.bin").code, 0);
}

TEST_F(PictureTest, OutMustNameAFormat) {
  const Result r = render({file("a.ans", "hello")}, "a.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("must end in .bin or .png"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  // The ending is matched without regard to case.
  EXPECT_EQ(render({file("b.ans", "hello")}, "B.PNG").code, 0);
  EXPECT_EQ(decode(dir / "B.PNG").width, 640);
}

TEST_F(PictureTest, PictureThatCannotBeWrittenEndsWithItsRunTimeErrorNumber) {
  const std::string art = file("a.ans", "hello");
  Result r = render({art}, "nowhere/a.png");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // A link is never written through.
  fs::create_symlink("/dev/full", dir / "full.png");
  // The link points at a device that refuses writes, so the message about the link shows that the
  // refusal came before any writing.
  r = render({art}, "full.png");
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_NE(r.err.find("it is a symbolic link"), std::string::npos) << r.err;
  // A full disk: the write fails, and nothing is left at the name.
  fs::create_directory(dir / "small");
  // The callback's checks run with the small file system in place; 77 as the result means it could
  // not be set up, and the test is skipped.
  const int code = test_support::in_private_tmpfs(dir / "small", [&] {
    {
      // The inner block closes the filler before the render starts, so its buffered bytes are on
      // the disk by then. Writing stops early once the stream fails.
      std::ofstream fill(dir / "small" / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 16 && fill; ++i) fill << block;
    }
    const Result full = render({art}, "small/full.png");
    EXPECT_EQ(full.code, 101) << full.err;
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
    EXPECT_EQ(full.out, "");
    EXPECT_FALSE(fs::exists(dir / "small" / "full.png"));
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

// --- --whole ---------------------------------------------------------------

std::string lines(int from, int to) {
  // Each line ends in CR LF, so the cursor stops on the row after the last: lines(1, 40) leaves it
  // on row 41, and 41 - 25 = 16 rows have scrolled off.
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// The text of row y (1-based) of a .BIN of any height, trailing blanks off.
std::string bin_row(const std::string& bin, int y) {
  // A cell is two bytes, the character and then its attribute, so row 2 begins at byte 160. The
  // file must have at least y rows.
  std::string s;
  for (int x = 0; x < 80; ++x) s.push_back(bin[static_cast<std::size_t>(((y - 1) * 80 + x) * 2)]);
  // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the result is the empty
  // string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// None of these pictures scrolls, so both outputs must match byte for byte. The three-line piece
// shows that blank rows at the bottom are then kept, not trimmed.
TEST_F(PictureTest, WholeOfAPictureThatDoesNotScrollIsThePlainRender) {
  const std::vector<std::string> pictures[] = {
      {(fixtures / "box.ans").string()},
      {file("short.ans", lines(1, 3))},
      {file("full.ans", lines(1, 24) + "last row, no line feed")},
      {file("colour.ans", "\33[44m\33[2J\33[25;1Hbottom")},
  };
  for (const auto& files : pictures) {
    for (const char* out : {"p.bin", "p.png"}) {
      ASSERT_EQ(render(files, std::string("plain_") + out).code, 0);
      const Result r = render(files, std::string("whole_") + out, true);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(read_all(dir / (std::string("whole_") + out)), read_all(dir / (std::string("plain_") + out)))
          << files[0] << " " << out;
    }
  }
}

TEST_F(PictureTest, WholeKeepsTheRowsThatScrolledOff) {
  struct Case {
    const char* what;
    std::string art;
    int rows;           // in the picture
    int scrolled;       // of them, those that scrolled off
    std::string first;  // the text of its first and last rows
    std::string last;
  };
  const Case cases[] = {
      {"40 lines: 16 scroll off, the empty cursor row is left out", lines(1, 40), 40, 16, "line 1",
       "line 40"},
      {"blank rows at the end are left out", lines(1, 30) + "\r\n\r\n\r\n", 30, 9, "line 1", "line 30"},
      {"a blank row on a colour is kept", lines(1, 30) + "\33[44m\33[K", 31, 6, "line 1", ""},
      {"a long run wraps and scrolls", std::string(80 * 30, 'w') + "end", 31, 6, std::string(80, 'w'), "end"},
      {"cursor moves do not scroll", lines(1, 26) + "\33[1;1Htop", 26, 2, "line 1", "line 26"},
  };
  for (const Case& c : cases) {
    const std::string art = file("tall.ans", c.art);
    const Result r = render({art}, "tall.bin", true);
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    const std::string bin = read_all(dir / "tall.bin");
    // The size has to hold before bin_row may index into the data.
    ASSERT_EQ(bin.size(), static_cast<std::size_t>(c.rows) * 160) << c.what;
    EXPECT_EQ(bin_row(bin, 1), c.first) << c.what;
    EXPECT_EQ(bin_row(bin, c.rows), c.last) << c.what;
    // After the rows that scrolled off comes the screen, less its blank rows.
    ASSERT_EQ(render({art}, "screen.bin").code, 0);
    const std::string screen = read_all(dir / "screen.bin");
    const std::size_t screen_at = static_cast<std::size_t>(c.scrolled) * 160;
    EXPECT_EQ(bin.substr(screen_at), screen.substr(0, bin.size() - screen_at)) << c.what;
    ASSERT_EQ(render({art}, "tall.png", true).code, 0);
    EXPECT_EQ(decode(dir / "tall.png").height, c.rows * 16) << c.what;
  }
  // Files in turn: the rows of the first scroll off under the second.
  const Result r = render({file("a.ans", lines(1, 20)), file("b.ans", lines(21, 50))}, "ab.bin", true);
  ASSERT_EQ(r.code, 0);
  const std::string bin = read_all(dir / "ab.bin");
  ASSERT_EQ(bin.size(), 50u * 160);
  for (int y = 1; y <= 50; ++y) EXPECT_EQ(bin_row(bin, y), "line " + std::to_string(y));
}

TEST_F(PictureTest, WholeKeepsAtMostItsLimitOfRows) {
  // 5000 lines scroll off 4976 rows, more than the limit of 4096. The later rows and the screen
  // are left out, yet the render succeeds and says so on stderr.
  const std::string art = file("endless.ans", lines(1, 5000));
  const Result r = render({art}, "endless.bin", true);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string bin = read_all(dir / "endless.bin");
  ASSERT_EQ(bin.size(), artview::max_whole_rows * 160);
  EXPECT_EQ(bin_row(bin, 1), "line 1");
  EXPECT_EQ(bin_row(bin, 4096), "line 4096");
  EXPECT_NE(r.err.find("keeps the first 4096"), std::string::npos) << r.err;
}

}  // namespace
