// Drawing with libchafa: the canvas is the placement's cells, chafa scales
// the picture onto it (so a 320 x 200 picture on a 4:3 area is stretched
// as the monitor stretched it) and prints it with sequences we give it, so
// that what is sent does not depend on chafa's guess of the terminal.
#include <chafa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "pictures/pictures.h"

namespace pictures {

namespace {

struct Mode {
  int width;
  int height;
};

// The VGA and EGA modes whose pixels were not square: each filled a 4:3
// monitor.
constexpr std::array<Mode, 3> four_by_three_modes{{{320, 200}, {640, 400}, {640, 350}}};

struct ChafaFree {
  void operator()(ChafaCanvasConfig* c) const { chafa_canvas_config_unref(c); }
  void operator()(ChafaCanvas* c) const { chafa_canvas_unref(c); }
  void operator()(ChafaTermInfo* t) const { chafa_term_info_unref(t); }
  void operator()(ChafaSymbolMap* m) const { chafa_symbol_map_unref(m); }
  void operator()(GString* s) const { g_string_free(s, TRUE); }
};
template <typename T>
using Owned = std::unique_ptr<T, ChafaFree>;

ChafaPixelMode pixel_mode(Graphics g) {
  switch (g) {
    case Graphics::kitty: return CHAFA_PIXEL_MODE_KITTY;
    case Graphics::sixel: return CHAFA_PIXEL_MODE_SIXELS;
    case Graphics::iterm: return CHAFA_PIXEL_MODE_ITERM2;
    case Graphics::symbols: break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode canvas_mode(console::ColourMode c) {
  switch (c) {
    case console::ColourMode::automatic:
    case console::ColourMode::direct: return CHAFA_CANVAS_MODE_TRUECOLOR;
    case console::ColourMode::indexed256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case console::ColourMode::ansi16: return CHAFA_CANVAS_MODE_INDEXED_16;
    case console::ColourMode::ansi8: return CHAFA_CANVAS_MODE_INDEXED_8;
    case console::ColourMode::mono: return CHAFA_CANVAS_MODE_FGBG;
  }
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

struct Sequence {
  ChafaTermSeq seq;
  const char* text;
};

// The xterm family's colour sequences and the three image protocols. The
// images leave the cursor where it was (kitty's C=1, iTerm2's
// doNotMoveCursor), so that a picture as tall as the screen does not
// scroll it.
constexpr std::array<Sequence, 20> sequences{{
    {CHAFA_TERM_SEQ_RESET_ATTRIBUTES, "\x1b[0m"},
    {CHAFA_TERM_SEQ_CURSOR_TO_POS, "\x1b[%2;%1H"},
    {CHAFA_TERM_SEQ_CURSOR_RIGHT, "\x1b[%1C"},
    {CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT, "\x1b[38;2;%1;%2;%3m"},
    {CHAFA_TERM_SEQ_SET_COLOR_BG_DIRECT, "\x1b[48;2;%1;%2;%3m"},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT, "\x1b[38;2;%1;%2;%3;48;2;%4;%5;%6m"},
    {CHAFA_TERM_SEQ_SET_COLOR_FG_256, "\x1b[38;5;%1m"},
    {CHAFA_TERM_SEQ_SET_COLOR_BG_256, "\x1b[48;5;%1m"},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_256, "\x1b[38;5;%1;48;5;%2m"},
    {CHAFA_TERM_SEQ_SET_COLOR_FG_16, "\x1b[%1m"},
    {CHAFA_TERM_SEQ_SET_COLOR_BG_16, "\x1b[%1m"},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_16, "\x1b[%1;%2m"},
    {CHAFA_TERM_SEQ_BEGIN_SIXELS, "\x1bP%1;%2;%3q"},
    {CHAFA_TERM_SEQ_END_SIXELS, "\x1b\\"},
    {CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1, "\x1b_Ga=T,f=%1,s=%2,v=%3,c=%4,r=%5,C=1,m=1\x1b\\"},
    {CHAFA_TERM_SEQ_END_KITTY_IMAGE, "\x1b_Gm=0\x1b\\"},
    {CHAFA_TERM_SEQ_BEGIN_KITTY_IMAGE_CHUNK, "\x1b_Gm=1;"},
    {CHAFA_TERM_SEQ_END_KITTY_IMAGE_CHUNK, "\x1b\\"},
    {CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE,
     "\x1b]1337;File=inline=1;width=%1;height=%2;preserveAspectRatio=0;doNotMoveCursor=1:"},
    {CHAFA_TERM_SEQ_END_ITERM2_IMAGE, "\x07"},
}};

Owned<ChafaTermInfo> term_info() {
  Owned<ChafaTermInfo> info{chafa_term_info_new()};
  for (const Sequence& s : sequences) chafa_term_info_set_seq(info.get(), s.seq, s.text, nullptr);
  return info;
}

std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

Placement place_picture(int width, int height, const DrawTarget& target) {
  if (width <= 0 || height <= 0 || target.columns <= 0 || target.rows <= 0 || target.cell_width_px <= 0 ||
      target.cell_height_px <= 0) {
    return {};
  }
  // The shape it was seen in, and that shape in cells.
  double shown_w = width, shown_h = height;
  for (const Mode& m : four_by_three_modes) {
    if (m.width == width && m.height == height) {
      shown_w = 4;
      shown_h = 3;
    }
  }
  const double aspect = (shown_w / target.cell_width_px) / (shown_h / target.cell_height_px);
  int columns = target.columns;
  int rows = static_cast<int>(std::lround(columns / aspect));
  if (rows > target.rows) {
    rows = target.rows;
    columns = static_cast<int>(std::lround(rows * aspect));
  }
  columns = std::clamp(columns, 1, target.columns);
  rows = std::clamp(rows, 1, target.rows);
  return Placement{(target.columns - columns) / 2, (target.rows - rows) / 2, columns, rows};
}

std::string draw_picture(const Picture& picture, const DrawTarget& target) {
  const Placement place = place_picture(picture.width, picture.height, target);
  if (place.columns == 0 || picture.rgba.size() != static_cast<std::size_t>(picture.width) *
                                                       static_cast<std::size_t>(picture.height) * 4) {
    return {};
  }
  // Chafa draws in the calling thread: the helper program's sandbox lets
  // no thread be created, and one picture is drawn at a time.
  static const bool one_thread = [] {
    chafa_set_n_threads(1);
    return true;
  }();
  static_cast<void>(one_thread);
  Owned<ChafaCanvasConfig> config{chafa_canvas_config_new()};
  chafa_canvas_config_set_geometry(config.get(), place.columns, place.rows);
  chafa_canvas_config_set_cell_geometry(config.get(), target.cell_width_px, target.cell_height_px);
  chafa_canvas_config_set_pixel_mode(config.get(), pixel_mode(target.graphics));
  chafa_canvas_config_set_canvas_mode(config.get(), canvas_mode(target.colours));
  // Chafa would stretch the colours of a picture shown in 16 or 8 colours;
  // a pack's picture keeps its own.
  chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
  Owned<ChafaSymbolMap> symbols{chafa_symbol_map_new()};
  chafa_symbol_map_add_by_tags(symbols.get(), CHAFA_SYMBOL_TAG_BLOCK);
  chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
  Owned<ChafaCanvas> canvas{chafa_canvas_new(config.get())};
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, picture.rgba.data(),
                               picture.width, picture.height, picture.width * 4);
  Owned<ChafaTermInfo> info = term_info();
  Owned<GString> printed{chafa_canvas_print(canvas.get(), info.get())};
  const std::string_view text(printed->str, printed->len);

  std::string out;
  out.reserve(text.size() + static_cast<std::size_t>(place.rows) * 12);
  if (target.graphics != Graphics::symbols) {
    out += cursor_to(place.row, place.column);
    // Sixels: the cursor stays beside the image (DECSET 8452) instead of
    // going below it, which would scroll a full-height picture.
    if (target.graphics == Graphics::sixel) out += "\x1b[?8452h";
    out += text;
    if (target.graphics == Graphics::sixel) out += "\x1b[?8452l";
  } else {
    // Each row of cells at its own place; chafa ends rows with newlines.
    int row = place.row;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      if (end > start) {
        out += cursor_to(row, place.column);
        out += text.substr(start, end - start);
      }
      ++row;
      start = end + 1;
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace pictures
