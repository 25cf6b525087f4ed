// The differ: exact bytes for a table of changes, and a property test that
// a small model terminal, fed the bytes, shows the new screen.
#include "console/screen_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal.h"

namespace console {
namespace {

constexpr std::uint8_t grey = 0x07;

TerminalCaps caps_with(ColourMode colours) {
  TerminalCaps caps;
  caps.colours = colours;
  return caps;
}

// A screen the terminal is known to show: blanks in light grey on black,
// cursor at the top left, pen light grey on black.
ShownScreen known_blank() {
  ShownScreen s;
  s.cells.fill(ScreenCell{' ', grey});
  s.known.fill(true);
  s.cursor_x = 0;
  s.cursor_y = 0;
  s.pen = grey;
  return s;
}

Frame blank_frame(std::uint8_t attr = grey) {
  Frame f;
  f.fill(ScreenCell{' ', attr});
  return f;
}

void put_text(Frame& f, int x, int y, std::string_view text, std::uint8_t attr) {
  for (char c : text)
    f[static_cast<std::size_t>(y * screen_width + x++)] = ScreenCell{static_cast<std::uint8_t>(c), attr};
}

std::string diff(ShownScreen& shown, const Frame& next, const TerminalCaps& caps, int cx = -1, int cy = -1) {
  std::string out;
  diff_screen(shown, next, caps, cx, cy, out);
  return out;
}

// The terminal after `before` was sent to a known blank screen, with the
// cursor back at the top left.
ShownScreen shown_after(const Frame& before, const TerminalCaps& caps) {
  ShownScreen shown = known_blank();
  diff(shown, before, caps);
  shown.cursor_x = shown.cursor_y = 0;
  return shown;
}

// ---- The model terminal ------------------------------------------------

// An xterm-like terminal for what the differ sends: cursor moves, ICH, DCH,
// ECH, ED, SGR, CR, LF, BS, CAN and UTF-8 text, with auto-wrap that waits
// at the last column, and where the capabilities say so the Linux console's
// PC character mode (SGR 11 on, SGR 10 off; SGR 0 leaves it as it is), in
// which a byte is its code page 437 glyph unless it stays a control there.
// Anything else is a failure. Colours are kept as DOS
// numbers decoded from the SGR of the colour mode under test.
struct ModelCell {
  char32_t glyph = U'?';
  int fg = -1;  // -1: a cell the differ never wrote (or garbage)
  int bg = -1;
};

struct ModelTerminal {
  TerminalCaps caps;
  std::array<ModelCell, screen_size> cells{};
  int x = 0;
  int y = 0;
  bool wrap_pending = false;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool pc_mode = false;
  std::string error;

  ModelCell& at(int cx, int cy) { return cells[static_cast<std::size_t>(cy * screen_width + cx)]; }

  int dos_from_ansi(int a) const {
    for (int d = 0; d < 8; ++d)
      if (dos_to_ansi[static_cast<std::size_t>(d)] == a) return d;
    return -1;
  }

  void sgr(std::vector<int> p) {
    if (p.empty()) p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int n = p[i];
      if (n == 0 && caps.colours == ColourMode::mono) {
        fg = 7;  // a monochrome terminal: light on dark
        bg = 0;
        bold = false;
      } else if (n == 7 && caps.colours == ColourMode::mono) {
        std::swap(fg, bg);
      } else if (n == 0) {
        fg = bg = -2;  // the terminal's own colours: no VGA colour
        bold = false;
      } else if ((n == 10 || n == 11) && caps.pc_charset) {
        pc_mode = n == 11;
      } else if (n == 1) {
        bold = true;
      } else if (n == 22) {
        bold = false;
      } else if (n >= 30 && n <= 37) {
        fg = dos_from_ansi(n - 30);
      } else if (n >= 90 && n <= 97) {
        fg = 8 + dos_from_ansi(n - 90);
      } else if (n >= 40 && n <= 47) {
        bg = dos_from_ansi(n - 40);
      } else if (n >= 100 && n <= 107) {
        bg = 8 + dos_from_ansi(n - 100);
      } else if ((n == 38 || n == 48) && i + 2 < p.size() + 0 && p[i + 1] == 5) {
        int v = -1;
        for (int d = 0; d < 16; ++d)
          if (vga_xterm256[static_cast<std::size_t>(d)] == p[i + 2]) v = d;
        (n == 38 ? fg : bg) = v;
        i += 2;
      } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        const std::uint32_t rgb = static_cast<std::uint32_t>((p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4]);
        int v = -1;
        for (int d = 0; d < 16; ++d)
          if (vga_rgb[static_cast<std::size_t>(d)] == rgb) v = d;
        (n == 38 ? fg : bg) = v;
        i += 4;
      } else {
        error = "unknown SGR " + std::to_string(n);
      }
    }
  }

  int shown_fg() const {
    if (fg < 0) return fg;
    if ((caps.colours == ColourMode::ansi8 || caps.colours == ColourMode::mono) && bold && fg < 8)
      return fg + 8;
    return fg;
  }

  // Erased and inserted cells take the pen's background only where the
  // terminal has background colour erase.
  void blank(int cx, int cy) { at(cx, cy) = ModelCell{U' ', -3, caps.back_colour_erase ? bg : -2}; }

  void csi(const std::string& params, char final_byte) {
    std::vector<int> p;
    std::string num;
    bool any = false;
    for (char c : params + ";") {
      if (c == ';') {
        p.push_back(num.empty() ? -1 : std::stoi(num));
        num.clear();
      } else {
        num += c;
        any = true;
      }
    }
    if (!any) p.clear();
    auto arg = [&](std::size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
    if (final_byte != 'b') wrap_pending = false;
    switch (final_byte) {
      case 'H':
        y = arg(0) - 1;
        x = arg(1) - 1;
        break;
      case 'A': y -= arg(0); break;
      case 'B': y += arg(0); break;
      case 'C': x += arg(0); break;
      case 'D': x -= arg(0); break;
      case 'G': x = arg(0) - 1; break;
      case 'd': y = arg(0) - 1; break;
      case '@': {
        const int n = arg(0);
        for (int i = screen_width - 1; i >= x + n; --i) at(i, y) = at(i - n, y);
        for (int i = x; i < x + n && i < screen_width; ++i) blank(i, y);
        break;
      }
      case 'P': {
        const int n = arg(0);
        for (int i = x; i + n < screen_width; ++i) at(i, y) = at(i + n, y);
        for (int i = screen_width - n; i < screen_width; ++i)
          if (i >= x) blank(i, y);
        break;
      }
      case 'b':
        if (last_printed == 0) error = "REP with nothing to repeat";
        if (caps.repeat_ascii_only && last_printed >= 0x80) error = "REP of a character outside ASCII";
        for (int k = 0; k < arg(0); ++k) print(last_printed);
        return;
      case 'X':
        for (int i = x; i < x + arg(0) && i < screen_width; ++i) blank(i, y);
        break;
      case 'J':
        if (p.empty() || p[0] != 2) error = "ED other than 2";
        for (int cy = 0; cy < screen_height; ++cy)
          for (int cx = 0; cx < screen_width; ++cx) blank(cx, cy);
        break;
      case 'm': {
        std::vector<int> q;
        for (int v : p) q.push_back(v < 0 ? 0 : v);
        sgr(q);
        break;
      }
      default: error = std::string("unknown CSI final ") + final_byte;
    }
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) error = "cursor moved off the screen";
  }

  char32_t last_printed = 0;

  void print(char32_t u) {
    last_printed = u;
    if (wrap_pending) {
      x = 0;
      if (y == screen_height - 1) {
        error = "the screen scrolled";
        return;
      }
      ++y;
      wrap_pending = false;
    }
    at(x, y) = ModelCell{u, shown_fg(), bg};
    if (x == screen_width - 1) {
      wrap_pending = !caps.auto_wrap_off;
    } else {
      ++x;
    }
  }

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && error.empty()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (pc_mode && b != 0x08 && b != '\n' && b != '\r' && b != 0x1B) {
        if (b == 0x00 || b == 0x0C || b == 0x0E || b == 0x0F || b == 0x9B) {
          error = "a control byte in PC character mode: " + std::to_string(b);
          return;
        }
        print(cp437::to_unicode[b]);
        ++i;
        continue;
      }
      if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          error = "ESC without [";
          return;
        }
        std::size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'))
          params += bytes[j++];
        if (j >= bytes.size()) {
          error = "cut CSI";
          return;
        }
        csi(params, bytes[j]);
        i = j + 1;
      } else if (b == '\r') {
        x = 0;
        wrap_pending = false;
        ++i;
      } else if (b == '\n') {
        if (y == screen_height - 1) {
          // The screen scrolls up; the new row is erased.
          std::copy(cells.begin() + screen_width, cells.end(), cells.begin());
          for (int cx = 0; cx < screen_width; ++cx) blank(cx, y);
        } else {
          ++y;
        }
        wrap_pending = false;
        ++i;
      } else if (b == '\b') {
        if (x > 0) --x;
        wrap_pending = false;
        ++i;
      } else if (b == 0x18) {
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        error = "control byte " + std::to_string(b);
      } else {
        // UTF-8
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k)
          u = (u << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
        print(u);
        i += static_cast<std::size_t>(len);
      }
    }
  }
};

// The model as the ShownScreen says the terminal is; what it does not know
// is garbage (a glyph and colours no frame has).
ModelTerminal model_from(const ShownScreen& shown, const TerminalCaps& caps, std::mt19937& rng) {
  ModelTerminal m;
  m.caps = caps;
  for (std::size_t i = 0; i < screen_size; ++i) {
    if (shown.known[i]) {
      const std::uint8_t c = shown_colour(shown.cells[i].attr, caps);
      m.cells[i] = ModelCell{cp437::to_unicode[shown.cells[i].ch], c & 0x0F, c >> 4};
    } else {
      m.cells[i] = ModelCell{U'\uFFFD', -1, -1};
    }
  }
  if (shown.cursor_y >= 0 && shown.cursor_x >= 0) {
    m.x = shown.cursor_x;
    m.y = shown.cursor_y;
  } else if (shown.cursor_y >= 0) {
    m.x = screen_width - 1;  // waiting to wrap
    m.y = shown.cursor_y;
    m.wrap_pending = true;
  } else {
    m.x = static_cast<int>(rng() % screen_width);
    m.y = static_cast<int>(rng() % screen_height);
  }
  if (shown.pen >= 0) {
    const auto c = static_cast<std::uint8_t>(shown.pen);
    m.fg = c & 0x0F;
    m.bg = c >> 4;
    if (caps.colours == ColourMode::ansi8) {
      m.bold = m.fg >= 8;
      m.fg &= 7;
    }
  } else {
    m.fg = m.bg = -1;
    m.bold = (rng() & 1) != 0;
  }
  m.pc_mode = caps.pc_charset && (shown.pc_mode < 0 ? (rng() & 1) != 0 : shown.pc_mode == 1);
  return m;
}

bool blank_u(char32_t u) { return u == U' ' || u == U'\u00A0'; }

// The model shows `next`: same glyphs, same colours; blanks need only the
// background.
std::string mismatch(const ModelTerminal& m, const Frame& next, const TerminalCaps& caps) {
  for (int i = 0; i < screen_size; ++i) {
    if (i == screen_size - 1 && !caps.wrap_pending && !caps.auto_wrap_off) continue;
    const ModelCell& c = m.cells[static_cast<std::size_t>(i)];
    const ScreenCell want = next[static_cast<std::size_t>(i)];
    const std::uint8_t colour = shown_colour(want.attr, caps);
    const char32_t glyph = cp437::to_unicode[want.ch];
    const bool ok = blank_glyph(want.ch)
                        ? blank_u(c.glyph) && c.bg == (colour >> 4)
                        : c.glyph == glyph && c.fg == (colour & 0x0F) && c.bg == (colour >> 4);
    if (!ok) {
      return "cell (" + std::to_string(i % screen_width) + "," + std::to_string(i / screen_width) +
             ") shows U+" + std::to_string(static_cast<int>(c.glyph)) + " fg " + std::to_string(c.fg) +
             " bg " + std::to_string(c.bg) + ", wanted byte " + std::to_string(want.ch) + " colour " +
             std::to_string(colour);
    }
  }
  return {};
}

// ---- Exact bytes ---------------------------------------------------------

TEST(ScreenDiff, OneCellIsOneMoveOneSgrOneGlyph) {
  ShownScreen shown = known_blank();
  Frame next = blank_frame();
  put_text(next, 10, 5, "A", 0x1F);
  EXPECT_EQ(diff(shown, next, caps_with(ColourMode::indexed256)), "\x1b[6;11H\x1b[38;5;231;48;5;19mA");
  // Nothing left to send the second time.
  EXPECT_EQ(diff(shown, next, caps_with(ColourMode::indexed256)), "");
}

TEST(ScreenDiff, ColoursInEachMode) {
  struct Case {
    ColourMode mode;
    std::uint8_t attr;
    const char* bytes;
  };
  const Case cases[] = {
      {ColourMode::direct, 0x08, "\x1b[38;2;85;85;85mX"},
      {ColourMode::direct, 0x70, "\x1b[38;2;0;0;0;48;2;170;170;170mX"},
      {ColourMode::indexed256, 0x06, "\x1b[38;5;130mX"},
      {ColourMode::indexed256, 0x78, "\x1b[38;5;240;48;5;248mX"},
      {ColourMode::ansi16, 0x0C, "\x1b[91mX"},
      {ColourMode::ansi16, 0x41, "\x1b[34;41mX"},
      {ColourMode::ansi16, 0x9F, "\x1b[97;104mX"},  // an iCE bright background
      {ColourMode::ansi8, 0x0C, "\x1b[1;31mX"},
      {ColourMode::ansi8, 0x9F, "\x1b[1;44mX"},  // no bright background on 8 colours
      // No colours: bright glyphs bold, light backgrounds in reverse video.
      {ColourMode::mono, 0x0C, "\x1b[0;1mX"},
      {ColourMode::mono, 0x1F, "\x1b[0;1mX"},  // white on blue: blue is dark
      {ColourMode::mono, 0x70, "\x1b[0;7mX"},
      {ColourMode::mono, 0x7F, "\x1b[0;7mX"},
      {ColourMode::mono, 0x3E, "\x1b[0;7mX"},  // the cyan bars
      {ColourMode::mono, 0x4E, "\x1b[0;1mX"},  // red is darker than dark grey
  };
  for (const Case& c : cases) {
    ShownScreen shown = known_blank();
    Frame next = blank_frame();
    put_text(next, 0, 0, "X", c.attr);
    EXPECT_EQ(diff(shown, next, caps_with(c.mode)), c.bytes) << static_cast<int>(c.attr);
  }
}

TEST(ScreenDiff, AColourChangeSendsOnlyWhatChanged) {
  const TerminalCaps caps = caps_with(ColourMode::ansi8);
  ShownScreen shown = known_blank();
  Frame next = blank_frame();
  put_text(next, 0, 0, "ab", 0x0C);  // light red: bold on
  put_text(next, 2, 0, "cd", 0x04);  // red: bold off only
  put_text(next, 4, 0, "ef", 0x14);  // red on blue: the background only
  put_text(next, 6, 0, "  ", 0x17);  // blanks on blue: nothing (foreground free)
  put_text(next, 8, 0, "g", 0x17);   // grey on blue
  EXPECT_EQ(diff(shown, next, caps), "\x1b[1;31mab\x1b[22mcd\x1b[44mef  \x1b[37mg");
}

TEST(ScreenDiff, CursorMovesTakeTheShortestForm) {
  struct Case {
    int from_x, from_y, to_x, to_y;
    const char* bytes;
  };
  const Case cases[] = {
      {0, 0, 0, 1, "\n"},         {5, 3, 0, 4, "\r\n"},        {10, 3, 8, 3, "\b\b"},
      {10, 3, 40, 3, "\x1b[41G"}, {-1, 3, 0, 3, "\r"},  // waiting to wrap: only an absolute column
      {-1, 3, 20, 3, "\x1b[21G"}, {-1, -1, 0, 0, "\x1b[H"},    {-1, -1, 5, 9, "\x1b[10;6H"},
      {30, 20, 30, 2, "\x1b[3d"}, {70, 20, 3, 2, "\x1b[3;4H"},
  };
  for (const Case& c : cases) {
    ShownScreen shown = known_blank();
    shown.cursor_x = c.from_x;
    shown.cursor_y = c.from_y;
    std::string out;
    move_cursor(shown, c.to_x, c.to_y, caps_with(ColourMode::ansi16), out);
    EXPECT_EQ(out, c.bytes) << c.from_x << "," << c.from_y << " -> " << c.to_x << "," << c.to_y;
  }
  // Without relative moves or column addressing, CUP.
  TerminalCaps plain = caps_with(ColourMode::ansi16);
  plain.relative_moves = plain.column_address = plain.row_address = false;
  ShownScreen shown = known_blank();
  shown.cursor_x = 10;
  shown.cursor_y = 3;
  std::string out;
  move_cursor(shown, 40, 3, plain, out);
  EXPECT_EQ(out, "\x1b[4;41H");
}

TEST(ScreenDiff, UnchangedCellsBetweenAreRewrittenWhenThatIsShorter) {
  ShownScreen shown = known_blank();
  Frame before = blank_frame();
  put_text(before, 0, 0, "abcdef", grey);
  diff(shown, before, caps_with(ColourMode::ansi16));
  shown.cursor_x = 0;
  Frame next = before;
  put_text(next, 0, 0, "X", grey);
  put_text(next, 3, 0, "Y", grey);
  put_text(next, 20, 0, "Z", grey);
  EXPECT_EQ(diff(shown, next, caps_with(ColourMode::ansi16)), "XbcY\x1b[21GZ");
}

// A row whose cells 10..60 moved one column right (the marquee's and the
// key wait's step): delete a character after the range, insert one before
// it, and send the one cell that came in.
TEST(ScreenDiff, ARowShiftedRightIsDeleteAndInsertCharacter) {
  const TerminalCaps caps = caps_with(ColourMode::indexed256);
  Frame before = blank_frame();
  std::string text;
  for (int i = 0; i < 78; ++i) text += static_cast<char>('A' + i % 26);
  put_text(before, 0, 2, text, grey);
  ShownScreen shown = shown_after(before, caps);
  Frame next = before;
  for (int x = 61; x > 10; --x)
    next[static_cast<std::size_t>(2 * 80 + x)] = before[static_cast<std::size_t>(2 * 80 + x - 1)];
  EXPECT_EQ(diff(shown, next, caps), "\x1b[3;62H\x1b[P\x1b[11G\x1b[@K");
  // Shifted back left (the cursor stands after the K): delete before the
  // range, insert after it, send the cell that came in.
  EXPECT_EQ(diff(shown, before, caps), "\x1b[P\x1b[62G\x1b[@J");
}

// A block of three rows moved one column left (the key wait's logo band):
// the deletes go down one column and the inserts back up the other, rather
// than across the screen and back on every row.
TEST(ScreenDiff, ABlockShiftedOverRowsDeletesDownAndInsertsUp) {
  const TerminalCaps caps = caps_with(ColourMode::indexed256);
  Frame before = blank_frame();
  std::string text;
  for (int i = 0; i < 78; ++i) text += static_cast<char>('A' + i % 26);
  for (int y = 2; y <= 4; ++y) put_text(before, 0, y, text, grey);
  ShownScreen shown = shown_after(before, caps);
  Frame next = before;
  for (int y = 2; y <= 4; ++y) {
    for (int x = 10; x < 60; ++x)
      next[static_cast<std::size_t>(y * 80 + x)] = before[static_cast<std::size_t>(y * 80 + x + 1)];
  }
  EXPECT_EQ(diff(shown, next, caps),
            "\x1b[3;11H\x1b[P\n\x1b[P\n\x1b[P\x1b[61G\x1b[@\x1b[A\x1b[@\x1b[A\x1b[@I\b\nI\b\nI");
}

// A logo with nothing but blanks to its right, slid one column either way
// (the key wait's band): the rest of the row moves with it, so one insert
// or one delete does it, and on a terminal that erases in the pen's
// background nothing more is sent.
TEST(ScreenDiff, ABlockWithBlanksToTheRowsEndMovesWithOneInsertOrDelete) {
  const TerminalCaps caps = caps_with(ColourMode::indexed256);
  Frame before = blank_frame();
  put_text(before, 20, 2, "QUORVANE LOGO", grey);
  ShownScreen shown = shown_after(before, caps);
  Frame right = blank_frame();
  put_text(right, 21, 2, "QUORVANE LOGO", grey);
  // The blank before the logo is where the insert goes in.
  EXPECT_EQ(diff(shown, right, caps), "\x1b[3;20H\x1b[@");
  EXPECT_EQ(diff(shown, before, caps), "\x1b[C\x1b[P");
  // Without background colour erase the cell that came in is sent too.
  TerminalCaps no_bce = caps;
  no_bce.back_colour_erase = false;
  EXPECT_EQ(diff(shown, right, no_bce), "\b\x1b[@ ");
}

// The Linux console's PC character mode: a glyph outside ASCII is one byte
// there, the mode is entered once and stays from update to update, and the
// few glyphs whose bytes are controls in it go out in UTF-8.
TEST(ScreenDiff, InPcCharacterModeAGlyphIsOneByte) {
  TerminalCaps caps = caps_with(ColourMode::ansi8);
  caps.pc_charset = true;
  struct Case {
    const char* glyphs;
    int mode_before;
    const char* bytes;
    int mode_after;
  };
  const Case cases[] = {
      {"\xDB\xDF\xDC", -1, "\x1b[11m\xDB\xDF\xDC", 1},
      {"\xDB\xDF", 1, "\xDB\xDF", 1},
      {"ab", -1, "ab", -1},  // ASCII is the same in both modes
      {"a\xB0", 0, "a\x1b[11m\xB0", 1},
      {"\x1B", 1, "\x1b[10m\xE2\x86\x90", 0},  // ESC's glyph, the arrow
      {"\x9B\x0D", -1, "\x1b[10m\xC2\xA2\xE2\x99\xAA", 0},
      {"\x01\x1B\x7F", 0, "\x1b[11m\x01\x1b[10m\xE2\x86\x90\x1b[11m\x7F", 1},
  };
  for (const Case& c : cases) {
    ShownScreen shown = known_blank();
    shown.pc_mode = c.mode_before;
    Frame next = blank_frame();
    put_text(next, 0, 0, c.glyphs, grey);
    EXPECT_EQ(diff(shown, next, caps), c.bytes) << c.glyphs;
    EXPECT_EQ(shown.pc_mode, c.mode_after) << c.glyphs;
  }
  // Without the capability every glyph goes out in UTF-8.
  ShownScreen shown = known_blank();
  Frame next = blank_frame();
  put_text(next, 0, 0, "\xDB", grey);
  EXPECT_EQ(diff(shown, next, caps_with(ColourMode::ansi8)), "\xE2\x96\x88");
}

TEST(ScreenDiff, AScreenScrolledUpIsLineFeedsOnTheLastRow) {
  const TerminalCaps caps = caps_with(ColourMode::ansi16);
  ShownScreen shown = known_blank();
  Frame before = blank_frame();
  for (int y = 0; y < screen_height; ++y) put_text(before, 0, y, "row " + std::to_string(y), grey);
  diff(shown, before, caps);
  Frame next = blank_frame();
  for (int y = 0; y < screen_height - 2; ++y) put_text(next, 0, y, "row " + std::to_string(y + 2), grey);
  put_text(next, 0, 24, "new", grey);
  // To the bottom row's start (the cursor is on that row), two line feeds,
  // then only the new text.
  EXPECT_EQ(diff(shown, next, caps), "\r\n\nnew");
}

TEST(ScreenDiff, ARunOfOneCellIsRepeatedWhereTheTerminalHasRep) {
  TerminalCaps caps = caps_with(ColourMode::indexed256);
  caps.repeat_char = true;
  ShownScreen shown = known_blank();
  Frame next = blank_frame();
  for (int x = 0; x < 20; ++x) next[static_cast<std::size_t>(80 + x)] = ScreenCell{0xDF, 0x01};
  put_text(next, 20, 1, "ab", 0x01);
  EXPECT_EQ(diff(shown, next, caps), "\n\x1b[38;5;19m\xE2\x96\x80\x1b[19bab");
  // Two cells are not worth a REP.
  ShownScreen again = known_blank();
  Frame two = blank_frame();
  put_text(two, 0, 0, "zz", grey);
  EXPECT_EQ(diff(again, two, caps), "zz");
  // tmux repeats only ASCII: the half blocks go out one by one, the
  // letters still as REP.
  caps.repeat_ascii_only = true;
  ShownScreen in_tmux = known_blank();
  put_text(next, 30, 1, "cccccccccc", 0x01);
  std::string blocks;
  for (int x = 0; x < 20; ++x) blocks += "\xE2\x96\x80";
  EXPECT_EQ(diff(in_tmux, next, caps), "\n\x1b[38;5;19m" + blocks + "ab\x1b[8Cc\x1b[9b");
}

TEST(ScreenDiff, WithoutInsertAndDeleteTheRowIsRewritten) {
  TerminalCaps caps = caps_with(ColourMode::indexed256);
  caps.insert_chars = false;
  Frame before = blank_frame();
  put_text(before, 10, 0, "abcdefghij", grey);
  ShownScreen shown = shown_after(before, caps);
  Frame next = blank_frame();
  put_text(next, 11, 0, "abcdefghij", grey);
  EXPECT_EQ(diff(shown, next, caps), "\x1b[11G abcdefghij");
}

TEST(ScreenDiff, AWholeScreenFromNothingStartsWithAClear) {
  ShownScreen shown;  // nothing known
  Frame next = blank_frame(0x17);
  put_text(next, 0, 0, "Hi", 0x1F);
  EXPECT_EQ(diff(shown, next, caps_with(ColourMode::ansi16)), "\x1b[0;37;44m\x1b[H\x1b[2J\x1b[97mHi");
  // Without background colour erase, every cell is sent.
  TerminalCaps no_bce = caps_with(ColourMode::ansi16);
  no_bce.back_colour_erase = false;
  ShownScreen unknown;
  const std::string all = diff(unknown, next, no_bce);
  EXPECT_EQ(all.find("\x1b[2J"), std::string::npos);
  EXPECT_GT(all.size(), static_cast<std::size_t>(screen_size));
}

TEST(ScreenDiff, BlinkPhasesSendOnlyTheBlinkingCells) {
  const TerminalCaps caps = caps_with(ColourMode::indexed256);
  std::array<ScreenCell, screen_size> cells;
  cells.fill(ScreenCell{' ', grey});
  const std::string_view text = "on BLINK off";
  for (std::size_t i = 0; i < text.size(); ++i)
    cells[80 + i] = ScreenCell{static_cast<std::uint8_t>(text[i]),
                               static_cast<std::uint8_t>(i >= 3 && i < 8 ? 0x8E : grey)};
  bool has_blink = false;
  ShownScreen shown = known_blank();
  diff(shown, make_frame(cells, false, true, &has_blink), caps);
  EXPECT_TRUE(has_blink);
  shown.cursor_x = shown.cursor_y = 0;
  // Off: five blanks where the word was, the neighbours untouched.
  EXPECT_EQ(diff(shown, make_frame(cells, false, false, &has_blink), caps), "\x1b[4G\n     ");
  shown.cursor_x = shown.cursor_y = 0;
  EXPECT_EQ(diff(shown, make_frame(cells, false, true, &has_blink), caps), "\x1b[4G\n\x1b[38;5;227mBLINK");
  // iCE colours: the blink bit is a bright background, and nothing blinks.
  const Frame ice = make_frame(cells, true, false, &has_blink);
  EXPECT_FALSE(has_blink);
  EXPECT_EQ(ice[83], (ScreenCell{'B', 0x8E}));
}

TEST(ScreenDiff, RowsLeftBehindKeepTheirColours) {
  std::array<ScreenCell, screen_size> cells;
  cells.fill(ScreenCell{' ', grey});
  cells[1] = ScreenCell{0xFE, 0x87};  // a blinking light grey square
  cells[3] = ScreenCell{'O', 0x0F};
  cells[4] = ScreenCell{'K', 0x0F};
  cells[80] = ScreenCell{'x', 0x1C};
  EXPECT_EQ(rows_as_text(cells, 1, 3, caps_with(ColourMode::indexed256), false),
            "\x1b[0;38;5;248;48;5;16m \x1b[0;38;5;248;48;5;16;5m\xE2\x96\xA0\x1b[0;38;5;248;48;5;16m "
            "\x1b[0;38;5;231;48;5;16mOK\x1b[0m\n"
            "\x1b[0;38;5;203;48;5;19mx\x1b[0m\n"
            "\n");
}

// The rows left behind read on a light theme as on a dark one: black is
// written out as a background like every other colour (a terminal's
// default background may be white), in every colour mode.
TEST(ScreenDiff, RowsLeftBehindWriteTheirBlackBackground) {
  struct Case {
    ColourMode mode;
    const char* bytes;
  };
  const Case cases[] = {
      {ColourMode::direct,
       "\x1b[0;38;2;255;255;255;48;2;0;0;0mHi\x1b[0;38;2;0;0;0;48;2;170;170;170m!\x1b[0m\n"},
      {ColourMode::indexed256, "\x1b[0;38;5;231;48;5;16mHi\x1b[0;38;5;16;48;5;248m!\x1b[0m\n"},
      {ColourMode::ansi16, "\x1b[0;97;40mHi\x1b[0;30;47m!\x1b[0m\n"},
      {ColourMode::ansi8, "\x1b[0;1;37;40mHi\x1b[0;30;47m!\x1b[0m\n"},
      // Without colours the terminal's own pair is all there is: bold, and
      // reverse video for the light background.
      {ColourMode::mono, "\x1b[0;1mHi\x1b[0;7m!\x1b[0m\n"},
  };
  std::array<ScreenCell, screen_size> cells;
  cells.fill(ScreenCell{' ', 0x07});
  cells[0] = ScreenCell{'H', 0x0F};
  cells[1] = ScreenCell{'i', 0x0F};
  cells[2] = ScreenCell{'!', 0x70};
  for (const Case& c : cases)
    EXPECT_EQ(rows_as_text(cells, 1, 1, caps_with(c.mode), false), c.bytes) << static_cast<int>(c.mode);
}

// REP only where xterm itself runs the program; inside tmux (whose REP
// repeats only ASCII) for ASCII only; never inside GNU screen.
TEST(ScreenDiff, RepeatIsUsedWhereItIsKnownToWork) {
  struct Case {
    bool terminfo_rep, in_xterm, in_tmux, in_gnu_screen;
    RepeatUse chosen;
  };
  const Case cases[] = {
      {true, true, false, false, {true, false}},    // xterm
      {true, false, false, false, {false, false}},  // another terminal that says xterm
      {false, true, false, false, {false, false}},  // xterm with a TERM without rep
      {true, true, true, false, {true, true}},      // tmux started from xterm, TERM=xterm-256color
      {true, true, false, true, {false, false}},    // GNU screen, the same
      {true, true, true, true, {false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_repeat(c.terminfo_rep, c.in_xterm, c.in_tmux, c.in_gnu_screen), c.chosen)
        << c.terminfo_rep << c.in_xterm << c.in_tmux << c.in_gnu_screen;
  }
}

TEST(ScreenDiff, AutomaticColoursFollowColortermAndTerminfo) {
  struct Case {
    ColourMode asked;
    ColourClues clues;
    ColourMode chosen;
  };
  const Case cases[] = {
      {ColourMode::automatic, {"truecolor", false, 8, "xterm-256color"}, ColourMode::direct},
      {ColourMode::automatic, {"24bit", false, 256, "xterm-256color"}, ColourMode::direct},
      {ColourMode::automatic, {"", true, 256, "xterm-direct"}, ColourMode::direct},
      {ColourMode::automatic, {"", false, 256, "xterm-256color"}, ColourMode::indexed256},
      {ColourMode::automatic, {"yes", false, 16, "rxvt"}, ColourMode::ansi16},
      {ColourMode::automatic, {"", false, 8, "xterm"}, ColourMode::ansi8},
      {ColourMode::automatic, {"", false, 8, "ansi"}, ColourMode::ansi8},
      // terminfo without colours: vt100, vt102, vt220.
      {ColourMode::automatic, {"", false, -1, "vt100"}, ColourMode::mono},
      {ColourMode::automatic, {"", false, 2, "vt220"}, ColourMode::mono},
      {ColourMode::automatic, {"truecolor", false, -1, "vt100"}, ColourMode::direct},
      // xterm itself (XTERM_VERSION) under TERM=xterm has 256 colours; a
      // terminal that only calls itself xterm keeps terminfo's 8.
      {ColourMode::automatic, {"", false, 8, "xterm", true}, ColourMode::indexed256},
      {ColourMode::automatic, {"", false, 8, "xterm-color", true}, ColourMode::ansi8},
      {ColourMode::automatic, {"", false, 8, "xterm", false}, ColourMode::ansi8},
      {ColourMode::automatic, {"truecolor", false, 8, "xterm", true}, ColourMode::direct},
      // GNU screen passes no 24-bit SGR on: the outer terminal's COLORTERM
      // (and a Tc set for the outer terminal's TERM) count for nothing.
      {ColourMode::automatic, {"truecolor", false, 8, "screen", false, true}, ColourMode::ansi8},
      {ColourMode::automatic,
       {"truecolor", true, 256, "screen-256color", false, true},
       ColourMode::indexed256},
      {ColourMode::automatic, {"24bit", false, 8, "xterm", true, true}, ColourMode::ansi8},
      {ColourMode::ansi16, {"truecolor", true, 256, "xterm-256color"}, ColourMode::ansi16},
      {ColourMode::direct, {"", false, 8, "screen", false, true}, ColourMode::direct},
      {ColourMode::mono, {"truecolor", true, 256, "xterm-256color"}, ColourMode::mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_colours(c.asked, c.clues), c.chosen)
        << c.clues.colorterm << " " << c.clues.term << " colors " << c.clues.colors << " xterm "
        << c.clues.xterm_version << " screen " << c.clues.in_gnu_screen;
  }
}

// ---- The property: the model shows the new screen -----------------------

Frame random_frame(std::mt19937& rng) {
  Frame f;
  // Text, blocks, blanks, and glyphs whose bytes are controls in PC mode.
  const std::uint8_t glyphs[] = {' ',  ' ',  ' ',  'a',  'Z',  0xB0, 0xDB, 0xC4,
                                 0x00, 0xFF, 0x01, 0xFE, 0x1B, 0x9B, 0x0D, 0x7F};
  const std::uint8_t attrs[] = {0x07, 0x07, 0x1F, 0x0C, 0x08, 0x70, 0x8E, 0x4E, 0xF1, 0x00};
  // Colours in runs, as pictures have them.
  std::uint8_t attr = attrs[0];
  for (auto& c : f) {
    if (rng() % 6 == 0) attr = attrs[rng() % sizeof attrs];
    c.ch = glyphs[rng() % sizeof glyphs];
    c.attr = attr;
  }
  return f;
}

// The next screen: a few kinds of change at once, as programs make them.
Frame mutate(const Frame& base, std::mt19937& rng) {
  Frame f = base;
  const int kinds = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < kinds; ++k) {
    switch (rng() % 7) {
      case 0:  // scattered cells
        for (int n = static_cast<int>(rng() % 30); n > 0; --n) f[rng() % screen_size] = random_frame(rng)[0];
        break;
      case 1: {  // part of some rows moved by 1-3 columns either way
        const int d = static_cast<int>(rng() % 3) + 1;
        const int dir = rng() % 2 ? 1 : -1;
        const int a = static_cast<int>(rng() % 40);
        const int b = a + d + static_cast<int>(rng() % static_cast<std::uint32_t>(79 - a - d));
        const int y0 = static_cast<int>(rng() % 25);
        for (int y = y0; y < std::min(25, y0 + 8); ++y) {
          ScreenCell* row = f.data() + y * screen_width;
          if (dir > 0) {
            for (int x = b; x >= a + d; --x) row[x] = row[x - d];
          } else {
            for (int x = a; x <= b - d; ++x) row[x] = row[x + d];
          }
        }
        break;
      }
      case 2: {  // a colour change over a region
        const std::uint8_t from = base[rng() % screen_size].attr;
        const std::uint8_t to = static_cast<std::uint8_t>(rng());
        for (auto& c : f)
          if (c.attr == from) c.attr = to;
        break;
      }
      case 3:  // a cleared screen with a line of text
        f.fill(ScreenCell{' ', static_cast<std::uint8_t>(rng() & 0x7F)});
        for (int x = 0; x < 30; ++x) f[static_cast<std::size_t>(400 + x)] = ScreenCell{'t', 0x0E};
        break;
      case 4:  // the whole screen new
        f = random_frame(rng);
        break;
      case 6: {  // scrolled up by 1-5 rows, new text at the bottom
        const int rows = 1 + static_cast<int>(rng() % 5);
        std::copy(f.begin() + rows * screen_width, f.end(), f.begin());
        for (int i = (screen_height - rows) * screen_width; i < screen_size; ++i)
          f[static_cast<std::size_t>(i)] = ScreenCell{static_cast<std::uint8_t>(rng() % 3 ? ' ' : 'n'), 0x07};
        break;
      }
      case 5:  // the bottom row, last cell included
        for (int x = 0; x < screen_width; ++x)
          f[static_cast<std::size_t>(24 * 80 + x)] = ScreenCell{'#', 0x4F};
        break;
    }
  }
  return f;
}

// Every combination of the flags, each with one of the colour modes in
// turn (the colours do not change how the cells are reached); in five
// parts, one a colour mode, that run side by side.
class EveryCapabilitySet : public testing::TestWithParam<int> {};

TEST_P(EveryCapabilitySet, TheModelTerminalShowsTheNewScreen) {
  const int part = GetParam();
  std::mt19937 rng(static_cast<std::mt19937::result_type>(1995 + part));
  const ColourMode modes[] = {ColourMode::direct, ColourMode::indexed256, ColourMode::ansi16,
                              ColourMode::ansi8, ColourMode::mono};
  constexpr int parts = sizeof modes / sizeof modes[0];
  {
    for (int bits = part; bits < 4096; bits += parts) {
      const ColourMode mode = modes[bits % parts];
      TerminalCaps caps;
      caps.colours = mode;
      caps.relative_moves = bits & 1;
      caps.column_address = bits & 2;
      caps.row_address = bits & 4;
      caps.insert_chars = bits & 8;
      caps.delete_chars = bits & 16;
      caps.erase_chars = bits & 32;
      caps.back_colour_erase = bits & 64;
      caps.wrap_pending = bits & 128;
      caps.scroll_up = bits & 256;
      caps.repeat_char = bits & 512;
      caps.auto_wrap_off = bits & 1024;
      caps.pc_charset = bits & 2048;
      caps.repeat_ascii_only = (rng() & 1) != 0;
      // A run of frames on one terminal, as the backend sends them, from a
      // terminal of which nothing is known.
      ShownScreen shown;
      Frame frame = random_frame(rng);
      ModelTerminal model = model_from(shown, caps, rng);
      for (int step = 0; step < 3; ++step) {
        frame = step == 0 ? frame : mutate(frame, rng);
        const int cx = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % screen_width);
        const int cy = cx < 0 ? -1 : static_cast<int>(rng() % screen_height);
        std::string out;
        diff_screen(shown, frame, caps, cx, cy, out);
        model.feed(out);
        ASSERT_EQ(model.error, "") << "caps " << bits << " mode " << static_cast<int>(mode) << " step "
                                   << step;
        ASSERT_EQ(mismatch(model, frame, caps), "")
            << "caps " << bits << " mode " << static_cast<int>(mode) << " step " << step;
        if (cx >= 0) {
          ASSERT_EQ(model.x, cx);
          ASSERT_EQ(model.y, cy);
          ASSERT_FALSE(model.wrap_pending);
        }
        // What the differ believes is what the model shows.
        for (std::size_t i = 0; i < screen_size; ++i) {
          if (!shown.known[i]) continue;
          const std::uint8_t c = shown_colour(shown.cells[i].attr, caps);
          const ModelCell& m = model.cells[i];
          const bool blank = blank_glyph(shown.cells[i].ch);
          ASSERT_TRUE(blank ? blank_u(m.glyph) && m.bg == (c >> 4)
                            : m.glyph == cp437::to_unicode[shown.cells[i].ch] && m.fg == (c & 0x0F) &&
                                  m.bg == (c >> 4))
              << "cell " << i << " caps " << bits;
        }
        if (caps.pc_charset && shown.pc_mode >= 0) {
          ASSERT_EQ(model.pc_mode, shown.pc_mode == 1) << "caps " << bits;
        }
        // Nothing more to send for the same frame.
        std::string again;
        diff_screen(shown, frame, caps, cx, cy, again);
        ASSERT_EQ(again, "") << "caps " << bits;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenDiff, EveryCapabilitySet, testing::Range(0, 5));

}  // namespace
}  // namespace console
