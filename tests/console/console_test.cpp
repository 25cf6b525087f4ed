#include "console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/headless.h"

using namespace console;
using namespace cp437::literals;

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { start_console(hb); }
  HeadlessBackend hb;
  TextConsole& con = text_console;

  std::string row(int y) { return row_text(con, y); }
  // The cursor in screen coordinates.
  std::pair<int, int> screen_cursor() {
    return {con.window_rect.left + where_x() - 1, con.window_rect.top + where_y() - 1};
  }
};

TEST_F(ConsoleTest, StartsBlankInNormalAttributeWithWholeScreenWindow) {
  EXPECT_EQ(con.window_rect, (WindowRect{1, 1, 80, 25}));
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  EXPECT_EQ(con.text_attr, 0x07);
  for (const auto& c : con.screen_cells) ASSERT_EQ(c, (ScreenCell{' ', 0x07}));
}

struct WindowCase {
  int x1, y1, x2, y2;
  bool taken;
};

TEST_F(ConsoleTest, SetWindowTakesOnlyValidRectangles) {
  const WindowCase cases[] = {
      {1, 1, 80, 25, true},  {10, 5, 20, 8, true},  {5, 5, 5, 5, true},
      {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {1, 1, 81, 25, false},
      {1, 1, 80, 26, false}, {20, 5, 10, 8, false}, {10, 8, 20, 5, false},
  };
  for (const auto& c : cases) {
    start_console(hb);
    set_window(2, 2, 79, 24);
    goto_xy(3, 3);
    set_window(c.x1, c.y1, c.x2, c.y2);
    if (c.taken) {
      EXPECT_EQ(con.window_rect, (WindowRect{c.x1, c.y1, c.x2, c.y2})) << c.x1 << "," << c.y1;
      EXPECT_EQ(where_x(), 1);
      EXPECT_EQ(where_y(), 1);
    } else {
      EXPECT_EQ(con.window_rect, (WindowRect{2, 2, 79, 24})) << c.x1 << "," << c.y1;
      EXPECT_EQ(where_x(), 3);
      EXPECT_EQ(where_y(), 3);
    }
  }
}

TEST_F(ConsoleTest, GotoIsWindowRelativeAndIgnoredOutside) {
  set_window(11, 6, 20, 10);  // 10 x 5
  const struct {
    int x, y;
    int want_x, want_y;
  } cases[] = {{1, 1, 1, 1}, {10, 5, 10, 5}, {11, 5, 10, 5}, {5, 6, 10, 5}, {0, 3, 10, 5}, {3, 0, 10, 5}};
  goto_xy(10, 5);
  for (const auto& c : cases) {
    goto_xy(c.x, c.y);
    EXPECT_EQ(where_x(), c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(where_y(), c.want_y) << c.x << "," << c.y;
  }
  write_char('A');  // the window's bottom-right cell: written, then scrolled up
  EXPECT_EQ(cell_at(20, 9).ch, 'A');
  EXPECT_EQ(cell_at(20, 10).ch, ' ');
}

TEST_F(ConsoleTest, WrapsAtRightEdgeOfWindow) {
  set_window(11, 6, 20, 10);
  goto_xy(9, 1);
  write_text("abc");
  EXPECT_EQ(cell_at(19, 6).ch, 'a');
  EXPECT_EQ(cell_at(20, 6).ch, 'b');
  EXPECT_EQ(cell_at(11, 7).ch, 'c');
  EXPECT_EQ(where_x(), 2);
  EXPECT_EQ(where_y(), 2);
}

TEST_F(ConsoleTest, BottomRightCellScrollsAtOnce) {
  // Whole screen: the 2000th character scrolls the screen before anything
  // else is written.
  goto_xy(1, 1);
  write_char('T');
  goto_xy(80, 25);
  set_text_background(1);
  write_char('Z');
  EXPECT_EQ(cell_at(80, 24), (ScreenCell{'Z', 0x17}));
  EXPECT_EQ(cell_at(1, 1).ch, ' ');                    // row 1 scrolled away
  EXPECT_EQ(cell_at(1, 25), (ScreenCell{' ', 0x17}));  // new row in text_attr
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 25);
}

TEST_F(ConsoleTest, ScrollingStaysInsideTheWindow) {
  for (int x = 1; x <= 80; ++x) cell_at(x, 4) = ScreenCell{'o', 0x07};  // outside, above
  for (int x = 1; x <= 80; ++x) cell_at(x, 8) = ScreenCell{'u', 0x07};  // outside, below
  cell_at(4, 6) = ScreenCell{'l', 0x07};                                // outside, left
  set_window(5, 5, 10, 7);
  write_text("111111222222333333");  // fills the window; the last cell scrolls
  EXPECT_EQ(cells_text(con, 5, 10, 5), "222222");
  EXPECT_EQ(cells_text(con, 5, 10, 6), "333333");
  EXPECT_EQ(cells_text(con, 5, 10, 7), "      ");
  EXPECT_EQ(cells_text(con, 1, 80, 4), std::string(80, 'o'));
  EXPECT_EQ(cells_text(con, 1, 80, 8), std::string(80, 'u'));
  EXPECT_EQ(cell_at(4, 6).ch, 'l');
  EXPECT_EQ(cell_at(11, 5).ch, ' ');
}

// The rows that leave the screen reach the observer in order, with their
// colours; a scroll inside a smaller window loses no row of the picture.
TEST_F(ConsoleTest, RowsScrolledOffTheWholeScreenReachTheObserver) {
  std::vector<std::string> kept;
  std::vector<std::uint8_t> kept_attr;
  struct Sink {
    std::vector<std::string>* text;
    std::vector<std::uint8_t>* attr;
  } sink{&kept, &kept_attr};
  con.scrolled_off_context = &sink;
  con.on_scrolled_off = [](const ScreenCell* cells, void* context) {
    auto* s = static_cast<Sink*>(context);
    std::string t;
    for (int x = 0; x < screen_width; ++x) t += static_cast<char>(cells[x].ch);
    s->text->push_back(t.substr(0, t.find_last_not_of(' ') + 1));
    s->attr->push_back(cells[0].attr);
  };
  for (int i = 1; i <= 27; ++i) {
    set_text_color(i % 16);
    write_line("line " + std::to_string(i));
  }
  // 27 lines and the empty row under them: the first three have gone.
  ASSERT_EQ(kept, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
  EXPECT_EQ(kept_attr, (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
  EXPECT_EQ(row(1), "line 4");

  set_window(1, 1, 80, 10);
  for (int i = 0; i < 12; ++i) write_line("window");
  set_window(2, 1, 80, 25);
  for (int i = 0; i < 30; ++i) write_line("narrow");
  EXPECT_EQ(kept.size(), 3u);
}

TEST_F(ConsoleTest, ControlBytesInWriteText) {
  goto_xy(5, 3);
  write_text("ab\rc");
  EXPECT_EQ(row(3), "c   ab");
  write_text("\nd");
  EXPECT_EQ(row(4), " d");  // LF keeps the column
  write_text("\b\bX");      // BS moves left without erasing, stops at column 1
  EXPECT_EQ(row(4), "Xd");
  goto_xy(1, 5);
  write_text("\b");
  EXPECT_EQ(where_x(), 1);
  // Other control bytes show their glyph.
  write_text("\x01\x04\x18\x1b");
  EXPECT_EQ(row(5), "☺♦↑←");
  // BEL beeps and shows nothing.
  write_char(ascii::bel);
  EXPECT_EQ(row(5), "☺♦↑←");
  ASSERT_GE(hb.tones.size(), 2u);
  EXPECT_GT(hb.tones.front(), 18);
  EXPECT_EQ(hb.tones.back(), 0);
}

TEST_F(ConsoleTest, WriteLineEndsWithCrLfAndScrollsAtBottom) {
  goto_xy(1, 25);
  write_text("last");
  write_line("!");
  EXPECT_EQ(row(24), "last!");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 25);
}

TEST_F(ConsoleTest, ClearWindowAndClearToEol) {
  for (auto& c : con.screen_cells) c = ScreenCell{'#', 0x07};
  set_window(3, 3, 6, 4);
  set_text_background(4);
  goto_xy(2, 2);
  clear_to_eol();
  EXPECT_EQ(cells_text(con, 1, 8, 4), "###   ##");
  EXPECT_EQ(cell_at(4, 4).attr, 0x47);
  EXPECT_EQ(cell_at(3, 4).ch, '#');
  clear_window();
  EXPECT_EQ(cells_text(con, 1, 8, 3), "##    ##");
  EXPECT_EQ(cells_text(con, 1, 8, 4), "##    ##");
  EXPECT_EQ(cells_text(con, 1, 8, 5), "########");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
}

// The console as it was when every scroll moved the window's cells: a
// plain cell array, written and scrolled the direct way. The console must
// match it cell for cell, cursor and all, whatever it is fed.
struct CopyingConsole {
  std::array<ScreenCell, screen_size> cells{};
  WindowRect window{};
  int x = 1;
  int y = 1;
  std::uint8_t attr = 0x07;
  std::vector<std::array<ScreenCell, screen_width>> scrolled_off;

  int width() const { return window.right - window.left + 1; }
  int height() const { return window.bottom - window.top + 1; }
  ScreenCell& at(int wx, int wy) {
    return cells[static_cast<std::size_t>((window.top + wy - 2) * screen_width + window.left + wx - 2)];
  }
  void blank_row(int wy, int from = 1) {
    for (int wx = from; wx <= width(); ++wx) at(wx, wy) = ScreenCell{' ', attr};
  }
  void copy_row(int from, int to) {
    for (int wx = 1; wx <= width(); ++wx) at(wx, to) = at(wx, from);
  }
  void scroll_up() {
    if (window == WindowRect{}) {
      std::array<ScreenCell, screen_width> row{};
      std::copy_n(cells.begin(), screen_width, row.begin());
      scrolled_off.push_back(row);
    }
    for (int wy = 2; wy <= height(); ++wy) copy_row(wy, wy - 1);
    blank_row(height());
  }
  void line_feed() {
    if (y >= height()) {
      scroll_up();
      y = height();
    } else {
      ++y;
    }
  }
  void put(std::uint8_t b) {
    if (b == ascii::cr) {
      x = 1;
    } else if (b == ascii::lf) {
      line_feed();
    } else if (b == ascii::bs) {
      if (x > 1) --x;
    } else {
      at(x, y) = ScreenCell{b, attr};
      if (++x > width()) {
        x = 1;
        line_feed();
      }
    }
  }
  void go(int to_x, int to_y) {
    if (to_x < 1 || to_y < 1 || to_x > width() || to_y > height()) return;
    x = to_x;
    y = to_y;
  }
  void set_window(WindowRect r) {
    if (!(1 <= r.left && r.left <= r.right && r.right <= screen_width && 1 <= r.top && r.top <= r.bottom &&
          r.bottom <= screen_height)) {
      return;
    }
    window = r;
    x = 1;
    y = 1;
  }
  void clear() {
    for (int wy = 1; wy <= height(); ++wy) blank_row(wy);
    x = 1;
    y = 1;
  }
  void insert() {
    for (int wy = height() - 1; wy >= y; --wy) copy_row(wy, wy + 1);
    blank_row(y);
  }
  void remove() {
    for (int wy = y + 1; wy <= height(); ++wy) copy_row(wy, wy - 1);
    blank_row(height());
  }
};

class ScrollTest : public ConsoleTest {
 protected:
  CopyingConsole model;
  std::vector<std::array<ScreenCell, screen_width>> scrolled_off;
  std::mt19937 rng;

  void SetUp() override { restart(); }

  void restart() {
    start_console(hb);
    model = CopyingConsole{};
    scrolled_off.clear();
    rows_checked = 0;
    con.scrolled_off_context = &scrolled_off;
    con.on_scrolled_off = [](const ScreenCell* row, void* context) {
      auto& rows = *static_cast<std::vector<std::array<ScreenCell, screen_width>>*>(context);
      rows.emplace_back();
      std::copy_n(row, screen_width, rows.back().begin());
    };
  }

  int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }

  // Text with line ends: mostly glyphs, many LFs, some CRs and BSs.
  std::string text() {
    std::string s(static_cast<std::size_t>(pick(0, 200)), ' ');
    for (char& c : s) {
      const int r = pick(0, 99);
      c = static_cast<char>(r < 8 ? ascii::lf : r < 12 ? ascii::cr : r < 13 ? ascii::bs : pick(0x20, 0xFF));
    }
    return s;
  }

  // Mostly the whole screen, the window that scrolls without moving cells.
  WindowRect window() {
    if (pick(0, 2) > 0) return WindowRect{};
    const int left = pick(1, 80);
    const int top = pick(1, 25);
    return pick(0, 1) == 0 ? WindowRect{1, top, 80, pick(top, 25)}
                           : WindowRect{left, top, pick(left - 1, 80), pick(top, 25)};  // may be refused
  }

  // Every cell as cell_at and the array both give it, the cursor, the
  // window and the rows that left the screen.
  void expect_same(const std::string& step) {
    ASSERT_EQ(con.window_rect, model.window) << step;
    ASSERT_EQ(where_x(), model.x) << step;
    ASSERT_EQ(where_y(), model.y) << step;
    for (int y = 1; y <= screen_height; ++y) {
      for (int x = 1; x <= screen_width; ++x) {
        const std::size_t i = static_cast<std::size_t>((y - 1) * screen_width + x - 1);
        if (!(cell_at(x, y) == model.cells[i] && con.screen_cells[i] == model.cells[i])) {
          FAIL() << step << ": cell " << x << "," << y << " is '" << cell_at(x, y).ch << "' "
                 << int{cell_at(x, y).attr} << ", the copying scroll gives '" << model.cells[i].ch << "' "
                 << int{model.cells[i].attr};
        }
      }
    }
    ASSERT_TRUE(std::equal(con.screen_cells.begin(), con.screen_cells.end(), model.cells.begin())) << step;
    ASSERT_EQ(scrolled_off.size(), model.scrolled_off.size()) << step;
    for (; rows_checked < scrolled_off.size(); ++rows_checked) {
      ASSERT_TRUE(scrolled_off[rows_checked] == model.scrolled_off[rows_checked])
          << step << ", row " << rows_checked;
    }
  }
  std::size_t rows_checked = 0;
};

// Random runs of writes, cursor moves, windows, clears, line inserts and
// deletes and writes straight into the cells, long enough that the screen
// travels through the whole buffer many times.
TEST_F(ScrollTest, WholeScreenScrollsAsTheCopyingOneDid) {
  static const std::array<const char*, 13> names = {
      "write_char",  "write_text",  "write_until", "goto_xy", "set_window", "clear_window", "clear_to_eol",
      "insert_line", "delete_line", "text_attr",   "poke",    "fill",       "snapshot"};
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    rng.seed(seed);
    restart();
    std::optional<ScreenCells> snapshot;
    std::array<ScreenCell, screen_size> snapshot_cells{};
    for (int step = 0; step < 3000; ++step) {
      const int op = pick(0, 99) < 45 ? pick(0, 2) : pick(3, 12);
      switch (op) {
        case 0:
          for (char c : text()) {
            write_char(static_cast<std::uint8_t>(c));
            model.put(static_cast<std::uint8_t>(c));
          }
          break;
        case 1: {
          const std::string s = text();
          write_text(s);
          for (char c : s) model.put(static_cast<std::uint8_t>(c));
          break;
        }
        case 2: {
          const std::string s = text();
          std::array<bool, 256> stop{};
          if (pick(0, 1) == 0) stop[static_cast<std::size_t>(pick(0x80, 0xFF))] = true;
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
          const std::size_t written = write_until(bytes, s.size(), stop);
          std::size_t want = 0;
          while (want < s.size() && !stop[bytes[want]]) model.put(bytes[want++]);
          ASSERT_EQ(written, want) << "seed " << seed << ", step " << step;
          break;
        }
        case 3: {
          const int x = pick(0, 81);
          const int y = pick(0, 26);
          goto_xy(x, y);
          model.go(x, y);
          break;
        }
        case 4: {
          const WindowRect r = window();
          set_window(r.left, r.top, r.right, r.bottom);
          model.set_window(r);
          break;
        }
        case 5:
          clear_window();
          model.clear();
          break;
        case 6:
          clear_to_eol();
          model.blank_row(model.y, model.x);
          break;
        case 7:
          insert_line();
          model.insert();
          break;
        case 8:
          delete_line();
          model.remove();
          break;
        case 9: con.text_attr = model.attr = static_cast<std::uint8_t>(pick(0, 255)); break;
        case 10: {  // as joinform and the viewer write: through the array, its data or cell_at
          const auto i = static_cast<std::size_t>(pick(0, screen_size - 1));
          const ScreenCell c{static_cast<std::uint8_t>(pick(0, 255)),
                             static_cast<std::uint8_t>(pick(0, 255))};
          const int how = pick(0, 2);
          if (how == 0) con.screen_cells[i] = c;
          if (how == 1) con.screen_cells.data()[i] = c;
          if (how == 2)
            cell_at(static_cast<int>(i) % screen_width + 1, static_cast<int>(i) / screen_width + 1) = c;
          model.cells[i] = c;
          break;
        }
        case 11:
          if (pick(0, 9) == 0) {
            const ScreenCell c{static_cast<std::uint8_t>(pick(0, 255)),
                               static_cast<std::uint8_t>(pick(0, 255))};
            con.screen_cells.fill(c);
            model.cells.fill(c);
          }
          break;
        case 12:
          // A copy keeps the cells of its moment while the screen scrolls
          // on, and puts them back when assigned.
          if (snapshot) {
            ASSERT_TRUE(std::equal(snapshot->begin(), snapshot->end(), snapshot_cells.begin()))
                << "seed " << seed << ", step " << step;
            const std::array<ScreenCell, screen_size> as_array = *snapshot;
            ASSERT_EQ(as_array, snapshot_cells) << "seed " << seed << ", step " << step;
            if (pick(0, 1) == 0) {
              con.screen_cells = *snapshot;
              model.cells = snapshot_cells;
            }
          }
          {
            const std::array<ScreenCell, screen_size> live = con.screen_cells;
            ASSERT_EQ(live, model.cells) << "seed " << seed << ", step " << step;
          }
          snapshot = con.screen_cells;
          snapshot_cells = model.cells;
          ASSERT_TRUE(*snapshot == con.screen_cells);
          break;
        default: break;
      }
      expect_same("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", after " +
                  names[static_cast<std::size_t>(op)]);
      if (HasFatalFailure()) return;
    }
    // The runs went through the buffer's end again and again.
    EXPECT_GT(model.scrolled_off.size(), static_cast<std::size_t>(10 * ScreenCells::scrolls_per_move))
        << seed;
    // The screen dumps read the same cells.
    TextConsole copying;
    std::copy(model.cells.begin(), model.cells.end(), copying.screen_cells.data());
    EXPECT_EQ(screen_text(con), screen_text(copying)) << seed;
    for (int y = 1; y <= screen_height; ++y)
      EXPECT_EQ(row_attrs(con, y), row_attrs(copying, y)) << seed << ", row " << y;
  }
}

// A line feed on the last row of the whole screen at each place the screen
// can start in its buffer, and at the end where the rows go back to the
// start: row 1 leaves, the rest move up, the new row is blank in text_attr.
TEST_F(ScrollTest, EveryPlaceInTheBufferScrollsTheSame) {
  for (int scroll = 1; scroll <= 2 * ScreenCells::scrolls_per_move + 2; ++scroll) {
    goto_xy(1, 25);
    con.text_attr = static_cast<std::uint8_t>(scroll);
    const std::string line = "row " + std::to_string(scroll);
    write_text(line + "\n");
    ASSERT_EQ(row(24), line) << scroll;
    for (int x = 1; x <= screen_width; ++x) {
      ASSERT_EQ(cell_at(x, 25), (ScreenCell{' ', con.text_attr})) << scroll;
    }
    if (scroll >= 24) {
      ASSERT_EQ(row(1), "row " + std::to_string(scroll - 23)) << scroll;
    }
    ASSERT_EQ(cell_at(1, 24).attr, con.text_attr) << scroll;
    ASSERT_EQ(scrolled_off.size(), static_cast<std::size_t>(scroll));
    std::string left;
    for (const ScreenCell& c : scrolled_off.back()) left += static_cast<char>(c.ch);
    const std::string want = scroll > 24 ? "row " + std::to_string(scroll - 24) : "";
    ASSERT_EQ(left, want + std::string(80 - want.size(), ' ')) << scroll;
    ASSERT_EQ(scrolled_off.back()[0].attr, scroll > 24 ? static_cast<std::uint8_t>(scroll - 24) : 0x07)
        << scroll;
  }
}

TEST_F(ConsoleTest, InsertAndDeleteLineInsideWindow) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) cell_at(x, y) = ScreenCell{static_cast<std::uint8_t>('A' + y - 1), 0x07};
  set_window(10, 3, 12, 6);  // rows C..F in columns 10-12
  goto_xy(2, 2);             // row D
  insert_line();
  EXPECT_EQ(cells_text(con, 9, 13, 3), "CCCCC");
  EXPECT_EQ(cells_text(con, 9, 13, 4), "D   D");
  EXPECT_EQ(cells_text(con, 9, 13, 5), "EDDDE");
  EXPECT_EQ(cells_text(con, 9, 13, 6), "FEEEF");  // F lost inside the window
  EXPECT_EQ(cells_text(con, 9, 13, 7), "GGGGG");
  EXPECT_EQ(where_x(), 2);
  EXPECT_EQ(where_y(), 2);
  delete_line();
  EXPECT_EQ(cells_text(con, 9, 13, 4), "DDDDD");
  EXPECT_EQ(cells_text(con, 9, 13, 5), "EEEEE");
  EXPECT_EQ(cells_text(con, 9, 13, 6), "F   F");
  EXPECT_EQ(where_y(), 2);
}

TEST_F(ConsoleTest, ColourArithmetic) {
  const struct {
    std::uint8_t before;
    bool foreground;
    int value;
    std::uint8_t after;
  } cases[] = {
      {0x07, true, 14, 0x0E}, {0x17, true, 4, 0x14},  {0x97, true, 2, 0x12},     // blink cleared
      {0x17, true, 16, 0x90}, {0x17, true, 31, 0x9F}, {0x07, true, 0x2A, 0x8A},  // >= 16 blinks
      {0x07, false, 1, 0x17}, {0x9F, false, 6, 0xEF}, {0x07, false, 9, 0x17},    // background AND 7
  };
  for (const auto& c : cases) {
    con.text_attr = c.before;
    if (c.foreground) {
      set_text_color(c.value);
    } else {
      set_text_background(c.value);
    }
    EXPECT_EQ(con.text_attr, c.after)
        << std::hex << int(c.before) << " " << c.foreground << " " << std::dec << c.value;
  }
}

TEST_F(ConsoleTest, CursorShapeRules) {
  const struct {
    int start, end;
    bool visible;
  } cases[] = {{6, 7, true},  {5, 6, true},     {0, 7, true},     {7, 7, true},       {7, 6, false},
               {8, 9, false}, {0x20, 7, false}, {0x26, 7, false}, {0x21, 0x22, false}};
  for (const auto& c : cases) {
    set_cursor_shape(c.start, c.end);
    EXPECT_EQ(cursor_visible(con.cursor_shape), c.visible) << c.start << "," << c.end;
  }
  hide_cursor();
  EXPECT_EQ(con.cursor_shape, (CursorShape{0x26, 7}));
  EXPECT_FALSE(cursor_visible(con.cursor_shape));
  show_cursor();
  EXPECT_EQ(con.cursor_shape, (CursorShape{5, 6}));
  EXPECT_TRUE(cursor_visible(con.cursor_shape));
}

TEST_F(ConsoleTest, TextModeResetsScreenWindowAndAttribute) {
  for (int m : {0, 1, 2, 3, 7, 42}) {
    set_window(5, 5, 10, 10);
    con.text_attr = 0x4E;
    cell_at(1, 1) = ScreenCell{'x', 0x4E};
    set_text_mode(m);
    EXPECT_EQ(con.window_rect, (WindowRect{1, 1, 80, 25})) << m;
    EXPECT_EQ(con.text_attr, con.normal_attr) << m;
    EXPECT_EQ(cell_at(1, 1), (ScreenCell{' ', con.normal_attr})) << m;
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
  }
}

TEST_F(ConsoleTest, QueueRefusesTheSixteenthKey) {
  for (int i = 0; i < key_queue_size; ++i) EXPECT_TRUE(queue_key(static_cast<std::uint8_t>('a' + i), 0)) << i;
  EXPECT_FALSE(queue_key('z', 0));
  for (int i = 0; i < key_queue_size; ++i) EXPECT_EQ(read_key(), 'a' + i);
  EXPECT_TRUE(queue_key('z', 0));
  EXPECT_EQ(read_key(), 'z');
}

TEST_F(ConsoleTest, QueuedKeysGoBehindKeysAlreadyTyped) {
  const struct {
    int typed;     // keys typed at once, before the queueing
    int queued;    // keys then queued
    int accepted;  // of those, how many queue_key took
  } cases[] = {{0, 3, 3}, {1, 3, 3}, {12, 8, 3}, {15, 1, 0}, {20, 1, 0}};
  for (const auto& c : cases) {
    hb = HeadlessBackend{};  // the clock back at 0
    start_console(hb);
    for (int i = 0; i < c.typed; ++i) hb.type(std::string(1, static_cast<char>('a' + i)));
    hb.type("z", 100);  // typed later: after the queued keys
    int accepted = 0;
    for (int i = 0; i < c.queued; ++i) accepted += queue_key(static_cast<std::uint8_t>('0' + i), 0) ? 1 : 0;
    EXPECT_EQ(accepted, c.accepted) << c.typed << " typed";
    std::string want;
    for (int i = 0; i < std::min(c.typed, key_queue_size); ++i) want.push_back(static_cast<char>('a' + i));
    for (int i = 0; i < c.accepted; ++i) want.push_back(static_cast<char>('0' + i));
    for (int i = key_queue_size; i < c.typed; ++i) want.push_back(static_cast<char>('a' + i));
    want.push_back('z');
    std::string got;
    for (std::size_t i = 0; i < want.size(); ++i) got.push_back(static_cast<char>(read_key()));
    EXPECT_EQ(got, want) << c.typed << " typed";
  }
}

TEST_F(ConsoleTest, ExtendedKeysReadAsZeroThenScanCode) {
  hb.press_extended(key::up);
  hb.type("x");
  hb.press_extended(key::down);
  EXPECT_EQ(read_key(), 0);
  EXPECT_TRUE(key_pressed());  // the second code is already there
  EXPECT_EQ(read_key(), key::up);
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), key::down);
  EXPECT_THROW(read_key(), ScriptExhausted);
}

TEST_F(ConsoleTest, KeysArriveOnTheVirtualClock) {
  hb.type("k", 100);
  EXPECT_FALSE(key_pressed());
  delay_ms(99);
  EXPECT_FALSE(key_pressed());
  delay_ms(1);
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 'k');
}

TEST_F(ConsoleTest, TypedKeysWaitInTheBackendWhileTheQueueIsFull) {
  for (int i = 0; i < key_queue_size; ++i) queue_key('q', 0);
  hb.type("ab");
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(hb.script.size(), 2u);  // nothing taken, nothing lost
  for (int i = 0; i < key_queue_size; ++i) EXPECT_EQ(read_key(), 'q');
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(read_key(), 'b');
}

TEST_F(ConsoleTest, ReadLineEchoesAndEdits) {
  const struct {
    const char* keys;
    const char* line;
    const char* echo;
  } cases[] = {
      {"hello\r", "hello", "hello"},
      {"helo\bp\r", "help", "help"},
      {"\b\bab\r", "ab", "ab"},
      {"abc\x1bxy\r", "xy", "xy"},
      {"\r", "", ""},
  };
  for (const auto& c : cases) {
    start_console(hb);
    hb.script.clear();
    goto_xy(3, 2);
    hb.type(c.keys);
    EXPECT_EQ(read_line(), c.line) << c.keys;
    EXPECT_EQ(cells_text(con, 1, 10, 2), (std::string("  ") + c.echo + "        ").substr(0, 10)) << c.keys;
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 3);
  }
}

TEST_F(ConsoleTest, ReadLineKeepsAtMost126Characters) {
  hb.type(std::string(130, 'x') + "\r");
  EXPECT_EQ(read_line(), std::string(126, 'x'));
}

TEST_F(ConsoleTest, ReadLineIgnoresExtendedKeys) {
  hb.type("a");
  hb.press_extended(key::left);
  hb.type("b\r");
  EXPECT_EQ(read_line(), "ab");
}

TEST_F(ConsoleTest, ReadNumberTakesLeadingIntegerAndLeavesRest) {
  const struct {
    const char* keys;
    bool valid;
    int value;
    const char* rest;
  } cases[] = {
      {"7\r", true, 7, ""},           {"  -12 apples\r", true, -12, " apples"},
      {"+3\r", true, 3, ""},          {"32767\r", true, 32767, ""},
      {"-32768\r", true, -32768, ""}, {"32768\r", false, 0, ""},
      {"fast\r", false, 0, ""},       {"4x\r", false, 0, ""},
      {"-\r", false, 0, ""},          {"\r   \r5\r", true, 5, ""},  // blank lines wait for the number
  };
  for (const auto& c : cases) {
    start_console(hb);
    hb.script.clear();
    hb.type(c.keys);
    const NumberAnswer a = read_number();
    EXPECT_EQ(a.valid, c.valid) << c.keys;
    if (c.valid) {
      EXPECT_EQ(a.value, c.value) << c.keys;
    }
    EXPECT_EQ(read_line(), c.rest) << c.keys;  // without waiting for more keys
    EXPECT_TRUE(hb.script.empty()) << c.keys;
  }
}

TEST_F(ConsoleTest, DelaysAccumulateOnAnAbsoluteDeadline) {
  hb.clock_ns = 5'000'000'000;
  for (int i = 0; i < 1000; ++i) {
    delay_ms(1);
    hb.clock_ns += 300'000;  // work between the pauses eats into them
  }
  // 1000 pauses of 1 ms end one second after the first began, plus the
  // work after the last pause.
  EXPECT_EQ(hb.clock_ns, 6'000'300'000);
}

TEST_F(ConsoleTest, SpeakerIgnoresLowFrequenciesAndCanBeRouted) {
  speaker_tone(18);
  speaker_tone(19);
  speaker_off();
  EXPECT_EQ(hb.tones, (std::vector<int>{19, 0}));
  static std::vector<int> routed;
  routed.clear();
  set_speaker_output({[](int hz) { routed.push_back(hz); }, [] { routed.push_back(-1); }});
  speaker_tone(500);
  speaker_off();
  EXPECT_EQ(routed, (std::vector<int>{500, -1}));
  EXPECT_EQ(hb.tones.size(), 2u);
  set_speaker_output({});
}

}  // namespace
