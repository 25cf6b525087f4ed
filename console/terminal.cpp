// The terminal backend: the cells go out through ncursesw, keys come in as
// raw bytes decoded to PC keyboard codes.
#include "console/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
// Set before curses.h comes in, because the header declares the wide-character calls used in
// draw(), setcchar and mvadd_wch, only when it is asked for them.
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/program.h"

namespace console {

namespace {

constexpr std::int64_t frame_ns = 16'666'667;         // about 60 updates a second
constexpr std::int64_t escape_delay_ns = 25'000'000;  // a lone ESC is the Esc key after this
constexpr std::int64_t blink_half_ns = 267'000'000;   // VGA text blinks at about 1.9 Hz

volatile std::sig_atomic_t window_resized = 0;
// The handler only sets a flag, since curses calls are not async-signal-safe. draw() and
// wait_key() test the flag and do the real work in handle_resize().
extern "C" void on_sigwinch(int) { window_resized = 1; }

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// DOS colour order -> curses colour numbers.
constexpr short dos_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// stderr goes to a scratch file while the terminal is ours; what the
// libraries wrote there is shown after the terminal is restored.
struct StderrCapture {
  // Doubles as the state: -1 means stderr is not redirected, which makes start() and stop()
  // harmless when repeated.
  int saved_fd = -1;
  std::FILE* capture = nullptr;

  void start() {
    if (saved_fd >= 0) return;
    // Text still buffered belongs to the real stderr, so it is flushed before the descriptor
    // changes. If no scratch file can be made, saved_fd stays -1 and stderr is left alone.
    std::fflush(stderr);
    capture = std::tmpfile();
    if (!capture) return;
    saved_fd = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
  }
  void stop() {
    if (saved_fd < 0) return;
    std::fflush(stderr);
    dup2(saved_fd, STDERR_FILENO);
    close(saved_fd);
    saved_fd = -1;
    std::rewind(capture);
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, capture)) > 0) {
      if (write(STDERR_FILENO, buf, got) < 0) break;
    }
    std::fclose(capture);
    capture = nullptr;
  }
};

// Joins a curses screen to a raw byte reader. present() draws at most once per frame_ns and
// otherwise marks the frame as owed, which sleep_until_ns() pays later. Keys pass from the
// descriptor through input_ and decode_keys() into keys_, from which poll_key() and wait_key()
// take them. active_ guards the hand-back of the terminal, so the clean-up and the destructor may
// both ask for it.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override {
    restore();
    remove_cleanup("terminal");
  }

  void present(const TextConsole& con, bool force) override;
  std::optional<Key> poll_key() override;
  Key wait_key(const TextConsole& con) override;
  std::int64_t now_ns() override { return monotonic_ns(); }
  void sleep_until_ns(std::int64_t deadline_ns) override;
  void tone(int hz) override;
  void tone_off() override { tone_on_ = false; }
  void text_mode_changed(int) override { full_redraw_ = true; }
  void suspend() override;
  void resume() override;

  void restore();

 private:
  void read_input(bool timed_out_check);
  void draw(const TextConsole& con);
  void handle_resize();
  short pair_for(std::uint8_t attr, attr_t& extra) const;

  bool active_ = false;
  bool full_redraw_ = true;
  bool too_small_ = false;
  bool bright_colours_ = false;
  bool dirty_ = false;
  bool tone_on_ = false;
  bool blink_shown_ = true;  // blinking cells currently drawn with their glyph
  bool has_blink_ = false;
  std::int64_t last_present_ns_ = 0;
  std::int64_t last_byte_ns_ = 0;
  // The cells last handed to curses, compared in draw() to skip unchanged ones. They count only
  // while full_redraw_ is false.
  std::array<ScreenCell, screen_size> shown_{};
  // Not owned: the console given to the latest present() must outlive later sleeps and resume(),
  // which draw from it.
  const TextConsole* last_con_ = nullptr;
  // Bytes read but not yet decoded, such as the start of an escape sequence whose rest has not
  // arrived.
  std::string input_;
  std::deque<Key> keys_;
  StderrCapture stderr_capture_;
};

TerminalBackend::TerminalBackend() {
  // The locale has to be settled before initscr(), as ncurses takes its character encoding from
  // it.
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) {
    // ncursesw draws nothing beyond ASCII outside a UTF-8 locale.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }
  stderr_capture_.start();
  set_escdelay(25);
  if (!initscr()) {
    stderr_capture_.stop();
    end_program(rte::drive_not_ready, program_name() + ": cannot use this terminal");
  }
  active_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keypad translation stays off because read_input() reads the descriptor itself and
  // decode_keys() interprets the sequences.
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    // 8 backgrounds times 16 foregrounds make 128 pairs, and pair 0 is reserved by curses, hence
    // 129.
    bright_colours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (bright_colours_ ? 16 : 8); ++fg) {
        // For example, DOS colour 12 has low bits 4, which map to COLOR_RED (1), and adding 8
        // gives curses colour 9.
        const short cfg = static_cast<short>(dos_to_curses[fg & 7] + (fg >= 8 ? 8 : 0));
        const short pair = static_cast<short>(1 + bg * (bright_colours_ ? 16 : 8) + fg);
        init_pair(pair, cfg, dos_to_curses[bg]);
      }
    }
  }
  // Installed after initscr() so that it replaces any handler curses set. Without SA_RESTART in
  // the flags, a resize also interrupts the waits.
  struct sigaction sa {};
  sa.sa_handler = on_sigwinch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  handle_resize();
}

void TerminalBackend::restore() {
  if (!active_) return;
  active_ = false;
  curs_set(1);
  attrset(A_NORMAL);
  endwin();
  // Comes after endwin(), so the captured text lands on the restored screen and not on the curses
  // one.
  stderr_capture_.stop();
}

// Must number pairs exactly as the constructor does. Attribute 0x1E (foreground 14, background 1)
// gives 1 + 16 + 14 = 31 with bright colours, else 1 + 8 + 6 = 15 with A_BOLD standing in for
// brightness. Bit 7 is left to draw().
short TerminalBackend::pair_for(std::uint8_t attr, attr_t& extra) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 7;
  if (bright_colours_) return static_cast<short>(1 + bg * 16 + fg);
  if (fg >= 8) extra |= A_BOLD;
  return static_cast<short>(1 + bg * 8 + (fg & 7));
}

void TerminalBackend::handle_resize() {
  // Cleared before the size is read, so that a resize arriving meanwhile sets it again and is
  // handled next time.
  window_resized = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  too_small_ = LINES < screen_height || COLS < screen_width;
  full_redraw_ = true;
  clearok(curscr, TRUE);
}

void TerminalBackend::draw(const TextConsole& con) {
  if (window_resized) handle_resize();
  if (too_small_) {
    erase();
    const std::string msg = "Please make the terminal at least 80 x 25 (it is " + std::to_string(COLS) +
                            " x " + std::to_string(LINES) + ").";
    mvaddnstr(0, 0, msg.c_str(), COLS);
    curs_set(0);
    refresh();
    full_redraw_ = true;
    return;
  }
  if (full_redraw_) erase();
  has_blink_ = false;
  for (int i = 0; i < screen_size; ++i) {
    const ScreenCell c = con.screen_cells[static_cast<std::size_t>(i)];
    const bool blinking = (c.attr & 0x80) != 0;
    has_blink_ = has_blink_ || blinking;
    // Blinking cells are never skipped: their look depends on blink_shown_, which shown_ does not
    // record.
    if (!full_redraw_ && c == shown_[static_cast<std::size_t>(i)] && !blinking) continue;
    shown_[static_cast<std::size_t>(i)] = c;
    attr_t extra = A_NORMAL;
    const short pair = pair_for(c.attr, extra);
    // Blink is drawn by us, on a timer: many terminals ignore SGR 5.
    const bool hide = blinking && !blink_shown_;
    wchar_t wch[2] = {static_cast<wchar_t>(hide ? U' ' : cp437::to_unicode[c.ch]), 0};
    cchar_t cc{};
    setcchar(&cc, wch, extra, pair, nullptr);
    mvadd_wch(i / screen_width, i % screen_width, &cc);
  }
  full_redraw_ = false;
  // The window and cursor positions are 1-based: left 10 and cursor_x 3 give screen column 12,
  // which move() takes as 11. The move follows the cell loop because each mvadd_wch shifts the
  // curses cursor.
  const int x = con.window_rect.left + con.cursor_x - 1;
  const int y = con.window_rect.top + con.cursor_y - 1;
  if (cursor_visible(con.cursor_shape)) {
    curs_set(con.cursor_shape.end - con.cursor_shape.start >= 3 ? 2 : 1);
    move(y - 1, x - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalBackend::present(const TextConsole& con, bool force) {
  last_con_ = &con;
  const std::int64_t now = monotonic_ns();
  // A frame arriving 5 ms after the last one is only marked dirty; force draws it regardless.
  if (!force && now - last_present_ns_ < frame_ns) {
    dirty_ = true;
    return;
  }
  draw(con);
  dirty_ = false;
  last_present_ns_ = now;
}

void TerminalBackend::read_input(bool wait_for_escape) {
  char buf[256];
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (p.revents & (POLLNVAL | POLLERR)) {
      // No keyboard to read from any more: end as for a hang-up.
      request_break(exit_break);
      break;
    }
    if (!(p.revents & (POLLIN | POLLHUP))) break;
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) {
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away: end as for a hang-up.
        request_break(exit_break);
      }
      break;
    }
    input_.append(buf, static_cast<std::size_t>(got));
    last_byte_ns_ = monotonic_ns();
  }
  // Leftover bytes count as final once 25 ms have passed since the last read, which is how a lone
  // ESC is told from the start of a sequence.
  const bool timed_out = !wait_for_escape || monotonic_ns() - last_byte_ns_ >= escape_delay_ns;
  for (const Key& k : decode_keys(input_, timed_out)) {
    if (k.ch == ascii::etx) {
      request_break(exit_break);  // Ctrl+C is Ctrl+Break
      continue;
    }
    keys_.push_back(k);
  }
}

std::optional<Key> TerminalBackend::poll_key() {
  if (keys_.empty()) read_input(true);
  if (keys_.empty()) return std::nullopt;
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

Key TerminalBackend::wait_key(const TextConsole& con) {
  for (;;) {
    check_break();
    if (window_resized) draw(con);
    read_input(true);
    if (!keys_.empty()) {
      const Key k = keys_.front();
      keys_.pop_front();
      return k;
    }
    // Wake for the rest of an escape sequence, the blink timer, or input.
    int timeout_ms = -1;
    // Short waits let read_input() run again until the escape delay has passed, about five rounds.
    if (!input_.empty()) timeout_ms = 5;
    if (has_blink_) timeout_ms = timeout_ms < 0 ? static_cast<int>(blink_half_ns / 1'000'000) : timeout_ms;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = poll(&p, 1, timeout_ms);
    // Only a timeout with no bytes pending is a blink tick; the 5 ms wake-ups must not flip the
    // phase.
    if (r == 0 && has_blink_ && input_.empty()) {
      blink_shown_ = !blink_shown_;
      draw(con);
    }
  }
}

void TerminalBackend::sleep_until_ns(std::int64_t deadline_ns) {
  for (;;) {
    std::int64_t now = monotonic_ns();
    if (now >= deadline_ns) return;
    if (dirty_ && last_con_ && now - last_present_ns_ >= frame_ns) {
      draw(*last_con_);
      dirty_ = false;
      last_present_ns_ = now;
    }
    // Sleep to the deadline or to the next frame, whichever comes first,
    // on absolute times so that the pauses do not drift.
    std::int64_t until = deadline_ns;
    if (dirty_ && last_present_ns_ + frame_ns < until) until = last_present_ns_ + frame_ns;
    timespec ts{static_cast<time_t>(until / 1'000'000'000), static_cast<long>(until % 1'000'000'000)};
    const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    // Other signals just go round the loop, and the absolute deadline keeps the total wait
    // unchanged.
    if (r == EINTR && break_requested()) return;
  }
}

void TerminalBackend::tone(int) {
  // The bell has no pitch, so hz is ignored and a run of tones rings once until tone_off().
  if (tone_on_) return;
  tone_on_ = true;
  beep();
}

void TerminalBackend::suspend() {
  if (!active_) return;
  // Saves the curses terminal modes for reset_prog_mode() in resume(), so it has to precede
  // endwin().
  def_prog_mode();
  curs_set(1);
  endwin();
  stderr_capture_.stop();
}

void TerminalBackend::resume() {
  stderr_capture_.start();
  reset_prog_mode();
  handle_resize();
  if (last_con_) draw(*last_con_);
}

}  // namespace

std::unique_ptr<Backend> start_terminal() {
  auto backend = std::make_unique<TerminalBackend>();
  TerminalBackend* raw = backend.get();
  // The raw pointer stays valid because the destructor removes this clean-up.
  at_cleanup("terminal", [raw] { raw->restore(); });
  return backend;
}

}  // namespace console
