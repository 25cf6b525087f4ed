// artview --record: each format read back by our own readers (a cast
// through libvterm, a GIF through giflib, a video through libavformat and
// libavcodec) against --render's screen and picture, the clock's times, the
// seed, and the ways a recording fails.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "artview/options.h"
#include "artview/png_picture.h"
#include "artview/record.h"
#include "artview/render.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_diff.h"
#include "console/true_colours.h"
#include "support/png_pixels.h"
#include "support/private_tmpfs.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Pieces made here: colours, a tall one that scrolls, blinking cells.
std::string colour_piece() {
  // The opening line uses bright yellow on blue, which CastColoursAreTheOnesAskedFor looks for in
  // the recorded bytes, so changing these colours changes what that test must search for. The
  // whole piece is 661 bytes long, which at level 1 makes 1.322 s of drawing.
  std::string s = "\x1b[0;1;33;44m Quorvane \x1b[0;36m records\r\n";
  for (int row = 0; row < 12; ++row) {
    // The foreground cycles with period 7 and the background with period 8, so neighbouring rows
    // differ in both. Row 9, for example, gets 33 and 41. Each row is also one cell longer than
    // the one before, from 30 up to 41 cells.
    s += "\x1b[" + std::to_string(31 + row % 7) + ";4" + std::to_string(row % 8) + "m";
    for (int col = 0; col < 30 + row; ++col) s += static_cast<char>(0xB0 + (row + col) % 4);
    s += "\x1b[0m\r\n";
  }
  // The cursor jumps back up to row 10, column 50, beside the 38 cells that the loop has put
  // there. A recording must therefore follow absolute cursor moves as well as text that runs
  // downwards. Full and half blocks are drawn here too.
  s += "\x1b[10;50H\x1b[1;35m\xDB\xDB\xDC\xDF done\x1b[0m";
  return s;
}

std::string tall_piece() {
  std::string s;
  for (int row = 1; row <= 40; ++row)
    s += "\x1b[" + std::to_string(30 + row % 8) + "mline " + std::to_string(row) + "\r\n";
  return s;
}

// A SAUCE record (with its end-of-file mark or without) for a character
// piece of the given width.
std::string sauce_record(int width, bool eof_mark) {
  // The fields below add up to 128 bytes after the optional mark. Readers find the record by
  // counting back from the end of the file, so a field of the wrong length would shift all that
  // follow it, the width included.
  std::string r = eof_mark ? "\x1A" : "";
  r += "SAUCE00";
  // The title is padded with blanks and then cut to exactly 35 bytes, whatever its own length. The
  // dialect test searches the recorded output for this title to prove that the record was not
  // drawn.
  r += (std::string("Wide Lights") + std::string(35, ' ')).substr(0, 35);
  r += std::string(40, ' ') + "20260101";
  // Runs of zero bytes are built by count, because a string literal appended with += would end at
  // its first zero and add nothing.
  r += std::string(4, '\0');
  r += '\x01';  // character
  r += '\x01';  // ANSI
  // The width is stored low byte first: 160 becomes A0 00 and 80 becomes 50 00. The 25 and the
  // zero after it give the number of rows in the same way.
  r += static_cast<char>(width & 0xFF);
  r += static_cast<char>(width >> 8);
  r += static_cast<char>(25);
  r += '\0';
  r += std::string(4, '\0');
  r += '\0';  // no comments
  r += '\0';  // flags
  r += std::string(22, '\0');
  return r;
}

// 160 columns: rows that wrap at the SAUCE width, and text past column 80.
std::string wide_piece() {
  std::string s;
  // No line feed ends a row here, so the piece depends on wrapping after exactly 160 cells. On an
  // 80-column canvas the same bytes would fill 16 rows instead of 8. The letter in every twentieth
  // column makes a shifted row show up as wrong glyphs.
  for (int row = 0; row < 8; ++row) {
    s += "\x1b[0;" + std::to_string(31 + row % 7) + ";4" + std::to_string((row + 3) % 8) + "m";
    for (int col = 0; col < 160; ++col)
      s += static_cast<char>(col % 20 == 0 ? 'A' + row : 0xB0 + (row + col) % 4);
  }
  // Both cursor moves go past column 80, where a canvas of the usual width has no cell. The last
  // text covers columns 155 to 159 and stops one cell before the edge, so it does not wrap.
  s += "\x1b[0m\x1b[12;120H\x1b[1;33mfar right\x1b[14;155Hedge!\x1b[0m";
  return s + sauce_record(160, true);
}

// 24-bit colours (ESC [ 1 ; R ; G ; B t the foreground, 0 the
// background) on full blocks and blanks, no SAUCE.
std::string true_colour_piece() {
  std::string s;
  // Each of the 40 steps writes a full block and a blank, which fills 80 columns. Red follows from
  // the row, and green and blue from the row and col % 8, so there are at most 80 foregrounds and
  // 80 backgrounds. With black they fit one table of 256, which the exact GIF comparison needs.
  for (int row = 0; row < 10; ++row) {
    for (int col = 0; col < 40; ++col) {
      // Few enough colours for one table of 256.
      const int r = row * 25, g = col % 8 * 32, b = (row + col) % 4 * 80;
      // Row 2, col 3 gives r = 50, g = 96 and b = 5 % 4 * 80 = 80, so this block is 50;96;80. The
      // blank after it uses the same three numbers in another order, 80;50;96, so a mix-up of
      // foreground and background changes the colour.
      s += "\x1b[1;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "t\xDB";
      s += "\x1b[0;" + std::to_string(b) + ";" + std::to_string(r) + ";" + std::to_string(g) + "t ";
    }
    s += "\r\n";
  }
  return s;
}

// A SAUCE record right after the picture, with no end-of-file mark.
std::string sauce_without_eof_piece() {
  // The record starts directly after the line feed of the picture, so only its own contents tell a
  // reader where the art stops. A reader that waits for the 1A byte would draw the record as text.
  return "\x1b[1;32mart ends here\x1b[0m\r\n" + sauce_record(80, false);
}

// iCE colours asked for by the piece itself.
std::string ice_sequence_piece() { return "\x1b[?33h\x1b[0;5;37;41mBRIGHT\x1b[0;5;30;46m BACK \x1b[0m"; }

// Blinking cells stand on both sides of steady ones, so a blink phase that blanks the whole line
// or only its first part does not give the right picture. The first word also has a background,
// which stays visible while its glyphs are blank.
std::string blink_piece() { return "\x1b[0;5;31;42mBLINK\x1b[0m steady \x1b[5;37mtoo\x1b[0m"; }

struct Piece {
  const char* name;
  std::string (*bytes)();
};
// These two pieces need no SAUCE width and no iCE colours, so their tests can compare against a
// plain 80 by 25 screen. Pieces that need more stand in dialect_cases.
const Piece pieces[] = {{"colour", colour_piece}, {"tall", tall_piece}};

void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Settings not passed here, such as the colours, the blink rule and the music, keep their
// defaults. Tests that need others set them on the returned value before recording.
artview::Options record_options(const std::string& out, const std::vector<std::string>& files, int pace,
                                int seconds_after, std::uint64_t seed) {
  artview::Options o;
  o.mode = artview::RunMode::record;
  o.record.out = out;
  o.record.pace = pace;
  o.record.seconds_after = seconds_after;
  o.record.seed = seed;
  o.files = files;
  return o;
}

// The screen --render leaves: its cells from a .bin.
std::vector<console::ScreenCell> rendered_cells(const std::vector<std::string>& files) {
  // The .bin ending of render_out selects the cell dump, and rendered_png below gets a PNG by its
  // ending in the same way. Standard output is captured and dropped so that the renderer's own
  // text does not mix with the test's.
  artview::Options o;
  o.mode = artview::RunMode::render;
  o.render_out = "render.bin";
  o.files = files;
  testing::internal::CaptureStdout();
  EXPECT_EQ(artview::run_render(o), 0);
  testing::internal::GetCapturedStdout();
  const std::string bytes = read_file("render.bin");
  std::vector<console::ScreenCell> cells;
  // Each cell takes two bytes, first the character and then the attribute, row by row. An 80 by 25
  // screen gives 4000 bytes and 2000 cells. Callers compare the number of cells with the canvas
  // before they index into it.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    cells.push_back({static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1])});
  return cells;
}

// The RGB pixels of --render's PNG, one palette index a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<artview::Rgb> pixels;
};

Picture rendered_png(const std::vector<std::string>& files,
                     artview::BlinkRule rule = artview::BlinkRule::from_sauce) {
  // The blink rule must be the one the recording used, since the same attribute byte gives a dark
  // or a bright background depending on it. The default leaves the choice to the piece.
  artview::Options o;
  o.mode = artview::RunMode::render;
  o.render_out = "render.png";
  o.files = files;
  o.blink_rule = rule;
  testing::internal::CaptureStdout();
  EXPECT_EQ(artview::run_render(o), 0);
  testing::internal::GetCapturedStdout();
  return test_support::read_png_rgb<Picture>("render.png");
}

// ---- a small cast player ----------------------------------------------

struct CastEvent {
  // The time is in seconds from the start of the show, not from the previous event, so the last
  // event's time is the length of the whole recording. The data has its JSON escapes already
  // resolved.
  double at = 0;
  std::string data;
};
struct Cast {
  std::string header;
  std::vector<CastEvent> events;
  // It is cleared on the first fault and never set again. The reader still goes on through the
  // remaining lines, so a test can report the bad form and look at the events as well.
  bool well_formed = true;
};

void append_utf8(char32_t u, std::string& out) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The JSON string starting at s[i] (its opening quote); i ends past it.
bool json_string(const std::string& s, std::size_t& i, std::string& out) {
  // Text is appended to out without clearing it first, so the caller passes an empty string. On
  // failure out keeps what was read up to that point, and i stays near the fault. A position past
  // the end, npos included, fails here.
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    // The cast matters where char is signed: the bytes of a UTF-8 character are then negative and
    // would count as raw controls, which would reject each block glyph of a cast.
    if (static_cast<unsigned char>(c) < 0x20) return false;  // raw controls are not JSON
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        // At this point i is on the u, so the four digits are at i + 1 to i + 4 and the last of
        // them must still lie inside the string. Adding 4 leaves i on the last digit, and the
        // loop's own step moves past it.
        if (i + 4 >= s.size()) return false;
        append_utf8(static_cast<char32_t>(std::stoul(s.substr(i + 1, 4), nullptr, 16)), out);
        i += 4;
        break;
      }
      default: return false;
    }
  }
  return false;
}

Cast read_cast(const std::string& path) {
  Cast cast;
  std::ifstream in(path);
  // The first line is the header and is kept as text. Each later line must be one complete event
  // array, so an event broken over two lines makes the cast badly formed.
  std::getline(in, cast.header);
  for (std::string line; std::getline(in, line);) {
    CastEvent e;
    std::size_t comma = line.find(',');
    if (line.empty() || line[0] != '[' || comma == std::string::npos) {
      cast.well_formed = false;
      continue;
    }
    // The number stands between the bracket and the first comma. In [1.5, "o", "x"] the comma is
    // at 4, so the three characters from position 1 are read, giving 1.5.
    e.at = std::stod(line.substr(1, comma - 1));
    std::size_t i = line.find('"', comma);
    std::string kind;
    if (!json_string(line, i, kind) || kind != "o") cast.well_formed = false;
    // The search goes on from where the first string ended, so it finds the opening quote of the
    // data. If no quote was found before, i is npos and this search gives npos too, which the next
    // test catches. After the data only the closing bracket may follow.
    i = line.find('"', i);
    if (i == std::string::npos || !json_string(line, i, e.data) || line.substr(i) != "]")
      cast.well_formed = false;
    cast.events.push_back(std::move(e));
  }
  return cast;
}

// A terminal that plays the events: libvterm, 25 rows of `width` columns.
struct Player {
  VTerm* vt;
  VTermScreen* screen = nullptr;
  // Input is decoded as UTF-8, which is how the cast writes its glyphs. The mode is set before any
  // input, and the screen is reset once before its cells can be read. The width must equal the
  // header's, or long rows would wrap at the wrong column.
  explicit Player(int width = console::screen_width) : vt(vterm_new(console::screen_height, width)) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Player() { vterm_free(vt); }
  void play(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
    return c;
  }
  // The colour is taken by value because the conversion rewrites it in place. Palette entries and
  // default colours become RGB too, so recordings in different colour modes can be compared with
  // the same expected values.
  artview::Rgb rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
};

artview::Rgb vga(int index) { return artview::vga_palette[static_cast<std::size_t>(index)]; }

// The "width" of a cast's header.
int header_width(const std::string& header) {
  // The key includes the blank after the colon, so the header must be spaced in just that way. The
  // number ends at the next character that is not a digit: "width": 160, gives 160. A header
  // without the key gives 0, which matches no canvas.
  const std::string key = "\"width\": ";
  const std::size_t at = header.find(key);
  return at == std::string::npos ? 0 : std::stoi(header.substr(at + key.size()));
}

// The cells where a played cast differs from --render's: the glyph and
// the colours of its .bin (blink as bright with iCE), and for full blocks
// and blanks the very colour of --render's PNG at the cell's middle (true
// colours included), the colour a full block or a blank cannot show left
// out.
int cells_unlike_render(const Player& player, int width, const std::vector<console::ScreenCell>& expected,
                        const Picture& png, bool ice) {
  int wrong = 0;
  for (int y = 0; y < console::screen_height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Both expected and png must belong to a canvas of this width, because the indexes are
      // computed from it without a check. The callers assert the number of cells and the width of
      // the picture first.
      const console::ScreenCell want = expected[static_cast<std::size_t>(y * width + x)];
      const VTermScreenCell got = player.cell(x, y);
      const bool blank = console::blank_glyph(want.ch);
      // libvterm reports 0 for a cell in which nothing has been written, and a recorder may leave
      // such cells alone or write a blank. Both count as a blank here.
      const char32_t shown = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
      const bool same_glyph = blank ? shown == U' ' : shown == cp437::to_unicode[want.ch];
      const artview::Rgb middle =
          png.pixels[static_cast<std::size_t>((y * artview::glyph_height + 8) * png.width + x * 8 + 3)];
      const artview::Rgb fg = want.ch == 0xDB ? middle : vga(want.attr & 0x0F);
      // The top bit of the attribute is blink or a bright background. For C7, blinking light grey
      // on red, the background is colour 4 without iCE and colour 12 with it.
      const artview::Rgb bg = blank ? middle : vga((want.attr >> 4) & (ice ? 0x0F : 0x07));
      const bool same_fg = blank || player.rgb(got.fg) == fg;
      const bool same_bg = want.ch == 0xDB || player.rgb(got.bg) == bg;  // a full block hides it
      // All wrong cells are counted, but only the first five are reported, so a shifted screen
      // does not flood the log. Adding 0 makes the colour components print as numbers instead of
      // characters. They come out in hex, because std::hex stays in force after the glyph.
      if (!(same_glyph && same_fg && same_bg) && ++wrong <= 5)
        ADD_FAILURE() << "cell " << x << "," << y << " shows U+" << std::hex << static_cast<int>(shown)
                      << " fg " << player.rgb(got.fg).r + 0 << "," << player.rgb(got.fg).g + 0 << ","
                      << player.rgb(got.fg).b + 0 << " for " << fg.r + 0 << "," << fg.g + 0 << ","
                      << fg.b + 0;
    }
  }
  return wrong;
}

// ---- the fixture --------------------------------------------------------

class Record : public ::testing::Test {
 protected:
  // The scratch directory is made anew for each test and dropped in TearDown, which runs even when
  // an ASSERT has ended the test early. Files such as piece.ans and render.bin can therefore have
  // the same names in all tests.
  void SetUp() override { scratch.emplace("record_test"); }
  void TearDown() override { scratch.reset(); }

  // Records and returns the exit code, with stderr kept.
  int record(const artview::Options& o, std::unique_ptr<artview::SoundSource> sound = {}) {
    // errors is replaced on each call, so a loop over cases sees only the messages of its latest
    // recording. The sound source is handed over for good. Without one, run_record gets a null
    // pointer.
    testing::internal::CaptureStderr();
    const int code = artview::run_record(o, std::move(sound));
    errors = testing::internal::GetCapturedStderr();
    return code;
  }

  std::optional<test_support::ScratchDir> scratch;
  std::string errors;
};

// Level 1 pauses 2 ms before every byte.
std::int64_t level_one_ms(const std::string& bytes) { return 2 * static_cast<std::int64_t>(bytes.size()); }

TEST_F(Record, CastPlaysToTheRenderedScreenAndItsTimesAddUpToTheDisplays) {
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    const std::string bytes = piece.bytes();
    write_file("piece.ans", bytes);
    ASSERT_EQ(record(record_options("show.cast", {"piece.ans"}, 1, 3, 1)), 0) << errors;
    const Cast cast = read_cast("show.cast");
    EXPECT_TRUE(cast.well_formed);
    EXPECT_NE(cast.header.find("\"version\": 2"), std::string::npos) << cast.header;
    EXPECT_NE(cast.header.find("\"width\": 80, \"height\": 25"), std::string::npos) << cast.header;
    // The checks on timing compare neighbouring events and leave out the last two, so with fewer
    // than three events they would pass without having looked at anything.
    ASSERT_GE(cast.events.size(), 3u);
    for (std::size_t i = 1; i < cast.events.size(); ++i) EXPECT_LE(cast.events[i - 1].at, cast.events[i].at);
    // The drawing takes its pauses, then the final screen is held.
    const double display_s = static_cast<double>(level_one_ms(bytes)) / 1000.0 + 3.0;
    // The tall piece has 551 bytes, so its drawing takes 1.102 s, and with 3 s of hold the last
    // event must come at 4.102 s. Half a millisecond is allowed for rounding.
    EXPECT_NEAR(cast.events.back().at, display_s, 0.0005);
    // Updates come at the terminal's pace: never two in the same 16 ms
    // while it draws (the last two: the screen the prompt forces at the
    // end, then the end of the hold).
    for (std::size_t i = 2; i + 2 < cast.events.size(); ++i)
      EXPECT_GE(cast.events[i].at - cast.events[i - 1].at, 0.0166) << "event " << i;

    // The events are played in full before any cell is read, since later ones overwrite earlier
    // ones. Only the state after the last event can match what --render leaves.
    Player player;
    for (const CastEvent& e : cast.events) player.play(e.data);
    const std::vector<console::ScreenCell> expected = rendered_cells({"piece.ans"});
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(console::screen_size));
    int wrong = 0;
    for (int y = 0; y < console::screen_height; ++y) {
      for (int x = 0; x < console::screen_width; ++x) {
        const console::ScreenCell want = expected[static_cast<std::size_t>(y * console::screen_width + x)];
        const VTermScreenCell got = player.cell(x, y);
        const bool blank = console::blank_glyph(want.ch);
        const char32_t shown = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
        const bool same_glyph = blank ? shown == U' ' : shown == cp437::to_unicode[want.ch];
        // A blank shows no foreground, so a recorder may leave any colour there. The background
        // counts in all cells here, full blocks included, unlike in cells_unlike_render.
        const bool same_fg = blank || player.rgb(got.fg) == vga(want.attr & 0x0F);
        const bool same_bg = player.rgb(got.bg) == vga((want.attr >> 4) & 0x07);
        if (!(same_glyph && same_fg && same_bg) && ++wrong <= 5) ADD_FAILURE() << "cell " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Record, CastColoursAreTheOnesAskedFor) {
  write_file("piece.ans", colour_piece());
  struct Case {
    console::ColourMode colours;
    const char* has;
    const char* lacks;
  };
  // The text begins with bright yellow on blue. Yellow is 255;255;85 in the palette, and 227 is
  // the xterm cube entry for it, 16 + 36 * 5 + 6 * 5 + 1. As 16-colour code it is 93. Each case
  // also names a form that must not occur, so a recorder that mixes modes fails.
  const Case cases[] = {
      {console::ColourMode::automatic, "38;2;255;255;85", "38;5;"},
      {console::ColourMode::direct, "48;2;0;0;170", "38;5;"},
      {console::ColourMode::indexed256, "38;5;227", "38;2;"},
      {console::ColourMode::ansi16, "93", "38;2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has);
    artview::Options o = record_options("show.cast", {"piece.ans"}, 4, 0, 1);
    o.colours = c.colours;
    ASSERT_EQ(record(o), 0) << errors;
    std::string all;
    // The data is joined before the search, so a sequence that is split over two events is still
    // found. The loop ranges over a member of the temporary Cast, which keeps the whole Cast alive
    // until the loop ends.
    for (const CastEvent& e : read_cast("show.cast").events) all += e.data;
    EXPECT_NE(all.find(c.has), std::string::npos);
    EXPECT_EQ(all.find(c.lacks), std::string::npos);
  }
}

// Pieces each drawn in its dialect on its canvas: the width the header
// gives, the cells and colours of --render.
struct DialectCase {
  const char* name;
  std::string (*bytes)();
  int width;  // the SAUCE width, or 80
  bool ice;   // the piece asks for iCE colours
};
// All the tests of dialects run over this table, so a piece added here is checked in the cast, the
// GIF and the video. Its exact GIF comparison needs at most 256 colours in a frame.
const DialectCase dialect_cases[] = {
    {"160 columns", wide_piece, 160, false},
    {"24-bit colours", true_colour_piece, 80, false},
    {"SAUCE without an end-of-file mark", sauce_without_eof_piece, 80, false},
    {"iCE by ESC[?33h", ice_sequence_piece, 80, true},
};

TEST_F(Record, CastPlaysEachPieceInItsDialectToTheRenderedCellsAtTheCanvasWidth) {
  for (const DialectCase& c : dialect_cases) {
    SCOPED_TRACE(c.name);
    write_file("piece.ans", c.bytes());
    ASSERT_EQ(record(record_options("show.cast", {"piece.ans"}, 3, 1, 1)), 0) << errors;
    const Cast cast = read_cast("show.cast");
    EXPECT_TRUE(cast.well_formed);
    // This is an ASSERT because the player is built with that width and the cell comparison below
    // uses it for its indexes. Going on with a different width would read the wrong cells or run
    // past the end of the vectors.
    ASSERT_EQ(header_width(cast.header), c.width) << cast.header;
    Player player(header_width(cast.header));
    std::string all;
    for (const CastEvent& e : cast.events) {
      player.play(e.data);
      all += e.data;
    }
    // The SAUCE record is never drawn.
    EXPECT_EQ(all.find("SAUCE"), std::string::npos);
    EXPECT_EQ(all.find("Wide Lights"), std::string::npos);
    const std::vector<console::ScreenCell> expected = rendered_cells({"piece.ans"});
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.width * console::screen_height));
    const Picture png = rendered_png({"piece.ans"});
    // A cell is 8 pixels wide, so the 160-column piece must give a picture of 1280 pixels.
    // cells_unlike_render relies on this when it takes the pixel at the middle of a cell.
    ASSERT_EQ(png.width, c.width * 8);
    EXPECT_EQ(cells_unlike_render(player, c.width, expected, png, c.ice), 0);
  }
}

TEST_F(Record, CastTrueColoursFollowTheColoursAskedFor) {
  write_file("piece.ans", true_colour_piece());
  struct Case {
    // This is a std::string and not a pointer because the indexed case builds its text at run
    // time. 326050 in hex is the colour 50;96;80, and the palette number nearest to it must appear
    // in place of the exact values.
    console::ColourMode colours;
    std::string has;
    std::string lacks;
  };
  // The fourth block of the third row: foreground 50;96;80.
  const Case cases[] = {
      {console::ColourMode::direct, "38;2;50;96;80", "38;5;"},
      {console::ColourMode::indexed256, "38;5;" + std::to_string(console::nearest_xterm256(0x326050)),
       "38;2;50;96;80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has);
    artview::Options o = record_options("show.cast", {"piece.ans"}, 4, 0, 1);
    o.colours = c.colours;
    ASSERT_EQ(record(o), 0) << errors;
    std::string all;
    for (const CastEvent& e : read_cast("show.cast").events) all += e.data;
    EXPECT_NE(all.find(c.has), std::string::npos);
    EXPECT_EQ(all.find(c.lacks), std::string::npos);
  }
}

// asciinema's own reader of casts (in the Python that runs asciinema)
// gives the same events.
constexpr const char* asciinema_python = "sed -n '1s/^#!//p' \"$(command -v asciinema)\"";
// The text starts with a blank because it is put directly after the interpreter's path to form one
// shell command. Standard output goes to replay.txt for the comparison, and errors go to
// replay.err, which is shown if the command fails.
constexpr const char* asciinema_reader =
    " -c 'import sys\n"
    "from asciinema.asciicast import open_from_url\n"
    "with open_from_url(sys.argv[1]) as a:\n"
    "  sys.stdout.write(\"\".join(d for t, k, d in a.stdout_events()))' show.cast > replay.txt 2> replay.err";

TEST_F(Record, AsciinemaReadsTheCast) {
  // The shell replaces this by the path on the first line of the asciinema script. The module is
  // then looked for in the Python that asciinema itself uses, which need not be the first python
  // on the path.
  const std::string python = "$(" + std::string(asciinema_python) + ")";
  // The command succeeds only if asciinema is found and its Python can import the module. Any
  // other result skips the test, so a machine without it does not report a failure.
  if (std::system(
          ("command -v asciinema >/dev/null && " + python + " -c 'import asciinema' 2>/dev/null").c_str()) !=
      0)
    GTEST_SKIP() << "asciinema is not installed";
  write_file("piece.ans", colour_piece());
  ASSERT_EQ(record(record_options("show.cast", {"piece.ans"}, 2, 1, 5)), 0) << errors;
  const Cast cast = read_cast("show.cast");
  std::string all;
  for (const CastEvent& e : cast.events) all += e.data;
  ASSERT_EQ(std::system((python + asciinema_reader).c_str()), 0) << read_file("replay.err");
  EXPECT_EQ(read_file("replay.txt"), all);
}

// ---- GIF ----------------------------------------------------------------

struct GifShow {
  int width = 0;
  int height = 0;
  std::vector<int> delays_cs;
  std::vector<std::vector<artview::Rgb>> canvases;  // the picture after each frame
};

GifShow read_gif(const std::string& path) {
  GifShow show;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  // The order of the two conditions keeps DGifSlurp from being called on a null file. When opening
  // worked but reading did not, the file still has to be closed. The empty show that is returned
  // then fails the caller's size checks.
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read " << path;
    if (gif) DGifCloseFile(gif, &error);
    return show;
  }
  show.width = gif->SWidth;
  show.height = gif->SHeight;
  // One canvas is carried from frame to frame, so a frame that covers only a part changes just its
  // own rectangle and the rest stays as the earlier frames left it. Each pixel of a frame is
  // painted, whatever its index.
  std::vector<artview::Rgb> canvas(static_cast<std::size_t>(show.width * show.height));
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    show.delays_cs.push_back(gcb.DelayTime);
    // A frame's own colour table comes before the one shared by the file. The same index can mean
    // different colours in two frames, so the pixels are turned into RGB here and not compared as
    // indexes.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        // The frame's offset is added in both directions. With a 640-pixel screen, the first pixel
        // of a frame at Left 8 and Top 16 goes to 16 * 640 + 8 = 10248.
        canvas[static_cast<std::size_t>((d.Top + y) * show.width + d.Left + x)] = {c.Red, c.Green, c.Blue};
      }
    }
    show.canvases.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return show;
}

int sum(const std::vector<int>& v) {
  int s = 0;
  for (const int x : v) s += x;
  return s;
}

TEST_F(Record, GifEndsOnThePngRenderWithTheClocksDelays) {
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    const std::string bytes = piece.bytes();
    write_file("piece.ans", bytes);
    ASSERT_EQ(record(record_options("show.gif", {"piece.ans"}, 1, 2, 1)), 0) << errors;
    const GifShow show = read_gif("show.gif");
    const Picture png = rendered_png({"piece.ans"});
    ASSERT_EQ(show.width, png.width);
    ASSERT_EQ(show.height, png.height);
    ASSERT_GE(show.canvases.size(), 3u);
    // The comparison is wrapped in EXPECT_TRUE so that a mismatch reports one line and does not
    // print two vectors with a whole picture of pixels each. The match must be exact, since GIF
    // loses nothing when the colours fit the table.
    EXPECT_TRUE(show.canvases.back() == png.pixels);
    // Milliseconds divided by 10 give the hundredths that GIF delays count in. The tall piece
    // takes 110.2 for drawing and 200 for the hold, 310.2 in all. One percent is allowed because
    // each delay is a whole number.
    const double display_cs = static_cast<double>(level_one_ms(bytes)) / 10.0 + 200.0;
    EXPECT_NEAR(sum(show.delays_cs), display_cs, display_cs / 100.0);
    // Every frame but the last stays on the screen for a while: steps
    // closer than 10 ms have merged.
    for (std::size_t i = 0; i + 1 < show.delays_cs.size(); ++i)
      EXPECT_GT(show.delays_cs[i], 0) << "frame " << i;
  }
}

TEST_F(Record, GifOfEachPieceEndsOnItsPngRenderAtTheCanvasWidth) {
  for (const DialectCase& c : dialect_cases) {
    SCOPED_TRACE(c.name);
    write_file("piece.ans", c.bytes());
    ASSERT_EQ(record(record_options("show.gif", {"piece.ans"}, 3, 1, 1)), 0) << errors;
    const GifShow show = read_gif("show.gif");
    const Picture png = rendered_png({"piece.ans"});
    ASSERT_EQ(png.width, c.width * 8);
    ASSERT_EQ(show.width, png.width);
    ASSERT_EQ(show.height, png.height);
    ASSERT_FALSE(show.canvases.empty());
    // The exact match covers the 24-bit piece as well, whose colours fit one table. A recorder
    // that rounded them to a fixed palette would fail on that piece and pass the others.
    EXPECT_TRUE(show.canvases.back() == png.pixels);
  }
}

TEST_F(Record, GifFramesOfMoreThan256ColoursTakeTheNearestXterm256Colours) {
  std::string s;
  // The 20 rows and 40 steps give 800 different backgrounds, with red up to 228, green up to 234
  // and blue fixed at 77. All of them are on the screen at once, so a frame with the whole screen
  // cannot keep them exact.
  for (int row = 0; row < 20; ++row) {
    for (int col = 0; col < 40; ++col)
      s += "\x1b[0;" + std::to_string(row * 12) + ";" + std::to_string(col * 6) + ";77t  ";
    s += "\r\n";
  }
  write_file("piece.ans", s);
  ASSERT_EQ(record(record_options("show.gif", {"piece.ans"}, 4, 0, 1)), 0) << errors;
  const GifShow show = read_gif("show.gif");
  const Picture png = rendered_png({"piece.ans"});
  ASSERT_EQ(show.width, png.width);
  ASSERT_FALSE(show.canvases.empty());
  int worst = 0;
  bool inexact = false;
  for (std::size_t i = 0; i < png.pixels.size(); ++i) {
    const artview::Rgb a = show.canvases.back()[i];
    const artview::Rgb b = png.pixels[i];
    inexact = inexact || !(a == b);
    // The error is the largest difference in any one channel of any pixel. The widest gap in the
    // xterm cube lies between 0 and 95, so the nearest entry is at most 47.5 away in a channel.
    worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }
  EXPECT_TRUE(inexact);  // 800 colours do not fit one table
  EXPECT_LE(worst, 48);  // half the widest step of the xterm cube
}

TEST_F(Record, GifBlinksBlinkingCellsAndIceShowsThemBright) {
  write_file("blink.ans", blink_piece());
  struct Case {
    const char* name;
    artview::BlinkRule rule;
    bool blinks;
  };
  for (const Case& c :
       {Case{"blink", artview::BlinkRule::blink, true}, Case{"ice", artview::BlinkRule::ice, false}}) {
    SCOPED_TRACE(c.name);
    // Nothing is left to draw after the first moment at level 4, so almost all frames come from
    // the 3 s hold. At 267 ms a phase that is about eleven phases, well above the three of each
    // kind asked for below.
    artview::Options o = record_options("blink.gif", {"blink.ans"}, 4, 3, 1);
    o.blink_rule = c.rule;
    ASSERT_EQ(record(o), 0) << errors;
    const GifShow show = read_gif("blink.gif");
    const Picture png = rendered_png({"blink.ans"}, c.rule);
    // The held screen: the picture as rendered, and with blinking on, the
    // same with the blinking cells blank, in turn every 267 ms.
    std::vector<std::size_t> shown_frames;
    std::vector<std::size_t> other_frames;
    // Each frame is put into one of two groups by whether it equals the rendered picture, which
    // has all cells lit. The second group would also take a frame that is simply wrong, so the
    // checks on alternation and times below are needed too.
    for (std::size_t i = 0; i < show.canvases.size(); ++i)
      (show.canvases[i] == png.pixels ? shown_frames : other_frames).push_back(i);
    ASSERT_FALSE(shown_frames.empty());
    if (c.blinks) {
      EXPECT_GE(shown_frames.size(), 3u);
      EXPECT_GE(other_frames.size(), 3u);
      // The first and the last frame are left out of the timing check, because the start of the
      // drawing and the end of the hold can cut them short. GIF delays are whole hundredths, so
      // 26.7 can only appear as 26 or 27.
      for (std::size_t i = 1; i + 1 < show.delays_cs.size(); ++i) {
        EXPECT_NE(show.canvases[i] == png.pixels, show.canvases[i - 1] == png.pixels) << "frame " << i;
        EXPECT_NEAR(show.delays_cs[i], 26.7, 1.0) << "frame " << i;
      }
    } else {
      EXPECT_EQ(show.canvases.size(), 1u);  // drawn at once at level 4, then held
    }
    // With or without blinking, the delays must add up to the 3 s of hold, since blinking divides
    // the time and must not add to it.
    EXPECT_NEAR(sum(show.delays_cs), 300, 3);
  }
}

// ---- video --------------------------------------------------------------

// A tone for the sound track: 440 Hz for the given seconds.
class Tone final : public artview::SoundSource {
 public:
  explicit Tone(double seconds) : left_(static_cast<std::size_t>(seconds * artview::sound_rate)) {}
  // The return value counts single samples, two for each moment, and 0 means the sound is over.
  // Only whole pairs are written, so an odd last place in the span stays untouched. at_ goes on
  // from call to call, which keeps the wave free of jumps between blocks.
  std::size_t read(std::span<std::int16_t> interleaved) override {
    std::size_t n = 0;
    for (; n + 1 < interleaved.size() && left_ > 0; n += 2, --left_, ++at_) {
      // A peak of 8000 out of 32768 is 0.244, and a sine's mean absolute value is 0.637 of its
      // peak, so the decoded level is about 0.155. The video test asks for more than 0.1.
      const auto v = static_cast<std::int16_t>(
          8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(at_) / artview::sound_rate));
      interleaved[n] = v;
      interleaved[n + 1] = v;
    }
    return n;
  }

 private:
  std::size_t left_;
  std::size_t at_ = 0;
};

struct VideoFacts {
  std::vector<AVCodecID> streams;
  int frames = 0;                       // decoded video frames
  double audio_seconds = 0;             // decoded sound
  double audio_level = 0;               // its mean absolute sample, 0 to 1
  std::vector<std::uint8_t> last_luma;  // of the last frame, width x height
  int width = 0;
  int height = 0;
};

// It reads the file from start to end in one pass and keeps only totals and the last picture. When
// the file cannot be opened, the facts stay empty and the caller's checks fail on them.
VideoFacts read_video(const std::string& path) {
  VideoFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "libavformat cannot open " << path;
    return facts;
  }
  avformat_find_stream_info(format, nullptr);
  // The decoders stand in the order of the file's streams, because each packet names its stream by
  // number and that number is used as the index.
  std::vector<AVCodecContext*> decoders;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    facts.streams.push_back(par->codec_id);
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* d = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d, par);
    avcodec_open2(d, codec, nullptr);
    decoders.push_back(d);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double level_sum = 0;
  std::int64_t level_count = 0;
  // A decoder may give no frame or several for one packet, so it is asked until it has none left.
  // The same frame object is filled again each time, so all that is needed from it is copied or
  // counted here.
  auto drain = [&](AVCodecContext* d) {
    while (avcodec_receive_frame(d, frame) == 0) {
      if (d->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++facts.frames;
        facts.width = frame->width;
        facts.height = frame->height;
        facts.last_luma.resize(static_cast<std::size_t>(frame->width * frame->height));
        // Rows are copied one at a time because linesize may be larger than the width, with
        // padding after each row. Each new frame overwrites the last, so in the end the final
        // picture is left.
        for (int y = 0; y < frame->height; ++y)
          std::copy_n(frame->data[0] + y * frame->linesize[0], frame->width,
                      facts.last_luma.data() + static_cast<std::size_t>(y * frame->width));
      } else if (d->codec_type == AVMEDIA_TYPE_AUDIO) {
        facts.audio_seconds += static_cast<double>(frame->nb_samples) / frame->sample_rate;
        // Only the float formats are measured, and only the first plane, which in the planar
        // format is one channel. That is enough for the tone, as both its channels are the same.
        if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
          const auto* f = reinterpret_cast<const float*>(frame->data[0]);
          for (int i = 0; i < frame->nb_samples; ++i, ++level_count) level_sum += std::fabs(f[i]);
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    AVCodecContext* d = decoders[static_cast<std::size_t>(packet->stream_index)];
    if (avcodec_send_packet(d, packet) == 0) drain(d);
    av_packet_unref(packet);
  }
  // A null packet tells a decoder that no more input comes, and it then hands out the frames it
  // has held back. Without this the frame count and the sound's length could come out short, and
  // the last picture might not be the final one.
  for (AVCodecContext* d : decoders) {
    avcodec_send_packet(d, nullptr);
    drain(d);
    avcodec_free_context(&d);
  }
  facts.audio_level = level_count > 0 ? level_sum / static_cast<double>(level_count) : 0;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return facts;
}

// The studio-range luma of a palette colour, as a decoder gives it back.
double luma(const artview::Rgb& c) { return 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255; }

TEST_F(Record, VideoHasItsLengthStreamsAndTheRenderedPicture) {
  struct Case {
    const char* out;
    AVCodecID video;
    AVCodecID audio;
    bool sound;
  };
  const Case cases[] = {
      {"show.webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, false},
      {"show.webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, true},
      {"show.mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true},
  };
  const std::string bytes = colour_piece();
  write_file("piece.ans", bytes);
  const Picture png = rendered_png({"piece.ans"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + (c.sound ? " with sound" : ""));
    // Only the mp4 case depends on an encoder that a libavcodec may lack. It is passed over
    // without skipping the test, so the WebM cases still count.
    if (std::string_view(c.out).ends_with(".mp4") && !artview::can_record(artview::RecordFormat::mp4)) {
      continue;  // no H.264 encoder in this libavcodec
    }
    std::unique_ptr<artview::SoundSource> tone;
    if (c.sound) tone = std::make_unique<Tone>(2.0);
    ASSERT_EQ(record(record_options(c.out, {"piece.ans"}, 1, 1, 1), std::move(tone)), 0) << errors;
    const VideoFacts facts = read_video(c.out);
    // The list is compared whole, so a recording without a sound source must have the video stream
    // alone and not an empty sound stream beside it.
    std::vector<AVCodecID> streams = {c.video};
    if (c.sound) streams.push_back(c.audio);
    EXPECT_EQ(facts.streams, streams);
    // The piece's 661 bytes take 1.322 s, and with 1 s of hold the show lasts 2.322 s. At 60
    // frames a second that is 139.32, and the part of a frame at the end still needs a whole one,
    // so 140 are expected.
    const double seconds = static_cast<double>(level_one_ms(bytes)) / 1000.0 + 1.0;
    EXPECT_EQ(facts.frames, static_cast<int>(std::ceil(seconds * 60)));
    if (c.sound) {
      // The tone is shorter than the show: all of it, and no more.
      EXPECT_NEAR(facts.audio_seconds, 2.0, 0.05);
      EXPECT_GT(facts.audio_level, 0.1);
    }
    ASSERT_EQ(facts.width, png.width);
    ASSERT_EQ(facts.height, png.height);
    double error = 0;
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
      error += std::fabs(facts.last_luma[i] - luma(png.pixels[i]));
    // The codecs are lossy, so the test takes the mean difference in brightness over all pixels
    // instead of asking for equality. A few blurred edges pass, but text in the wrong place or a
    // screen that is one step behind raises the mean.
    EXPECT_LT(error / static_cast<double>(png.pixels.size()), 4.0);
  }
}

TEST_F(Record, VideoOfEachPieceIsAsWideAsItsCanvasWithItsColours) {
  for (const DialectCase& c : dialect_cases) {
    SCOPED_TRACE(c.name);
    write_file("piece.ans", c.bytes());
    // At level 4 and without a hold the show has almost no length, yet the file must contain a
    // picture. If no frame were decoded, the width would stay 0 and the assertion below would end
    // the test.
    ASSERT_EQ(record(record_options("show.webm", {"piece.ans"}, 4, 0, 1)), 0) << errors;
    const VideoFacts facts = read_video("show.webm");
    const Picture png = rendered_png({"piece.ans"});
    ASSERT_EQ(facts.width, png.width);
    ASSERT_EQ(facts.height, png.height);
    double error = 0;
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
      error += std::fabs(facts.last_luma[i] - luma(png.pixels[i]));
    EXPECT_LT(error / static_cast<double>(png.pixels.size()), 4.0);
  }
}

TEST_F(Record, MusicGoesIntoTheVideoOnTheSameClock) {
  write_file("piece.ans", colour_piece());
  const std::string module = std::string(QZ_DEMO_DIR) + "/QUORVANE.MOD";
  artview::Options o = record_options("show.webm", {"piece.ans"}, 1, 2, 1);
  o.record.music = module;
  ASSERT_EQ(record(o), 0) << errors;
  const VideoFacts facts = read_video("show.webm");
  EXPECT_EQ(facts.streams, (std::vector<AVCodecID>{AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS}));
  // The module plays longer than the show: the sound ends with the picture.
  const double seconds = static_cast<double>(level_one_ms(colour_piece())) / 1000.0 + 2.0;
  // The show lasts 1.322 s of drawing and 2 s of hold, 3.322 s in all. Sound and picture are
  // checked against the same number, so neither track can run on after the other.
  EXPECT_NEAR(facts.audio_seconds, seconds, 0.05);
  EXPECT_NEAR(facts.frames / 60.0, seconds, 1.0 / 60);
  EXPECT_GT(facts.audio_level, 0.001) << "the music is silent";

  struct Case {
    const char* out;
    const char* music;
    int code;
    const char* says;
  };
  write_file("not.mod", "this is no module at all");
  // Code 2 stands for a request that cannot be right, here music with a GIF, and code 1 for a file
  // that fails when it is used. The GIF case has a good module, so only the format can be the
  // cause of the refusal.
  const Case refused[] = {
      {"show.gif", module.c_str(), 2, "--music goes with a .webm or .mp4 OUT"},
      {"show.webm", "not.mod", 1, "cannot play not.mod: "},
      {"show.webm", "absent.mod", 1, "cannot play absent.mod: "},
  };
  // The recording above has left a show.webm, and the loop checks that nothing exists at OUT after
  // a refusal. Without this removal the old file would make that check fail.
  fs::remove("show.webm");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.out + std::string(" ") + c.music);
    artview::Options bad = record_options(c.out, {"piece.ans"}, 1, 0, 1);
    bad.record.music = c.music;
    EXPECT_EQ(record(bad), c.code);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_FALSE(fs::exists(c.out));
  }
}

// ---- memory ---------------------------------------------------------------

// The peak resident memory of a recording made in a child process, in KiB.
long peak_kib_of_recording(const artview::Options& o) {
  // The child inherits a copy of any unwritten output, so the buffers are emptied first. Otherwise
  // the same text could be written by both processes.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    testing::internal::CaptureStderr();
    // _exit ends the child without running destructors or exit handlers, so it does not go on with
    // the test or clear the scratch directory that the parent still uses. Its exit code is the
    // recording's own result.
    _exit(artview::run_record(o));
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child. The usage of all children together would keep the
  // highest peak so far, and a later, smaller recording could not be told from an earlier one.
  wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording failed";
  return usage.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool freed_memory_is_kept = true;  // AddressSanitizer's quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The question is nested inside its own #if because a compiler that does not know __has_feature
// could not read it on the same line as the defined test.
constexpr bool freed_memory_is_kept = true;
#else
constexpr bool freed_memory_is_kept = false;
#endif
#else
constexpr bool freed_memory_is_kept = false;
#endif

TEST_F(Record, MemoryStaysTheSameForAShowTenTimesAsLong) {
  if (freed_memory_is_kept)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory: the peak grows with the frames";
  std::string longer;
  // The clearing sequence makes each copy start from an empty screen, so the long show repeats the
  // same kind of frames. At level 1 the short piece draws for 1.33 s and the long one for 13.3 s,
  // both with 1 s of hold.
  for (int i = 0; i < 10; ++i) longer += colour_piece() + "\x1b[2J";
  write_file("short.ans", colour_piece() + "\x1b[2J");
  write_file("long.ans", longer);
  for (const char* out : {"show.cast", "show.gif", "show.webm"}) {
    SCOPED_TRACE(out);
    const long short_kib = peak_kib_of_recording(record_options(out, {"short.ans"}, 1, 1, 1));
    const long long_kib = peak_kib_of_recording(record_options(out, {"long.ans"}, 1, 1, 1));
    // Frames go to the file as they are made: ten times the frames, not
    // ten times the memory (a few MiB of slack for the allocator).
    EXPECT_LT(long_kib, short_kib + 4096) << short_kib << " KiB for the short show";
    // A recording that wrote nothing would also use little memory, so the file is checked to have
    // some content.
    EXPECT_GT(fs::file_size(out), 0u);
  }
}

// ---- the seed -----------------------------------------------------------

TEST_F(Record, TheSeedGivesTheSameBytesTwice) {
  write_file("piece.ans", colour_piece());
  for (const char* out : {"a.cast", "a.gif", "a.webm"}) {
    SCOPED_TRACE(out);
    // Level 2 is used because its pauses depend on the seed, while at level 1 they are the same
    // for each byte. The same seed must give equal files in all three formats, so nothing taken
    // from the real time may get into them.
    ASSERT_EQ(record(record_options(out, {"piece.ans"}, 2, 1, 42)), 0) << errors;
    const std::string first = read_file(out);
    // The second recording goes to the same name, so it also shows that an existing file is
    // replaced. The first result is already in memory by then.
    ASSERT_EQ(record(record_options(out, {"piece.ans"}, 2, 1, 42)), 0) << errors;
    EXPECT_TRUE(read_file(out) == first);
    ASSERT_EQ(record(record_options(out, {"piece.ans"}, 2, 1, 43)), 0) << errors;
    EXPECT_FALSE(read_file(out) == first) << "another seed, other pauses";
  }
}

// ---- failures -----------------------------------------------------------

TEST_F(Record, FailuresEndWithOneLineAndLeaveNoFileUnderOut) {
  write_file("piece.ans", colour_piece());
  fs::create_directory("folder");
  // The link points to a name that does not exist. A recorder that opened OUT through the link
  // would create elsewhere.cast, which is looked for at the end.
  fs::create_symlink("elsewhere.cast", "link.cast");
  struct Case {
    const char* out;
    const char* file;
    int code;
    const char* says;
  };
  // Names with a wrong ending are refused with code 2, even when a folder stands there. The other
  // cases have a good ending and fail with code 1 when a file is opened. The GIF case shows that a
  // missing input leaves no empty output.
  const Case cases[] = {
      {"missing/show.cast", "piece.ans", 1, "cannot write missing/show.cast"},
      {"folder", "piece.ans", 2, "OUT must end in"},
      {"show.txt", "piece.ans", 2, "OUT must end in"},
      {"link.cast", "piece.ans", 1, "cannot write link.cast"},
      {"show.gif", "absent.ans", 1, "cannot open absent.ans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    artview::Options o = record_options(c.out, {c.file}, 4, 0, 1);
    EXPECT_EQ(record(o), c.code);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // Nothing new stands at OUT: the folder and the link are as they were.
    if (c.code == 1 && !fs::is_symlink(fs::symlink_status(c.out))) {
      EXPECT_FALSE(fs::exists(c.out));
    }
  }
  EXPECT_FALSE(fs::exists("elsewhere.cast"));  // the link was not followed
  EXPECT_TRUE(fs::is_directory("folder"));
  // The recording is written under a temporary name before it gets its own, so after the failures
  // above no such name may be left in the directory.
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find(".artview-record"), std::string::npos) << e.path();
}

TEST_F(Record, AFullDiskEndsTheRecordingWithoutAFile) {
  // More than the disk's 16 KB in any format.
  std::string big;
  for (int i = 0; i < 20; ++i) big += colour_piece() + "\x1b[2J";
  write_file("piece.ans", big);
  fs::create_directory("small");
  for (const char* out : {"small/show.gif", "small/show.webm"}) {
    SCOPED_TRACE(out);
    // The recording, its messages and the look for leftovers are all inside the lambda, because
    // the small disk stands at small only while it runs. The piece itself is outside that disk, so
    // reading it is not affected.
    const int code = test_support::in_private_tmpfs("small", [&] {
      EXPECT_EQ(record(record_options(out, {"piece.ans"}, 2, 1, 1)), 1);
      EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      EXPECT_TRUE(fs::is_empty("small")) << "a partial file is left";
    });
    // The value 77 means that the small disk could not be set up, which says nothing about the
    // recorder. Any other value than 0 counts as a failure.
    if (code == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
