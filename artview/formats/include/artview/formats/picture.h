// The text-mode picture formats besides ANSI (BIN, XBin, ArtWorx, iCE Draw,
// TundraDraw, PCBoard, Avatar), each read by a small loader into one plain
// record. Every loader takes the file's bytes (without its SAUCE record)
// as hostile: it never reads past their end, keeps its memory within the
// limits below, and refuses a damaged or lying file with a one-line
// reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace artview::formats {

enum class Format : std::uint8_t { ansi, bin, xbin, artworx, icedraw, tundra, pcboard, avatar };

// The widest and tallest picture a loader builds: the viewer's canvas is at
// most 1,024 columns wide, and a whole picture keeps at most 4,096 rows.
inline constexpr int max_columns = 1024;
inline constexpr int max_rows = 4096;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A character cell as the VGA text mode holds it: the glyph (code page
// 437, or an index into the picture's own font) and its attribute
// (foreground in the low nibble, background in the high one).
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell's own 24-bit colours (TundraDraw), beside its attribute.
struct TrueColour {
  Rgb fg{170, 170, 170};
  Rgb bg{0, 0, 0};
  friend bool operator==(const TrueColour&, const TrueColour&) = default;
};

// An embedded font: glyph_count glyphs (256 or 512) of height rows (1 to
// 32), each row a byte, the leftmost pixel in bit 7.
struct Font {
  int height = 16;
  int glyph_count = 256;
  std::vector<std::uint8_t> rows;  // glyph_count * height bytes
  // The glyph's rows, for a glyph index below glyph_count.
  std::span<const std::uint8_t> glyph(int index) const {
    return std::span(rows).subspan(static_cast<std::size_t>(index * height),
                                   static_cast<std::size_t>(height));
  }
};

using Palette = std::array<Rgb, 16>;

struct Picture {
  Format format = Format::ansi;
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;  // width * height, row by row
  std::optional<Palette> palette;
  std::optional<Font> font;
  // Bright backgrounds instead of blinking (the file asks for them).
  bool ice = false;
  // With a 512-glyph font, attribute bit 3 picks the second 256 glyphs
  // instead of a bright foreground.
  bool high_glyphs = false;
  // TundraDraw's 24-bit colours, one per cell when present.
  std::vector<TrueColour> true_colours;

  Cell at(int column, int row) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(column)];
  }
};

// What a loader gives: a picture, or the reason it refused the file.
struct Loaded {
  std::optional<Picture> picture;
  std::string reason;  // one line, empty with a picture
};

// What a SAUCE record says that the loaders use (the viewer reads the
// record; this library does not depend on it).
struct SauceHints {
  std::uint8_t data_type = 0;  // 1 character, 5 binary text, 6 XBin
  std::uint8_t file_type = 0;
  std::uint16_t tinfo1 = 0;  // character: columns
  std::uint16_t tinfo2 = 0;  // character: rows
  std::uint8_t flags = 0;    // bit 0: iCE colours
};

// The bytes of a file without its SAUCE record, its comment block and the
// end-of-file mark before them; the whole file when it has no record.
std::span<const std::uint8_t> without_sauce(std::span<const std::uint8_t> file);

// The format of a file: from its SAUCE data and file type where it has a
// record that names one, else from the name's extension, else ANSI.
Format choose_format(std::string_view file_name, const std::optional<SauceHints>& sauce);
// Whether the name's extension is one of the groups' own for ANSI with
// iCE colours (.ICE, .CIA, .DRK, ...).
bool group_extension_wants_ice(std::string_view file_name);
// The format's name as --info prints it ("XBin", "ArtWorx ADF", ...).
std::string_view format_name(Format format);
// Whether the format is read by one of the loaders below (all but ANSI).
constexpr bool has_loader(Format format) { return format != Format::ansi; }

Loaded load_bin(std::span<const std::uint8_t> data, const std::optional<SauceHints>& sauce);
Loaded load_xbin(std::span<const std::uint8_t> data);
Loaded load_artworx(std::span<const std::uint8_t> data);
Loaded load_icedraw(std::span<const std::uint8_t> data);
Loaded load_tundra(std::span<const std::uint8_t> data);
Loaded load_pcboard(std::span<const std::uint8_t> data);
Loaded load_avatar(std::span<const std::uint8_t> data);
// The loader of the format (an ANSI file gives a reason: the interpreter
// reads those).
Loaded load_picture(Format format, std::span<const std::uint8_t> data,
                    const std::optional<SauceHints>& sauce);

// The text formats (PCBoard, Avatar) read a byte at a time, so that a
// paced display can show each byte's effect: a Grid grows by rows as the
// bytes reach them, up to max_rows.
struct Grid {
  int width = 80;
  std::vector<Cell> cells;  // whole rows
  int rows() const { return static_cast<int>(cells.size() / static_cast<std::size_t>(width)); }
  bool full = false;  // a byte wanted a row past max_rows
};

struct TextReader {
  Format format = Format::pcboard;
  int column = 0;  // 0-based
  int row = 0;
  std::uint8_t attr = 0x07;
  bool ended = false;  // the end-of-file mark was read
  // The bytes of a code still being read (@X.., @POS:n@, ^V.., ^Y..).
  std::array<std::uint8_t, 12> pending{};
  std::size_t pending_size = 0;
};

TextReader start_text_reader(Format format);
// Feeds one byte; the cells it changes are in grid.
void read_text_byte(TextReader& reader, Grid& grid, std::uint8_t byte);
// After the last byte: a code left open is shown as the bytes it was.
void finish_text(TextReader& reader, Grid& grid);

}  // namespace artview::formats
