/*
 * Turns the text drawing of a screen into cells, the cells into a compact byte stream, and the
 * bytes into C++ text. The parser first gathers palette and grid rows line by line, then joins the
 * two grids cell by cell, and stops at the first error. The cruncher relies on what that join
 * enforces: the written cells of a row form one unbroken stretch from its left edge. While
 * crunching, one running attribute mirrors the decoder's, so colour bytes appear only where the
 * colour changes.
 */
#include "crunch/screen_source.h"

#include <cstdio>
#include <map>

#include "console/cp437.h"

namespace cruncher {

namespace {

std::string at_line(int line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

// The result is a view into the caller's text, not a copy. Dropping a trailing '\r' lets files
// with CRLF line ends parse alike.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Takes exactly two digits in either case: "7F" gives 7 * 16 + 15 = 127.
std::optional<std::uint8_t> parse_hex_byte(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  int value = 0;
  for (char c : s) {
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value += c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      value += c - 'a' + 10;
    } else {
      return std::nullopt;
    }
  }
  return static_cast<std::uint8_t>(value);
}

// The text between the bars of a grid row.
std::optional<std::string_view> grid_row(std::string_view line) {
  line = trim(line);
  // The size test keeps a lone "|" from passing as both bars. Blanks inside the bars survive,
  // since they are cells.
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

constexpr char unwritten_key = '.';

}  // namespace

ParseResult parse_screen_source(std::string_view text) {
  enum class Section { none, palette, glyphs, colours };
  Section section = Section::none;
  // Looked up only after the whole text is read, so the palette may follow the grids.
  std::map<char, std::uint8_t> palette;
  std::vector<std::string> glyph_rows;  // CP437
  std::vector<std::string> colour_rows;
  int line_number = 0;
  ParseResult result;

  while (!text.empty()) {
    ++line_number;
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    // A last line without a newline needs its own case: npos + 1 wraps to 0, nothing would be
    // removed and the loop would never end.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line == "palette") {
      section = Section::palette;
      continue;
    }
    if (line == "glyphs") {
      section = Section::glyphs;
      continue;
    }
    if (line == "colours") {
      section = Section::colours;
      continue;
    }
    switch (section) {
      case Section::none: result.error = at_line(line_number, "text before the first section"); return result;
      case Section::palette: {
        // "<key> <hex attribute> [description]", the key in the first column
        // (a blank is a key too).
        std::string_view entry = raw;
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\r')) entry.remove_suffix(1);
        // Four characters at least, so that entry[1] and the two digits can be read below.
        if (entry.size() < 4 || entry[1] != ' ') {
          result.error = at_line(line_number, "a palette entry is a key, a blank and two hex digits");
          return result;
        }
        const char key = entry[0];
        const auto attr = parse_hex_byte(entry.substr(2, 2));
        // The digits must be followed by a blank or the end: "w 7F0" is refused. A "." key would
        // clash with the mark for unwritten cells.
        if (!attr || key == unwritten_key || key == '|' || key == '#' ||
            (entry.size() > 4 && entry[4] != ' ')) {
          result.error = at_line(line_number, "bad palette entry");
          return result;
        }
        if (!palette.emplace(key, *attr).second) {
          result.error = at_line(line_number, std::string("key ") + key + " given twice");
          return result;
        }
        break;
      }
      case Section::glyphs:
      case Section::colours: {
        const auto row = grid_row(line);
        if (!row) {
          result.error = at_line(line_number, "a grid row stands between two bars");
          return result;
        }
        std::string cells;
        if (section == Section::glyphs) {
          // Converted before the width is checked: a glyph may take several bytes in UTF-8 but is
          // one byte per cell afterwards. Colour keys are single bytes already.
          auto converted = cp437::from_utf8(*row);
          if (!converted) {
            result.error = at_line(line_number, "a glyph without a code page 437 byte");
            return result;
          }
          cells = std::move(*converted);
        } else {
          cells = std::string(*row);
        }
        if (cells.size() != static_cast<std::size_t>(width)) {
          result.error = at_line(line_number, "a row has " + std::to_string(cells.size()) + " cells, not 80");
          return result;
        }
        auto& rows = section == Section::glyphs ? glyph_rows : colour_rows;
        if (rows.size() == static_cast<std::size_t>(height)) {
          result.error = at_line(line_number, "more than 25 rows");
          return result;
        }
        rows.push_back(std::move(cells));
        break;
      }
    }
  }
  // Also catches a missing grid. Past this point both grids are exactly 80 by 25, so the indexing
  // below stays in range.
  if (glyph_rows.size() != static_cast<std::size_t>(height) ||
      colour_rows.size() != static_cast<std::size_t>(height)) {
    result.error = "the glyph and colour grids need 25 rows each";
    return result;
  }

  SourceScreen screen;
  for (int y = 0; y < height; ++y) {
    // Starts afresh on each row: keys "ww.." may end a row, but "w.w" fails at the third cell.
    bool unwritten_seen = false;
    for (int x = 0; x < width; ++x) {
      const auto i = static_cast<std::size_t>(x);
      const char key = colour_rows[static_cast<std::size_t>(y)][i];
      const auto ch = static_cast<std::uint8_t>(glyph_rows[static_cast<std::size_t>(y)][i]);
      SourceCell& cell = screen.cells[static_cast<std::size_t>(y * width + x)];
      const std::string where = "row " + std::to_string(y + 1) + ", column " + std::to_string(x + 1) + ": ";
      if (key == unwritten_key) {
        if (ch != ' ') {
          result.error = where + "a cell left unwritten must be blank";
          return result;
        }
        unwritten_seen = true;
        cell = SourceCell{};
        continue;
      }
      if (unwritten_seen) {
        result.error = where + "only the end of a row can be left unwritten";
        return result;
      }
      const auto found = palette.find(key);
      if (found == palette.end()) {
        result.error = where + "colour key " + key + " is not in the palette";
        return result;
      }
      cell = SourceCell{ch, found->second, true};
    }
  }
  result.screen = screen;
  return result;
}

namespace {

// Codes below 32 are commands: 0-15 set the foreground, 16-23 the background, and these four do
// the rest. Bytes from 32 up stand for themselves.
constexpr std::uint8_t row_advance = 24;
constexpr std::uint8_t blank_run = 25;
constexpr std::uint8_t char_run = 26;
constexpr std::uint8_t blink_toggle = 27;
// The count byte holds the length less one, so 0..255 covers runs of 1 to 256.
constexpr int longest_run = 256;

// Changes the decoder's attribute from `from` to `to` with the fewest
// bytes: foreground, background and blink are set separately.
void emit_attr(std::vector<std::uint8_t>& out, std::uint8_t& from, std::uint8_t to) {
  // From 0x07 to 0x9F this writes 15, 17 and 27. Blink can only be flipped, so `from` must match
  // the decoder's state exactly.
  if ((from & 0x0F) != (to & 0x0F)) out.push_back(static_cast<std::uint8_t>(to & 0x0F));
  if ((from & 0x70) != (to & 0x70)) out.push_back(static_cast<std::uint8_t>(16 + ((to >> 4) & 7)));
  if ((from & 0x80) != (to & 0x80)) out.push_back(blink_toggle);
  from = to;
}

// Three equal characters cost three bytes either way, so a run pays from four; blanks need just
// two bytes. 300 times "x" splits into 256 and 44: 26, 255, x, 26, 43, x.
void emit_run(std::vector<std::uint8_t>& out, std::uint8_t ch, int count) {
  while (count > 0) {
    const int n = std::min(count, longest_run);
    count -= n;
    if (ch == ' ' && n > 1) {
      out.push_back(blank_run);
      out.push_back(static_cast<std::uint8_t>(n - 1));
    } else if (ch < 32 || n > 3) {
      // Characters below 32 are codes on their own; only a run shows them.
      out.push_back(char_run);
      out.push_back(static_cast<std::uint8_t>(n - 1));
      out.push_back(ch);
    } else {
      out.insert(out.end(), static_cast<std::size_t>(n), ch);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> crunch_screen(const SourceScreen& screen) {
  std::vector<std::uint8_t> out;
  // The decoder has to start from attribute 0 too, and keep its attribute across row advances, as
  // this variable does.
  std::uint8_t attr = 0;
  for (int y = 1; y <= height; ++y) {
    // Cuts the unwritten tail; a row with nothing written ends at 0 and yields only its row
    // advance. Cells up to `last` are encoded without another look at `written`.
    int last = width;
    while (last >= 1 && !screen.at(last, y).written) --last;
    int x = 1;
    while (x <= last) {
      const SourceCell& first = screen.at(x, y);
      int n = 1;
      while (x + n <= last && screen.at(x + n, y) == first) ++n;
      // The attribute goes out before the characters it colours.
      emit_attr(out, attr, first.attr);
      emit_run(out, first.ch, n);
      x += n;
    }
    out.push_back(row_advance);
  }
  return out;
}

// `name` is pasted in as it is, so it must be a valid C++ identifier, and `bytes` must not be
// empty, as it sizes the array.
std::string crunched_cpp(std::string_view name, std::string_view source_name,
                         const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out += "// Crunched from " + std::string(source_name) + " by tools/crunch at build time.\n";
  out += "#include \"joinform/screens.h\"\n\nnamespace joinform {\n\nnamespace {\n";
  out += "constexpr std::uint8_t " + std::string(name) + "_bytes[" + std::to_string(bytes.size()) + "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out += "\n   ";
    char buf[8];
    std::snprintf(buf, sizeof buf, " %u,", static_cast<unsigned>(bytes[i]));
    out += buf;
  }
  out += "\n};\n}  // namespace\n\n";
  out += "const CrunchedScreen " + std::string(name) + "{" + std::string(name) + "_bytes};\n\n";
  out += "}  // namespace joinform\n";
  return out;
}

}  // namespace cruncher
