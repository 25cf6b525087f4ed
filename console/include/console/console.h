// The emulated 80 x 25 colour text console shared by both programs.
//
// The state is one record (`TextConsole`) and the operations are free
// functions over the one console of the run, as the PC's BIOS and the
// run-time library's CRT unit gave them. The operations do no I/O of their
// own: a backend (terminal or headless) shows the cells, delivers keys, tells
// the time, sleeps and beeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int screen_width = 80;
inline constexpr int screen_height = 25;
inline constexpr int screen_size = screen_width * screen_height;
inline constexpr int key_queue_size = 15;
inline constexpr int line_limit = 126;  // read_line keeps at most this many

// Byte and key codes the programs compare with.
namespace ascii {
inline constexpr std::uint8_t nul = 0x00;
inline constexpr std::uint8_t etx = 0x03;  // Ctrl+C
inline constexpr std::uint8_t bel = 0x07;
inline constexpr std::uint8_t bs = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lf = 0x0A;
inline constexpr std::uint8_t cr = 0x0D;
inline constexpr std::uint8_t eof = 0x1A;
inline constexpr std::uint8_t esc = 0x1B;
inline constexpr std::uint8_t space = 0x20;
}  // namespace ascii

namespace key {  // scan codes of extended keys (the second read_key)
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t esc = 27;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t alt_1 = 120;  // Alt+1..9 are 120..128, Alt+0 129
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace key

// One cell of the screen: code page 437 character, then attribute.
struct ScreenCell {
  std::uint8_t ch = ascii::space;
  std::uint8_t attr = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};
static_assert(sizeof(ScreenCell) == 2, "a cell is two bytes, as in video memory");

// The widest screen a piece may ask for (its rows wrap there); 80 is the
// screen of both programs, a wider one exists only while such a piece is
// drawn.
inline constexpr int max_screen_columns = 1024;

// One colour of a cell's true-colour layer: 0x01RRGGBB, or 0 where the
// cell shows its attribute's colour.
using TrueColour = std::uint32_t;
inline constexpr TrueColour no_true_colour = 0;
inline constexpr TrueColour true_colour_flag = 0x0100'0000;

constexpr TrueColour make_true_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return true_colour_flag | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}
constexpr bool is_true_colour(TrueColour c) { return (c & true_colour_flag) != 0; }
constexpr std::uint32_t rgb_of(TrueColour c) { return c & 0x00FF'FFFF; }

// The true colours of one cell (either half may be absent): shown instead
// of the attribute's foreground or background where the output can.
struct CellColours {
  TrueColour fg = no_true_colour;
  TrueColour bg = no_true_colour;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

// The screen's cells, row by row from the top left: width() * 25 cells in
// one contiguous run, read and written in place like an array of them
// (width() is 80 but while a wider piece is drawn). They lie in a buffer
// several screens tall, so that a scroll of the whole screen moves where
// the screen starts by one row instead of moving its cells; the screen's
// rows go back to the buffer's start only when it reaches the end, once
// every scrolls_per_move scrolls. A pointer or reference to a cell stands
// for the same place on the screen until the next scroll_up.
//
// Beside the cells there may be a true-colour layer, one CellColours a
// cell at the same index, which scrolls with them; it exists only once a
// piece gives a cell a true colour, so the screens of other pieces pay
// nothing for it. A copy holds the cells and the layer.
class ScreenCells {
 public:
  using value_type = ScreenCell;
  using iterator = ScreenCell*;
  using const_iterator = const ScreenCell*;

  static constexpr int buffer_rows = 4 * screen_height;
  static constexpr int scrolls_per_move = buffer_rows - screen_height + 1;

  ScreenCells() = default;
  ScreenCells(const ScreenCells& other) { *this = other; }
  ScreenCells& operator=(const ScreenCells& other);
  // The 80 x 25 cells (on a wider screen, its first 80 columns).
  operator std::array<ScreenCell, screen_size>() const;
  // A view of the cells as they stand, valid until the next whole-screen
  // scroll; only for a screen 80 columns wide.
  operator std::span<const ScreenCell, screen_size>() const {
    return std::span<const ScreenCell, screen_size>(data(), screen_size);
  }

  int width() const { return width_; }
  std::size_t size() const { return static_cast<std::size_t>(width_) * screen_height; }
  ScreenCell* data() { return base() + first_; }
  const ScreenCell* data() const { return base() + first_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  ScreenCell& operator[](std::size_t i) { return data()[i]; }
  const ScreenCell& operator[](std::size_t i) const { return data()[i]; }
  void fill(ScreenCell c);

  // Row 1 leaves the screen, rows 2..25 move up one and row 25 is blank
  // (with no true colours).
  void scroll_up(ScreenCell blank);

  // Makes the screen `columns` wide (clamped to 1..max_screen_columns), all
  // of it `blank`, without a true-colour layer. The one allocation of a
  // wide screen happens here.
  void set_width(int columns, ScreenCell blank);

  // The true-colour layer: null until make_colours, then width() * 25
  // entries at the cells' indexes.
  bool has_colours() const { return !colours_.empty(); }
  void make_colours();
  void drop_colours();
  CellColours* colours() { return colours_.empty() ? nullptr : colours_.data() + first_; }
  const CellColours* colours() const { return colours_.empty() ? nullptr : colours_.data() + first_; }

  friend bool operator==(const ScreenCells& a, const ScreenCells& b);

 private:
  ScreenCell* base() { return wide_.empty() ? narrow_.data() : wide_.data(); }
  const ScreenCell* base() const { return wide_.empty() ? narrow_.data() : wide_.data(); }

  static constexpr auto narrow_size = static_cast<std::size_t>(buffer_rows * screen_width);
  std::array<ScreenCell, narrow_size> narrow_{};
  std::vector<ScreenCell> wide_;      // the buffer of a screen wider than 80
  std::vector<CellColours> colours_;  // empty, or as large as the buffer
  std::size_t first_ = 0;             // index in the buffer of the screen's first cell
  int width_ = screen_width;
};

// 1-based inclusive screen coordinates.
struct WindowRect {
  int left = 1;
  int top = 1;
  int right = screen_width;
  int bottom = screen_height;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A key as the PC keyboard gives it: character code, scan code. Extended
// keys have character 0.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The scan lines 0..7 of a cell the cursor covers; none when hidden.
bool cursor_visible(CursorShape shape);

class Backend;

struct TextConsole {
  ScreenCells screen_cells{};  // read and written in place by the programs and the backends
  std::uint8_t text_attr = 0x07;
  WindowRect window_rect{};
  int cursor_x = 1;  // window-relative, 1-based
  int cursor_y = 1;
  std::uint8_t normal_attr = 0x07;
  CursorShape cursor_shape{};
  int text_mode = 3;

  // The type-ahead queue: keys typed (or queued) and not yet read.
  std::array<Key, key_queue_size> key_queue{};
  int key_head = 0;
  int key_count = 0;
  int pending_scan = -1;  // second code of an extended key already read

  // What read_number left of its line, for the read_line that follows it.
  bool has_pending_line = false;
  std::string pending_line;

  Backend* backend = nullptr;

  // iCE colours: cells with the blink bit show their background in the
  // bright colour (8-15) and do not blink. Set by the viewer for a picture
  // that asks for it; the backends show the cells accordingly.
  bool ice_colours = false;

  // The true colours the next glyphs get (the pens of 24-bit colour
  // sequences); none on both halves but while a piece sets them. A glyph
  // written while the screen has a true-colour layer takes them.
  CellColours true_pen{};
  // The attribute of a row that scrolls in at the bottom: -1 the current
  // text_attr (as DOS does), else this one.
  int scrolled_in_attr = -1;
  // Where a line of text wraps: 0 at the window's right edge, else at this
  // column when it lies inside the window.
  int wrap_column = 0;
  // The first column the backends show of a screen wider than they are
  // (1-based); the bottom `fixed_rows` rows are always shown from column 1.
  int view_left = 1;
  int fixed_rows = 0;

  // Told of each row that scrolls off the top of a whole-screen window,
  // before the row is lost (the viewer keeps the rows of a tall picture).
  // A plain pointer pair: the writes that scroll must not allocate.
  void (*on_scrolled_off)(const ScreenCell* row, void* context) = nullptr;
  void* scrolled_off_context = nullptr;
};

// The console of the run. Programs use the free functions below; tests may
// inspect it directly.
extern TextConsole text_console;

inline ScreenCell& cell_at(int x, int y) {  // 1-based screen coordinates
  return text_console
      .screen_cells[static_cast<std::size_t>((y - 1) * text_console.screen_cells.width() + (x - 1))];
}

// The columns of the screen: 80, or a wider piece's width while it is drawn.
inline int screen_columns() { return text_console.screen_cells.width(); }
// The window that covers the whole screen.
inline WindowRect whole_screen() { return WindowRect{1, 1, screen_columns(), screen_height}; }
// Makes the screen `columns` wide (1..max_screen_columns) and blank in
// normal_attr, with the whole-screen window and the cursor at (1, 1); 80
// gives the programs' own screen back.
void set_screen_columns(int columns);
// Gives the screen a true-colour layer (none on every cell) if it has none.
void start_true_colours();

// The 80 x 25 cells a backend shows of a screen of another width (or with
// a true-colour layer): columns view_left on (blanks beyond the screen's
// right edge), the bottom fixed_rows from column 1; with `colours`, their
// true colours as well.
void viewport_cells(const TextConsole& con, std::array<ScreenCell, screen_size>& cells,
                    std::array<CellColours, screen_size>* colours = nullptr);

// Starts the console on a backend: blank screen in normal_attr, whole-screen
// window, cursor (1, 1), empty key queue, mode 3. normal_attr is the
// attribute the backend reports under the cursor (0x07 on both backends).
void start_console(Backend& backend, std::uint8_t normal_attr = 0x07);
Backend& console_backend();

// Window, cursor and screen.
void set_window(int x1, int y1, int x2, int y2);
// goto_xy moves the cursor only to a place inside the window (window-
// relative, 1-based); elsewhere it stays where it is.
void goto_xy(int x, int y);
constexpr bool inside_window(int x, int y, int window_width, int window_height) {
  return x >= 1 && y >= 1 && x <= window_width && y <= window_height;
}
int where_x();
int where_y();
void clear_window();
void clear_to_eol();
void insert_line();
void delete_line();
void set_text_color(int c);
void set_text_background(int c);
void write_char(std::uint8_t b);
void write_text(std::string_view s);
void write_line(std::string_view s = {});
// write_char of each byte in turn, to the same effect, up to the first
// byte that stop marks (or all count of them); returns how many were
// written. A break is looked for once, before the first byte; glyphs go to
// the screen a row segment at a time.
std::size_t write_until(const std::uint8_t* bytes, std::size_t count, const std::array<bool, 256>& stop);
void set_cursor_shape(int start, int end);
void hide_cursor();
void show_cursor();
void set_text_mode(int m);

// Keyboard.
std::string read_line();
// The leading decimal integer of a typed line (blanks skipped, optional
// sign); a line of blanks only waits for the next line. valid is false for
// text that is not such a number or does not fit in the signed 16-bit
// range. What follows the number stays for the next read_line, which then
// returns it without waiting, as the run-time library's Read/ReadLn pair.
struct NumberAnswer {
  bool valid = false;
  std::int16_t value = 0;
};
NumberAnswer read_number();
bool key_pressed();
std::uint8_t read_key();
bool queue_key(std::uint8_t ch, std::uint8_t scan);

// Time and sound.
void delay_ms(int ms);
void speaker_tone(int hz);
void speaker_off();

// Where a beep goes while an audio device is open; nullptr gives it back to
// the backend (the terminal bell).
struct SpeakerOutput {
  void (*tone)(int hz) = nullptr;
  void (*off)() = nullptr;
};
void set_speaker_output(SpeakerOutput output);

// Shows the screen now (throttled unless forced). The operations call it at
// waits; programs that write screen_cells directly and then wait need not.
void update_screen(bool force);

// Pure helpers over a number line, exposed for tests.
NumberAnswer parse_number(std::string_view line, std::size_t* rest = nullptr);

}  // namespace console
