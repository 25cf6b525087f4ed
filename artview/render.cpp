/*
 * Draws art files without a terminal and writes the resulting cells as raw character and attribute
 * pairs or as a PNG. A picture in a cell format with its own loader goes straight from its cells
 * to the output. Other files run in turn through one interpreter on a headless console, so later
 * ones draw over or below earlier ones, and rows that scroll off can be collected in a canvas. The
 * console is global and holds pointers to objects local to render, which run_render clears on the
 * way out.
 */
#include "artview/render.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "artview/picture_file.h"
#include "artview/piece.h"
#include "artview/png_picture.h"
#include "artview/sauce.h"
#include "artview/vga_font.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "console/safe_file.h"

namespace artview {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class Format { bin, png };

// Only s is lowered, so tail must be given in lower case.
bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

std::optional<Format> format_of(std::string_view out) {
  if (ends_with_ignoring_case(out, ".bin")) return Format::bin;
  if (ends_with_ignoring_case(out, ".png")) return Format::png;
  return std::nullopt;
}

// Hands a file to the interpreter a buffer at a time, up to the
// end-of-file mark, the picture's end (its SAUCE is never drawn) or the
// physical end, whichever comes first.
void interpret_file(const std::string& path, std::uint64_t art_bytes) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) console::fail_io("open", path, errno, false);
  std::uint8_t buffer[16384];
  for (std::uint64_t left = art_bytes;;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, left));
    if (want == 0) return;
    const std::size_t got = std::fread(buffer, 1, want, f.get());
    left -= got;
    std::size_t len = 0;
    while (len < got && buffer[len] != console::ascii::eof) ++len;
    ansi::interpret_buffer(std::span(buffer, len));
    if (len < got) return;
    // A short read is either the file's end or an error, and only ferror tells them apart.
    if (got < want) {
      if (std::ferror(f.get())) console::fail_io("read", path, errno, false);
      return;
    }
  }
}

// The rows that scroll off the top while --whole renders, with their true
// colours.
struct KeptRows {
  console::Canvas canvas;
  bool cut = false;  // more rows scrolled off than are kept
};

// row must point into the console's screen cells: its offset from their start also finds its
// colours in the parallel layer. Once the limit is reached, rows are dropped and cut records that.
void keep_row(const console::ScreenCell* row, void* context) {
  auto& kept = *static_cast<KeptRows*>(context);
  if (static_cast<std::size_t>(console::canvas_rows(kept.canvas)) >= max_whole_rows) {
    kept.cut = true;
    return;
  }
  const console::ScreenCells& screen = console::text_console.screen_cells;
  const auto width = static_cast<std::size_t>(screen.width());
  std::span<const console::CellColours> colours;
  if (screen.has_colours()) colours = std::span(screen.colours() + (row - screen.data()), width);
  console::append_canvas_row(kept.canvas, std::span(row, width), colours);
}

// The cells as video memory holds them: character, attribute, row by row.
void write_bin(const std::string& path, std::span<const console::ScreenCell> cells) {
  File f(console::create_plain_stream(path));
  for (const console::ScreenCell& c : cells) {
    if (std::fputc(c.ch, f.get()) == EOF || std::fputc(c.attr, f.get()) == EOF) {
      console::fail_io("write", path, errno, true);
    }
  }
  // fputc only fills a buffer, so a full disk may show up first at the close. release hands the
  // stream over, so that FileCloser does not close it a second time.
  if (std::fclose(f.release()) != 0) console::fail_io("write", path, errno, true);
}

// The picture's drawing rules from the command line and the SAUCE of the
// last file that has one, as the viewer takes them; iCE colours as the
// sequences of the modern dialect left them where a file has any, and the
// aspect as the first file asks.
PictureRules picture_rules(const Options& options, const Piece& first = {}, bool ice_by_sequence = false) {
  std::optional<Sauce> sauce;
  bool group_ice = false;  // a group's own extension for ANSI with iCE colours
  // Each file with a SAUCE replaces the one before, while a single group extension is enough to
  // set group_ice for all of them.
  for (const std::string& file : options.files) {
    if (auto s = read_sauce(file)) sauce = std::move(s);
    group_ice = group_ice || formats::group_extension_wants_ice(file);
  }
  PictureRules rules;
  switch (options.blink_rule) {
    case BlinkRule::ice: rules.ice_colours = true; break;
    case BlinkRule::blink: rules.ice_colours = false; break;
    // Where a sequence had its say, the console's final state counts and the SAUCE is not asked. A
    // group extension turns iCE colours on in either case.
    case BlinkRule::from_sauce:
      rules.ice_colours =
          (ice_by_sequence ? console::text_console.ice_colours : sauce && sauce_wants_ice_colours(*sauce)) ||
          group_ice;
      break;
  }
  rules.nine_pixel_cells = sauce && sauce_letter_spacing(*sauce) == 9;
  rules.crt_aspect = first.crt_aspect;
  return rules;
}

// The picture's own columns of a canvas wider than it (a piece narrower
// than the screen).
console::Canvas first_columns(const console::Canvas& c, int columns) {
  if (columns >= c.width) return c;
  console::Canvas out = console::make_canvas(columns, 0);
  for (int y = 0; y < console::canvas_rows(c); ++y) {
    const auto colours = console::canvas_row_colours(c, y);
    console::append_canvas_row(out, console::canvas_row(c, y).first(static_cast<std::size_t>(columns)),
                               colours.empty() ? colours : colours.first(static_cast<std::size_t>(columns)));
  }
  // make_canvas starts a new canvas, so the palette has to be carried over separately.
  out.palette = c.palette;
  return out;
}

// A picture in one of the other formats, drawn from its own cells: the
// final screen's rows (the last 25), or all of them with --whole, as wide
// as the picture.
int render_picture(const Options& options, const std::string& file, Format format,
                   const std::optional<VgaFont>& font) {
  const std::string& out = options.render_out;
  const console::PlainFile opened = console::open_plain_file(file, O_RDONLY);
  if (!opened.ok()) console::fail_io("open", file, opened.err, false);
  const auto sauce = read_sauce(opened.fd);
  const formats::Loaded loaded = load_picture_file(opened.fd, picture_format(file, sauce), sauce);
  if (!loaded.picture) console::end_program(1, console::program_name() + ": " + file + ": " + loaded.reason);
  const formats::Picture& picture = *loaded.picture;
  const int rows = options.render_whole ? picture.height : std::min(picture.height, console::screen_height);
  // A picture 60 rows high gives rows 35 to 59 without --whole; one of 20 rows starts at 0.
  const int first_row = picture.height - rows;
  PictureRules rules = picture_rules(options);
  // The picture's own flag can only add iCE colours, and only where the command line leaves the
  // choice open.
  if (options.blink_rule == BlinkRule::from_sauce) rules.ice_colours = rules.ice_colours || picture.ice;
  if (format == Format::png) {
    write_picture_png(out, picture, first_row, rows, *font, rules);
  } else {
    const auto from = picture.cells.begin() + static_cast<std::ptrdiff_t>(first_row) * picture.width;
    std::vector<console::ScreenCell> cells;
    cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(picture.width));
    for (auto c = from; c != picture.cells.end(); ++c)
      cells.push_back(console::ScreenCell{c->glyph, c->attr});
    write_bin(out, cells);
  }
  std::printf("picture=%dx%d format=%s\n", picture.width, picture.height,
              std::string(formats::format_name(picture.format)).c_str());
  std::fflush(stdout);
  return 0;
}

int render(const Options& options) {
  const std::string& out = options.render_out;
  const std::optional<Format> format = format_of(out);
  if (!format) {
    console::end_program(2, console::program_name() + ": " + out + ": OUT must end in .bin or .png");
  }
  // Loaded for PNG alone; the writers dereference it only in that format.
  std::optional<VgaFont> font;
  if (*format == Format::png) font = load_vga_font(font_path());
  for (const std::string& file : options.files) {
    if (!formats::has_loader(picture_format(file, read_sauce(file)))) continue;
    // Such a picture is not drawn through the console, so it cannot be combined with other files.
    if (options.files.size() != 1) {
      console::end_program(2, console::program_name() + ": " + file + ": a " +
                                  std::string(formats::format_name(picture_format(file, read_sauce(file)))) +
                                  " picture is rendered alone");
    }
    return render_picture(options, file, *format, font);
  }

  console::HeadlessBackend headless;
  console::start_console(headless, 0x07);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;  // no one reads the keyboard here
  // The first file sets the screen's width; each file gets its own dialect.
  Piece first;
  bool ice_by_sequence = false;
  // Signs are gathered from all files before any is drawn, because one modern piece with an iCE
  // sequence settles how the colours of the whole output are decided.
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const Piece piece = read_piece(options.files[i], options);
    if (i == 0) first = piece;
    ice_by_sequence =
        ice_by_sequence || (piece.signs.ice_sequence && piece.choice.dialect == PieceDialect::modern);
  }
  KeptRows kept;
  kept.canvas = console::make_canvas(std::max(first.columns, console::screen_width), 0);
  if (!options.files.empty()) {
    begin_piece(first, options.blink_rule, true);
    // Set after begin_piece, so this is the state the first file starts from. With a forced blink
    // rule it stays false, and picture_rules goes by the option instead.
    console::text_console.ice_colours =
        options.blink_rule == BlinkRule::from_sauce && first.sauce && sauce_wants_ice_colours(*first.sauce);
  }
  if (options.render_whole) {
    // Without --whole no row is collected, and the canvas gets just the final screen.
    console::text_console.on_scrolled_off = keep_row;
    console::text_console.scrolled_off_context = &kept;
  }
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const Piece piece = i == 0 ? first : read_piece(options.files[i], options);
    if (i > 0) begin_piece(piece, options.blink_rule, false);
    interpret_file(options.files[i], piece.art_bytes);
  }
  // Detached before kept is used, so that nothing can add rows to the canvas from here on.
  console::text_console.on_scrolled_off = nullptr;
  console::text_console.scrolled_off_context = nullptr;

  console::Canvas& canvas = kept.canvas;
  if (kept.cut) {
    std::fprintf(stderr, "%s: %s: more than %zu rows scrolled off; the picture keeps the first %zu\n",
                 console::program_name().c_str(), out.c_str(), max_whole_rows, max_whole_rows);
  } else {
    // The screen follows directly on the last row that scrolled off. After a cut there would be a
    // gap between them, so it is left out then.
    console::append_screen_rows(canvas, console::text_console, 1, console::screen_height);
    if (options.render_whole) {
      const std::size_t rows = rows_to_write(canvas.cells, canvas.width);
      canvas.cells.resize(rows * static_cast<std::size_t>(canvas.width));
      // The colour layer has one entry a cell and must shrink with the cells.
      if (!canvas.colours.empty()) canvas.colours.resize(canvas.cells.size());
    }
  }
  // The canvas is at least a screen wide; a piece of 40 columns is cut back to its own 40 here.
  const console::Canvas picture = first_columns(canvas, first.columns);
  if (*format == Format::png) {
    write_png(out, picture, *font, picture_rules(options, first, ice_by_sequence));
  } else {
    write_bin(out, picture.cells);
  }
  std::printf("cursor=%d,%d attr=0x%02X\n", console::where_x(), console::where_y(),
              console::text_console.text_attr);
  std::fflush(stdout);
  return 0;
}

// These three characters show no foreground, so its colour does not matter, but any background or
// blink bit makes the cell count as drawn.
bool blank_cell(const console::ScreenCell& c) {
  return (c.ch == 0x00 || c.ch == console::ascii::space || c.ch == 0xFF) && (c.attr & 0xF0) == 0;
}

}  // namespace

// Drops blank rows from the end, but never goes below a screen's height: 60 rows with the last 10
// blank give 50, and 30 rows all blank give 25. Fewer rows than a screen are kept as they are.
// width must not be 0.
std::size_t rows_to_write(std::span<const console::ScreenCell> rows, int width) {
  const auto w = static_cast<std::size_t>(width);
  std::size_t count = rows.size() / w;
  while (count > console::screen_height) {
    const auto row = rows.subspan((count - 1) * w, w);
    bool blank = true;
    for (const console::ScreenCell& c : row) blank = blank && blank_cell(c);
    if (!blank) break;
    --count;
  }
  return count;
}

// A normal return and a ProgramExit both pass through the clean-up after the try block; the exit's
// code becomes the result.
int run_render(const Options& options) {
  int code = 0;
  try {
    code = render(options);
  } catch (const console::ProgramExit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
    code = e.code;
  }
  end_piece();
  // The console must not keep a backend or an observer that is gone.
  console::text_console.backend = nullptr;
  console::text_console.on_scrolled_off = nullptr;
  console::text_console.scrolled_off_context = nullptr;
  return code;
}

}  // namespace artview
