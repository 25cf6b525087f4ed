/*
 * Draws cells whose colours lie outside the 16-colour palette. cells_for_true_colours picks the
 * cells by comparing the next frame with what the terminal shows, so it must run while shown and
 * shown_colours still describe the previous screen. write_true_colours then sends those cells as
 * escape sequences and brings both records up to date for the next round. nearest_in_frame instead
 * folds exact colours into the frame's own attribute bytes.
 */
#include "console/true_colours.h"

#include <charconv>
#include <iterator>

#include "console/canvas.h"
#include "console/cp437.h"

namespace console {

namespace {

long distance(std::uint32_t a, std::uint32_t b) {
  // Channels become signed before the subtraction, as an unsigned difference would wrap below
  // zero. The squared sum orders colours as the true distance would, so no root is taken.
  const long dr = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
  const long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
  const long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// Takes 16 to 255 only; a lower index would reach outside cube_levels. Index 208 gives i = 192, so
// levels 5, 2 and 0: red 255, green 135, blue 0.
std::uint32_t xterm256_rgb(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  const int i = index - 16;
  return static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(i / 36)]) << 16 |
         static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(i / 6 % 6)]) << 8 |
         static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(i % 6)]);
}

void append_number(int n, std::string& out) {
  // Twelve characters hold any 32-bit int with its sign. to_chars writes no terminator, so r.ptr
  // marks the end.
  char text[12];
  const std::to_chars_result r = std::to_chars(std::begin(text), std::end(text), n);
  out.append(text, r.ptr);
}

// The colour of one half: the true colour, else the frame's palette colour.
void colour_params(bool foreground, TrueColour exact, int palette_index, const TerminalCaps& caps,
                   std::string& out) {
  const std::uint32_t rgb =
      is_true_colour(exact) ? rgb_of(exact) : vga_rgb[static_cast<std::size_t>(palette_index)];
  if (caps.colours == ColourMode::direct) {
    out += foreground ? "38;2;" : "48;2;";
    append_number(static_cast<int>(rgb >> 16), out);
    out += ';';
    append_number(static_cast<int>((rgb >> 8) & 0xFF), out);
    out += ';';
    append_number(static_cast<int>(rgb & 0xFF), out);
  } else {
    out += foreground ? "38;5;" : "48;5;";
    // A palette colour takes its fixed table entry; only an exact colour pays for the search.
    append_number(
        is_true_colour(exact) ? nearest_xterm256(rgb) : vga_xterm256[static_cast<std::size_t>(palette_index)],
        out);
  }
}

bool bottom_right_writable(const TerminalCaps& caps) { return caps.wrap_pending || caps.auto_wrap_off; }

}  // namespace

int nearest_xterm256(std::uint32_t rgb) {
  // Entries 0 to 15 are left out because users can redefine them in their terminal. The strict
  // comparison below keeps the lowest index on a tie.
  int best = 16;
  long best_distance = distance(rgb, xterm256_rgb(16));
  for (int i = 17; i < 256; ++i) {
    const long d = distance(rgb, xterm256_rgb(i));
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

void nearest_in_frame(Frame& frame, const FrameColours& colours) {
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const CellColours k = colours[i];
    // Foreground is the low four bits, background the high four. With 0x1F and only a background
    // that maps to 4, the result is 0x4F.
    std::uint8_t& colour = frame[i].attr;
    if (is_true_colour(k.fg))
      colour = static_cast<std::uint8_t>((colour & 0xF0) | nearest_palette_index(rgb_of(k.fg)));
    if (is_true_colour(k.bg)) {
      colour = static_cast<std::uint8_t>((colour & 0x0F) | (nearest_palette_index(rgb_of(k.bg)) << 4));
    }
  }
}

std::vector<int> cells_for_true_colours(const ShownScreen& shown, const Frame& next,
                                        const FrameColours& next_colours, const FrameColours& shown_colours) {
  std::vector<int> cells;
  for (std::size_t i = 0; i < next.size(); ++i) {
    const bool exact = next_colours[i] != CellColours{};
    const bool rewritten = !shown.known[i] || !(shown.cells[i] == next[i]);
    // The second test also catches a cell that has just lost its exact colour, which must be
    // repainted from the palette.
    if ((exact && rewritten) || next_colours[i] != shown_colours[i]) cells.push_back(static_cast<int>(i));
  }
  return cells;
}

void write_true_colours(ShownScreen& shown, const Frame& next, const FrameColours& next_colours,
                        std::span<const int> cells, FrameColours& shown_colours, const TerminalCaps& caps,
                        int cursor_x, int cursor_y, std::string& out) {
  if (caps.colours != ColourMode::direct && caps.colours != ColourMode::indexed256) return;
  bool wrote = false;
  for (const int i : cells) {
    // Printing in the last cell can scroll the whole screen unless the terminal defers or disables
    // wrapping.
    if (i == screen_size - 1 && !bottom_right_writable(caps)) continue;
    const int x = i % screen_width;
    const int y = i / screen_width;
    const ScreenCell c = next[static_cast<std::size_t>(i)];
    const CellColours k = next_colours[static_cast<std::size_t>(i)];
    move_cursor(shown, x, y, caps, out);
    // The leading 0 clears attributes such as bold left by earlier output.
    out += "\x1b[0;";
    colour_params(true, k.fg, c.attr & 0x0F, caps, out);
    out += ';';
    colour_params(false, k.bg, c.attr >> 4, caps, out);
    out += 'm';
    out += cp437::encode_utf8(cp437::to_unicode[c.ch]);
    shown.cells[static_cast<std::size_t>(i)] = c;
    // After the last column the cursor's place depends on the terminal's wrapping, so both
    // coordinates become -1, meaning unknown.
    shown.cursor_x = x + 1 < screen_width ? x + 1 : -1;
    if (shown.cursor_x < 0) shown.cursor_y = -1;
    wrote = true;
  }
  shown_colours = next_colours;
  if (!wrote) return;
  shown.pen = -1;  // the differ's pen model knows none of these colours
  if (cursor_x >= 0) move_cursor(shown, cursor_x, cursor_y, caps, out);
}

}  // namespace console
