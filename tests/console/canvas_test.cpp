// The wide screen, the true-colour layer and the canvas of a whole piece.
#include "console/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

using namespace console;

namespace {

class WideScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hb = HeadlessBackend{};
    start_console(hb);
  }
  void TearDown() override { set_screen_columns(screen_width); }
  HeadlessBackend hb;
};

// Each width wraps a line of text at its own last column and scrolls as
// the 80-column screen does.
TEST_F(WideScreenTest, TextWrapsAtTheScreensWidth) {
  for (int columns : {1, 79, 81, 160, 1024}) {
    SCOPED_TRACE(columns);
    set_screen_columns(columns);
    EXPECT_EQ(screen_columns(), columns);
    EXPECT_EQ(text_console.window_rect, (WindowRect{1, 1, columns, screen_height}));
    const std::string line(static_cast<std::size_t>(columns) + 1, 'x');
    write_text(line);
    // One column wraps after each glyph.
    EXPECT_EQ(where_x(), columns == 1 ? 1 : 2);
    EXPECT_EQ(where_y(), columns == 1 ? 3 : 2);
    EXPECT_EQ(cell_at(columns, 1).ch, 'x');
    EXPECT_EQ(cell_at(1, 2).ch, 'x');
    if (columns > 1) {
      EXPECT_EQ(cell_at(2, 2).ch, ' ');
    }
    // Rows scroll off the top: the first row is the second row's text.
    goto_xy(1, screen_height);
    write_text("\r\n");
    EXPECT_EQ(cell_at(1, 1).ch, 'x');
    EXPECT_EQ(cell_at(1, screen_height).ch, ' ');
  }
}

// Whole-screen scrolls over many buffer moves keep every row of a wide
// screen in place, as they do on 80 columns.
TEST_F(WideScreenTest, ManyScrollsKeepTheRows) {
  set_screen_columns(200);
  for (int row = 0; row < 3 * ScreenCells::scrolls_per_move; ++row) {
    goto_xy(200, screen_height);
    write_char(static_cast<std::uint8_t>('A' + row % 26));  // wraps: the screen scrolls
    for (int back = 1; back <= std::min(row + 1, screen_height - 1); ++back) {
      const auto expected = static_cast<std::uint8_t>('A' + (row + 1 - back) % 26);
      ASSERT_EQ(cell_at(200, screen_height - back).ch, expected) << row << " " << back;
    }
  }
}

TEST_F(WideScreenTest, WrapColumnInsideTheWindow) {
  for (int wrap : {1, 40, 79}) {
    SCOPED_TRACE(wrap);
    clear_window();
    text_console.wrap_column = wrap;
    write_text(std::string(static_cast<std::size_t>(wrap), 'y') + "z");
    EXPECT_EQ(cell_at(1, 2).ch, 'z');
    EXPECT_EQ(cell_at(wrap + 1, 1).ch, ' ');
    EXPECT_EQ(cell_at(wrap, 1).ch, 'y');
    EXPECT_EQ(where_x(), wrap == 1 ? 1 : 2);
  }
  text_console.wrap_column = 0;
}

// The scrolled-in row takes the current attribute, or the one set for it.
TEST_F(WideScreenTest, ScrolledInRowAttribute) {
  struct Case {
    int scrolled_in_attr;
    std::uint8_t expected;
  };
  for (const Case c : {Case{-1, 0x1E}, Case{0x07, 0x07}}) {
    for (bool whole : {true, false}) {
      SCOPED_TRACE(whole);
      start_console(hb);
      if (!whole) set_window(1, 1, 40, 10);
      text_console.scrolled_in_attr = c.scrolled_in_attr;
      set_text_color(14);
      set_text_background(1);
      goto_xy(1, whole ? screen_height : 10);
      write_text("\r\n");
      EXPECT_EQ(cell_at(5, whole ? screen_height : 10).attr, c.expected);
    }
  }
}

// Glyphs take the true-colour pens only while the screen has the layer;
// the layer scrolls with the cells.
TEST_F(WideScreenTest, TrueColourLayerFollowsTheCells) {
  EXPECT_FALSE(text_console.screen_cells.has_colours());
  text_console.true_pen = CellColours{make_true_colour(1, 2, 3), make_true_colour(4, 5, 6)};
  write_char('a');
  EXPECT_EQ(text_console.screen_cells.colours(), nullptr);
  start_true_colours();
  goto_xy(1, screen_height);
  write_char('b');
  text_console.true_pen = {};
  write_char('c');
  const CellColours* colours = text_console.screen_cells.colours();
  ASSERT_NE(colours, nullptr);
  const std::size_t b_at = static_cast<std::size_t>((screen_height - 1) * screen_width);
  EXPECT_EQ(colours[b_at].fg, make_true_colour(1, 2, 3));
  EXPECT_EQ(colours[b_at].bg, make_true_colour(4, 5, 6));
  EXPECT_EQ(colours[b_at + 1], CellColours{});
  write_text("\r\n");  // b moves up a row, the new row has none
  colours = text_console.screen_cells.colours();
  EXPECT_EQ(colours[b_at - screen_width].fg, make_true_colour(1, 2, 3));
  EXPECT_EQ(colours[b_at], CellColours{});
  // A copy keeps the layer.
  const ScreenCells copy = text_console.screen_cells;
  ASSERT_NE(copy.colours(), nullptr);
  EXPECT_EQ(copy.colours()[b_at - screen_width].bg, make_true_colour(4, 5, 6));
  set_screen_columns(screen_width);
  EXPECT_FALSE(text_console.screen_cells.has_colours());
}

TEST_F(WideScreenTest, ViewportShowsTheViewColumns) {
  set_screen_columns(100);
  for (int x = 1; x <= 100; ++x) cell_at(x, 1) = ScreenCell{static_cast<std::uint8_t>(x), 0x07};
  cell_at(1, screen_height) = ScreenCell{'P', 0x05};
  struct Case {
    int view_left;
    int fixed;
    int first;       // the glyph in column 1 of row 1
    int last;        // in column 80; 0 a blank beyond the edge
    std::uint8_t p;  // column 1 of row 25
  };
  for (const Case c : {Case{1, 0, 1, 80, 'P'}, Case{21, 0, 21, 100, ' '}, Case{41, 1, 41, 0, 'P'}}) {
    text_console.view_left = c.view_left;
    text_console.fixed_rows = c.fixed;
    std::array<ScreenCell, screen_size> cells{};
    viewport_cells(text_console, cells);
    EXPECT_EQ(cells[0].ch, c.first);
    EXPECT_EQ(cells[79].ch, c.last == 0 ? ' ' : c.last);
    EXPECT_EQ(cells[static_cast<std::size_t>((screen_height - 1) * screen_width)].ch, c.p);
  }
}

TEST(CanvasTest, RowsCellsAndLayer) {
  Canvas c = make_canvas(3000, 2);
  EXPECT_EQ(c.width, max_canvas_width);
  c = make_canvas(5, 2);
  EXPECT_EQ(canvas_rows(c), 2);
  canvas_cell(c, 4, 1) = ScreenCell{'q', 0x4F};
  EXPECT_EQ(canvas_row(c, 1)[4].ch, 'q');
  EXPECT_TRUE(c.colours.empty());
  set_canvas_colours(c, 0, 0, CellColours{});
  EXPECT_TRUE(c.colours.empty());
  set_canvas_colours(c, 2, 1, CellColours{make_true_colour(9, 8, 7), no_true_colour});
  ASSERT_EQ(c.colours.size(), c.cells.size());
  EXPECT_EQ(canvas_colours(c, 2, 1).fg, make_true_colour(9, 8, 7));
  const std::vector<ScreenCell> row(5, ScreenCell{'r', 0x02});
  append_canvas_row(c, row);
  EXPECT_EQ(canvas_rows(c), 3);
  EXPECT_EQ(c.colours.size(), c.cells.size());
  EXPECT_EQ(canvas_row(c, 2)[3].ch, 'r');
  EXPECT_EQ(canvas_row_colours(c, 2)[3], CellColours{});
  grow_canvas(c, 6);
  EXPECT_EQ(canvas_rows(c), 6);
  EXPECT_EQ(c.colours.size(), c.cells.size());
}

TEST(CanvasTest, NearestPaletteColour) {
  struct Case {
    std::uint32_t rgb;
    int index;
  };
  for (const Case c : {Case{0x000000, 0}, Case{0x0000A0, 1}, Case{0xFF5050, 12}, Case{0xFEFEFE, 15},
                       Case{0xA05000, 6}, Case{0x606060, 8}, Case{0xB0B0B0, 7}}) {
    EXPECT_EQ(nearest_palette_index(c.rgb), c.index) << std::hex << c.rgb;
    EXPECT_EQ(nearest_palette_index(vga_colours[static_cast<std::size_t>(c.index)]), c.index);
  }
}

TEST_F(WideScreenTest, ScreenRowsToCanvas) {
  set_screen_columns(90);
  start_true_colours();
  text_console.true_pen.fg = make_true_colour(0, 0, 255);
  goto_xy(90, 2);
  write_char('w');
  Canvas c = make_canvas(90, 0);
  append_screen_rows(c, text_console, 1, 3);
  EXPECT_EQ(canvas_rows(c), 3);
  EXPECT_EQ(canvas_cell(c, 89, 1).ch, 'w');
  EXPECT_EQ(canvas_colours(c, 89, 1).fg, make_true_colour(0, 0, 255));
}

}  // namespace
