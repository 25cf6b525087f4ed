// Any byte stream through the modern dialect on a screen of any width: the
// first two bytes choose the width (1 to 1,024) and the line-end rule. The
// byte entry and the buffer entry leave the same cells, true colours,
// cursor and iCE flag; the cursor stays inside the window; the sign
// scanner takes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "artview/piece.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

struct Outcome {
  std::vector<console::ScreenCell> cells;
  std::vector<console::CellColours> colours;
  int x = 0, y = 0;
  bool ice = false;
};

Outcome run(int width, bool lf_only, const std::uint8_t* data, std::size_t size, bool by_byte) {
  console::HeadlessBackend headless;
  console::start_console(headless);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;
  artview::Piece piece;
  piece.choice.dialect = artview::PieceDialect::modern;
  piece.columns = width;
  piece.signs.has_lf = lf_only;
  artview::begin_piece(piece, artview::BlinkRule::from_sauce, true);
  const console::TextConsole& con = console::text_console;
  if (by_byte) {
    for (std::size_t i = 0; i < size; ++i) {
      ansi::interpret_byte(data[i]);
      check(con.cursor_x >= 1 && con.cursor_x <= console::screen_columns(),
            "cursor column inside the screen");
      check(con.cursor_y >= 1 && con.cursor_y <= console::screen_height, "cursor row inside the screen");
    }
  } else {
    ansi::interpret_buffer(std::span(data, size));
  }
  Outcome o;
  o.cells.assign(con.screen_cells.begin(), con.screen_cells.end());
  if (con.screen_cells.has_colours()) {
    o.colours.assign(con.screen_cells.colours(), con.screen_cells.colours() + con.screen_cells.size());
  }
  o.x = con.cursor_x;
  o.y = con.cursor_y;
  o.ice = con.ice_colours;
  artview::end_piece();
  console::text_console.backend = nullptr;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 8192) return 0;
  const int width = 1 + ((data[0] | (data[1] & 0x03) << 8) % console::max_screen_columns);
  const bool lf_only = (data[1] & 0x80) != 0;
  const std::vector<std::uint8_t> bytes(data + 2, data + size);
  const Outcome a = run(width, lf_only, bytes.data(), bytes.size(), true);
  const Outcome b = run(width, lf_only, bytes.data(), bytes.size(), false);
  check(a.cells == b.cells, "both entries leave the same cells");
  check(a.colours == b.colours, "both entries leave the same true colours");
  check(a.x == b.x && a.y == b.y, "both entries leave the cursor in the same place");
  check(a.ice == b.ice, "both entries leave the same iCE flag");
  artview::SignScanner scanner;
  scanner.feed(bytes);
  return 0;
}
