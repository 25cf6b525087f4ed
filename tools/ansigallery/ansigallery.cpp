// Writes the demo gallery's ANSI art files (the project's own pieces) into
// a directory: ansigallery DIR. The files are committed in demo/; run this
// again after changing a piece.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace {

using namespace cp437::literals;

// The pieces are built by concatenating CP437 literals (string views) and
// strings.
std::string operator+(std::string a, std::string_view b) { return a.append(b); }

// SGR and cursor sequences.
std::string csi(std::string_view body) { return "\x1b[" + std::string(body); }
std::string sgr(std::string_view params) { return csi(std::string(params) + "m"); }
std::string at(int row, int col) { return csi(std::to_string(row) + ";" + std::to_string(col) + "H"); }

// A DOS colour (0-15) as SGR parameters: bright colours through bold.
std::string fg(int c) {
  static constexpr int ansi_of_dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (c >= 8 ? "1;3" : "22;3") + std::to_string(ansi_of_dos[c & 7]);
}
std::string bg(int c) {
  static constexpr int ansi_of_dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return "4" + std::to_string(ansi_of_dos[c & 7]);
}
std::string colour(int f, int b) { return sgr("0;" + fg(f) + ";" + bg(b)); }

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Block letters, five pixels by five.
struct Letter {
  char name;
  const char* rows[5];
};
constexpr Letter font[] = {
    {'Q', {" ### ", "#   #", "# # #", "#  # ", " ## #"}},
    {'U', {"#   #", "#   #", "#   #", "#   #", " ### "}},
    {'O', {" ### ", "#   #", "#   #", "#   #", " ### "}},
    {'R', {"#### ", "#   #", "#### ", "#  # ", "#   #"}},
    {'V', {"#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'A', {" ### ", "#   #", "#####", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #"}},
    {'E', {"#####", "#    ", "#### ", "#    ", "#####"}},
};

const Letter& letter(char c) {
  for (const Letter& l : font) {
    if (l.name == c) return l;
  }
  return font[0];
}

bool pixel(std::string_view word, int x, int y) {  // x in pixels across the word, 6 per letter
  if (x < 0 || y < 0 || y >= 5) return false;
  const int i = x / 6;
  const int px = x % 6;
  if (i >= static_cast<int>(word.size()) || px == 5) return false;
  return letter(word[static_cast<std::size_t>(i)]).rows[y][px] == '#';
}

// A word in block letters, two columns a pixel, with a drop shadow one pixel
// down and right; each pixel row its own colour.
std::string block_word(std::string_view word, int top, int left) {
  static constexpr int shades[6] = {15, 11, 3, 9, 1, 8};
  std::string out;
  const int width = static_cast<int>(word.size()) * 6;
  for (int y = 0; y <= 5; ++y) {
    out += at(top + y, left);
    for (int x = 0; x <= width; ++x) {
      if (pixel(word, x, y)) {
        out += colour(shades[y], 0) + "██"_cp437;
      } else if (pixel(word, x - 1, y - 1)) {
        out += colour(8, 0) + "▒▒"_cp437;
      } else {
        out += colour(7, 0) + "  ";
      }
    }
  }
  return out;
}

std::string title_piece() {
  std::string s = sgr("0") + csi("2J");
  // Frame.
  s += at(1, 1) + colour(8, 0) + "·-─"_cp437 + colour(7, 0) + repeat("─"_cp437, 74) + colour(8, 0) +
       "─-·"_cp437;
  s += block_word("QUOR", 3, 17);
  s += block_word("VANE", 10, 17);
  // A shaded band.
  s += at(17, 1);
  static constexpr int band[] = {1, 1, 9, 9, 3, 3, 11, 11, 15, 15, 11, 11, 3, 3, 9, 9, 1, 1, 8, 8};
  const std::string_view shading[] = {"░"_cp437, "▒"_cp437, "▓"_cp437, "█"_cp437};
  for (int x = 0; x < 80; ++x) {
    const int c = band[x % 20];
    s += colour(c, 0) + std::string(shading[(x / 5) % 4]);
  }
  s += at(19, 22) + colour(8, 0) + "· ─ ─:─|─ "_cp437 + colour(15, 1) + " Q·Z·N Ansi Gallery "_cp437 +
       colour(8, 0) + " ─|─:─ ─ ·"_cp437;
  s += at(21, 14) + colour(7, 0) + "block letters " + colour(8, 0) + "·"_cp437 + colour(7, 0) + " shading " +
       colour(8, 0) + "·"_cp437 + colour(7, 0) + " drawn byte by byte at your pace";
  s += at(23, 1) + colour(8, 0) + "·-─"_cp437 + colour(7, 0) + repeat("─"_cp437, 74) + colour(8, 0) +
       "─-·"_cp437;
  s += sgr("0");
  return s;
}

std::string hex2(int v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

std::string chart_piece() {
  std::string s = sgr("0") + csi("2J");
  s += at(1, 1) + colour(15, 1) + repeat(" ", 27) + "Colour and Glyph Chart" + repeat(" ", 31);
  s += at(3, 1) + colour(7, 0) + "fg\\bg";
  for (int b = 0; b < 8; ++b) s += at(3, 7 + b * 4) + colour(7, 0) + " " + std::to_string(b) + " ";
  for (int b = 0; b < 8; ++b) s += at(3, 41 + b * 4) + colour(7, 0) + " " + std::to_string(b) + " ";
  for (int f = 0; f < 8; ++f) {
    s += at(4 + f, 1) + colour(7, 0) + " " + std::to_string(f) + "/" + std::to_string(f + 8);
    for (int half = 0; half < 2; ++half) {
      const int c = f + half * 8;
      s += at(4 + f, 7 + half * 34);
      for (int b = 0; b < 8; ++b) s += colour(c, b) + hex2(b * 16 + c) + "Ab";
    }
  }
  s += at(12, 7) + colour(7, 0) + "blink:";
  for (int b = 0; b < 8; ++b) s += sgr("0;5;" + fg(15) + ";" + bg(b)) + " Bl ";
  s += at(14, 1) + colour(15, 0) + "Glyphs" + colour(8, 0) +
       " (00-1F: the controls that draw; the rest show as ·)"_cp437;
  for (int r = 0; r < 8; ++r) {
    s += at(15 + r, 1) + colour(8, 0) + hex2(r * 32) + " " + colour(11, 0);
    for (int i = 0; i < 32; ++i) {
      const int b = r * 32 + i;
      // Bytes the interpreter or the console act on rather than draw.
      const bool acts =
          b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1A || b == 0x1B;
      s += acts ? colour(8, 0) + "·"_cp437 + colour(11, 0) : std::string(1, static_cast<char>(b));
      s += " ";
    }
  }
  s += at(24, 1) + sgr("0");
  return s;
}

// A spiral drawn with relative cursor moves, lines inserted and deleted,
// rows erased in parts, the cursor saved and restored, and a cursor report.
std::string motion_piece() {
  std::string s = sgr("0") + csi("2J");
  s += at(1, 27) + colour(14, 0) + "Cursor, Erase and Line Play" + at(2, 1) + colour(8, 0) +
       repeat("─"_cp437, 80);
  // The spiral: from the centre outwards, a blank pixel between its arms.
  int x = 40, y = 8;
  int cx = 40, cy = 8;  // where the cursor stands
  const int dx[4] = {1, 0, -1, 0};
  const int dy[4] = {0, 1, 0, -1};
  static constexpr int colours[] = {9, 11, 10, 14, 12, 13};
  s += at(cy, cx) + colour(15, 0) + "██"_cp437;
  cx += 2;
  int painted = 0;
  for (int segment = 0; segment < 10; ++segment) {
    const int dir = segment % 4;
    const int len = 2 + 2 * (segment / 2);
    for (int i = 0; i < len; ++i) {
      x += dx[dir] * 2;
      y += dy[dir];
      // Relative moves from the cursor to (x, y).
      const int mx = x - cx, my = y - cy;
      if (mx > 0) s += csi(std::to_string(mx) + "C");
      if (mx < 0) s += csi(std::to_string(-mx) + "D");
      if (my > 0) s += csi(std::to_string(my) + "B");
      if (my < 0) s += csi(std::to_string(-my) + "A");
      s += colour(colours[(painted / 6) % 6], 0) + "▓▓"_cp437;
      cx = x + 2;
      cy = y;
      ++painted;
    }
  }
  s += csi("s");  // keep the spiral's end
  // Five lines, then a line pushed in at the top and one taken out.
  for (int i = 0; i < 5; ++i) {
    s += at(16 + i, 3) + colour(7, 0) + "line " + std::to_string(i + 1) + " of the stack " +
         repeat("·"_cp437, 20 + 8 * i);
  }
  s += at(16, 1) + csi("1L") + colour(15, 4) + "  inserted with ESC[L, the stack moved down  " + sgr("0");
  s += at(18, 1) + csi("1M");  // line 2 goes, the rest move up
  s += at(21, 3) + colour(8, 0) + "(line 2 was taken out with ESC[M)";
  s += at(22, 3) + colour(12, 0) + "this row is erased from its middle to the end by ESC[K";
  s += at(22, 30) + sgr("0") + csi("K");
  s += at(23, 3) + colour(10, 0) + repeat("=", 60) + at(23, 30) + sgr("0") + csi("1K");
  s += at(23, 31) + colour(10, 0) + "<- ESC[1K erased this far";
  // Back to where the spiral ended; ask where that is. The reply reaches
  // the press-Enter prompt as typed keys.
  s += csi("u") + csi("6n") + colour(15, 0) + "*";
  s += at(24, 1) + sgr("0");
  return s;
}

std::string welcome_piece() {
  std::string s = sgr("0") + csi("2J");
  s += at(8, 20) + colour(8, 0) + "┌·"_cp437 + repeat("─"_cp437, 36) + "·┐"_cp437;
  s += at(9, 20) + colour(8, 0) + ":"_cp437 + colour(7, 0) + "  This piece matches *.ANS. Change   " +
       colour(8, 0) + " :";
  s += at(10, 20) + colour(8, 0) + "·"_cp437 + colour(7, 0) + "  the file mask with command 8 to   " +
       colour(8, 0) + " ·"_cp437;
  s += at(11, 20) + colour(8, 0) + ":"_cp437 + colour(7, 0) + "  list other kinds of ANSI files.   " +
       colour(8, 0) + " :";
  s += at(12, 20) + colour(8, 0) + "└·"_cp437 + repeat("─"_cp437, 36) + "·┘"_cp437;
  s += at(14, 30) + colour(11, 1) + " Q·Z·N Ansi Viewer "_cp437 + sgr("0");
  s += at(24, 1);
  return s;
}

struct Piece {
  const char* file;
  std::string (*make)();
};
constexpr Piece pieces[] = {
    {"QUORVANE.QzN", title_piece},
    {"CHART.QzN", chart_piece},
    {"MOTION.QzN", motion_piece},
    {"WELCOME.ANS", welcome_piece},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ansigallery DIR\n", stderr);
    return 2;
  }
  for (const Piece& p : pieces) {
    const std::string path = std::string(argv[1]) + "/" + p.file;
    std::ofstream out(path, std::ios::binary);
    // DOS text files end with the end-of-file mark.
    const std::string bytes = p.make() + "\x1a";
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
