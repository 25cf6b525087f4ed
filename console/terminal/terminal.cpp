// The terminal backend. terminfo (setupterm, tigetstr, tigetnum,
// tigetflag, tiparm) tells what the terminal can do; the screen goes out
// through our own differ, one buffered write per update; keys come in as
// raw bytes decoded to PC keyboard codes.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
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
#include <tuple>
#include <utility>
#include <vector>

#include "console/canvas.h"
#include "console/keys.h"
#include "console/program.h"
#include "console/screen_diff.h"
#include "console/terminfo.h"
#include "console/true_colours.h"

namespace console {

namespace {

constexpr std::int64_t frame_ns = 16'666'667;  // about 60 updates a second
// An animation asks for keys after each step: an update then shows whole
// steps. Between such asks (in the middle of a step) an update waits this
// long, so that a program that never asks is still shown.
constexpr std::int64_t mid_step_frame_ns = 2 * frame_ns;
constexpr std::int64_t escape_delay_ns = 25'000'000;    // a lone ESC is the Esc key after this
constexpr std::int64_t blink_half_ns = 267'000'000;     // VGA text blinks at about 1.9 Hz
constexpr int small_wait_ms = 200;                      // re-check of the size while too small
constexpr std::string_view sync_begin = "\x1b[?2026h";  // synchronized output: hold the screen
constexpr std::string_view sync_end = "\x1b[?2026l";    // ... and show it

volatile std::sig_atomic_t window_resized = 0;
extern "C" void on_sigwinch(int) { window_resized = 1; }

// Ctrl+Z: the terminal is given back before the program stops, and taken
// again when it goes on (at the next wait).
volatile std::sig_atomic_t stop_requested = 0;
extern "C" void on_sigtstp(int) { stop_requested = 1; }

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// What a fatal signal needs to give the terminal back, prepared while the
// terminal is taken, so that the handler only calls write, tcsetattr,
// dup2, lseek and read.
struct Emergency {
  char leave[256] = {};
  std::size_t leave_size = 0;
  termios saved{};
  bool have_saved = false;
  int capture_fd = -1;       // where stderr goes meanwhile
  int saved_stderr_fd = -1;  // the real stderr
  volatile std::sig_atomic_t armed = 0;
};
Emergency emergency;

void write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) > 0) continue;
      }
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Sends what stderr received while the terminal was ours to the real
// stderr. Async-signal-safe.
void replay_capture(int capture_fd, int to_fd) {
  if (::lseek(capture_fd, 0, SEEK_SET) != 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t got = ::read(capture_fd, buf, sizeof buf);
    if (got <= 0) return;
    write_fully(to_fd, buf, static_cast<std::size_t>(got));
  }
}

// What a fatal signal writes to give the terminal back.
void set_emergency_leave(std::string_view bytes) {
  if (bytes.size() > sizeof emergency.leave) return;
  emergency.armed = 0;
  std::memcpy(emergency.leave, bytes.data(), bytes.size());
  emergency.leave_size = bytes.size();
}

void emergency_restore() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  write_fully(STDOUT_FILENO, emergency.leave, emergency.leave_size);
  if (emergency.have_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &emergency.saved);
  if (emergency.saved_stderr_fd >= 0) {
    ::dup2(emergency.saved_stderr_fd, STDERR_FILENO);
    replay_capture(emergency.capture_fd, STDERR_FILENO);
  }
}

// stderr goes to a scratch file while the terminal is ours; what the
// libraries wrote there is shown after the terminal is restored.
struct StderrCapture {
  std::FILE* capture = nullptr;

  void start() {
    if (emergency.saved_stderr_fd >= 0) return;
    std::fflush(stderr);
    capture = std::tmpfile();
    if (!capture) return;
    emergency.capture_fd = fileno(capture);
    emergency.saved_stderr_fd = ::dup(STDERR_FILENO);
    ::dup2(emergency.capture_fd, STDERR_FILENO);
  }
  void stop() {
    if (emergency.saved_stderr_fd < 0) return;
    std::fflush(stderr);
    const int saved = emergency.saved_stderr_fd;
    emergency.saved_stderr_fd = -1;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    replay_capture(emergency.capture_fd, STDERR_FILENO);
    emergency.capture_fd = -1;
    std::fclose(capture);
    capture = nullptr;
  }
};

std::string cap_string(const char* name) { return terminfo::string_cap(name); }
bool cap_is(const char* name, int arg, std::string_view expected) {
  return terminfo::expands_to(name, arg, expected);
}
bool flag(const char* name) { return terminfo::flag_cap(name); }

TerminalCaps caps_from_terminfo(ColourMode asked) {
  TerminalCaps caps;
  auto text = [](const char* name) -> std::string_view {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  auto set = [&](const char* name) { return !text(name).empty(); };
  const bool in_gnu_screen = set("STY");
  caps.colours = choose_colours(
      asked, ColourClues{text("COLORTERM"), flag("RGB") || flag("Tc"), terminfo::number_cap("colors"),
                         text("TERM"), set("XTERM_VERSION"), in_gnu_screen});
  caps.relative_moves = cap_is("cuf", 5, "\x1b[5C") && cap_is("cub", 5, "\x1b[5D") &&
                        cap_is("cuu", 5, "\x1b[5A") && cap_is("cud", 5, "\x1b[5B");
  caps.column_address = cap_is("hpa", 4, "\x1b[5G");
  caps.row_address = cap_is("vpa", 4, "\x1b[5d");
  caps.insert_chars = cap_is("ich", 5, "\x1b[5@");
  caps.delete_chars = cap_is("dch", 5, "\x1b[5P");
  caps.erase_chars = cap_is("ech", 5, "\x1b[5X");
  caps.back_colour_erase = flag("bce");
  caps.wrap_pending = flag("xenl") || !flag("am");
  caps.scroll_up = cap_string("ind") == "\n";
  const RepeatUse repeat =
      choose_repeat(terminfo::repeat_is_ecma48(), set("XTERM_VERSION"), set("TMUX"), in_gnu_screen);
  caps.repeat_char = repeat.repeat;
  caps.repeat_ascii_only = repeat.ascii_only;
  // Inside GNU screen the multiplexer is the terminal, whatever TERM says
  // (the outer terminal's name is a common setting there), and it erases
  // in the default background.
  if (in_gnu_screen) caps.back_colour_erase = false;
  // Without auto-wrap the cursor stays on the last column after a cell
  // there, where the next move can start from.
  caps.auto_wrap_off = !cap_string("rmam").empty() && !cap_string("smam").empty();
  // The Linux console's PC character mode, where a glyph is one byte.
  caps.pc_charset = cap_string("smpch") == "\x1b[11m" && cap_string("rmpch") == "\x1b[10m";
  return caps;
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(ColourMode colours);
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
  void text_mode_changed(int) override { forget_screen(); }
  void suspend() override;
  void resume() override;

  void restore();
  const TerminalCaps& caps() const { return caps_; }

 private:
  void enter();
  void leave();
  void read_input(bool wait_for_escape);
  void draw(const TextConsole& con);
  void handle_resize();
  void start_screen();
  void forget_screen();
  void flush();
  void flush_blocking();
  // Blink phase, frame timer and output, between waits.
  void tick(std::int64_t now);
  int wait_ms(std::int64_t now, std::int64_t deadline) const;

  TerminalCaps caps_;
  int out_fd_ = STDOUT_FILENO;
  bool own_out_fd_ = false;
  bool active_ = false;
  bool too_small_ = false;
  bool small_message_shown_ = false;
  bool dirty_ = false;
  bool tone_on_ = false;
  bool blink_shown_ = true;  // blinking cells currently drawn with their glyph
  bool has_blink_ = false;
  bool asked_sync_ = false;    // DECRQM for synchronized output was sent
  bool synchronized_ = false;  // the terminal has it: each update is bracketed
  bool polled_ = false;        // keys were asked for since the last update
  int cursor_state_ = -1;      // -1 not known, 0 hidden, 1 normal, 2 large
  int rows_ = 0;
  int cols_ = 0;
  std::int64_t last_present_ns_ = 0;
  std::int64_t last_blink_ns_ = 0;
  std::int64_t last_byte_ns_ = 0;
  ShownScreen shown_;
  DiffBuffers diff_buffers_;  // kept, so that an update allocates nothing
  Frame frame_{};
  Frame view_cells_{};
  FrameColours view_colours_{};
  FrameColours shown_colours_{};  // the true colours the terminal shows
  bool shown_has_colours_ = false;
  std::string pending_;  // bytes of the last update the terminal has not taken yet
  std::size_t pending_sent_ = 0;
  const TextConsole* last_con_ = nullptr;
  std::string input_;
  std::deque<Key> keys_;
  std::string enter_seq_, leave_seq_, hide_seq_, normal_seq_, large_seq_, bell_seq_;
  std::string pc_off_seq_;  // rmpch, where the terminal has the PC character mode
  termios ours_{};
  StderrCapture stderr_capture_;
};

TerminalBackend::TerminalBackend(ColourMode colours) {
  std::setlocale(LC_ALL, "");
  // The glyphs go out in UTF-8: on a terminal in another character set
  // each would be two or three glyphs and the screen would fall apart.
  if (const char* codeset = ::nl_langinfo(CODESET); !is_utf8_codeset(codeset ? codeset : "")) {
    end_program(exit_usage, program_name() + ": the locale is " + (codeset ? codeset : "unknown") +
                                ", not UTF-8 (try LC_ALL=C.UTF-8)");
  }
  if (!terminfo::load(STDOUT_FILENO)) {
    const char* term = std::getenv("TERM");
    end_program(exit_usage, program_name() + ": cannot use this terminal (TERM=" +
                                (term ? std::string(term) : std::string("not set")) + ")");
  }
  if (!terminfo::expands_to("cup", 4, 9, "\x1b[5;10H")) {
    end_program(exit_usage, program_name() + ": this terminal has no ANSI cursor addressing");
  }
  caps_ = caps_from_terminfo(colours);
  enter_seq_ = cap_string("smcup");
  const std::string sgr0 = cap_string("sgr0").empty() ? "\x1b[m" : cap_string("sgr0");
  normal_seq_ = cap_string("cnorm");
  hide_seq_ = cap_string("civis");
  large_seq_ = cap_string("cvvis");
  if (large_seq_.empty()) large_seq_ = normal_seq_;
  bell_seq_ = cap_string("bel");
  if (caps_.auto_wrap_off) enter_seq_ += cap_string("rmam");
  // CAN ends any escape sequence cut short by a crash.
  leave_seq_ = "\x18" + sgr0 + normal_seq_;
  // Out of PC character mode before anything else, or the CAN would be
  // shown as a glyph there (an ESC ends a cut sequence on that console).
  if (caps_.pc_charset) {
    pc_off_seq_ = cap_string("rmpch");
    leave_seq_ = pc_off_seq_ + leave_seq_;
  }
  if (caps_.auto_wrap_off) leave_seq_ += cap_string("smam");
  // What the program drew is cleared before the terminal is given back.
  // With an alternate screen nobody sees it go; without one (the Linux
  // console, a terminal without smcup, GNU screen's default "altscreen
  // off", which takes smcup and rmcup and does nothing) the menu would
  // otherwise stay behind, with the shell's prompt under it. What the
  // program leaves behind is then written on an empty screen.
  leave_seq_ += "\x1b[H\x1b[2J";
  leave_seq_ += cap_string("rmcup");
  set_emergency_leave(leave_seq_);

  // A descriptor of our own for the screen, so that a write that would
  // block does not block (stdout's file description is the shell's too).
  if (::isatty(STDOUT_FILENO)) {
    const char* name = ::ttyname(STDOUT_FILENO);
    if (name) {
      const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        out_fd_ = fd;
        own_out_fd_ = true;
      }
    }
  }
  if (::tcgetattr(STDIN_FILENO, &emergency.saved) == 0) {
    emergency.have_saved = true;
    ours_ = emergency.saved;
    ours_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    ours_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    ours_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // a line feed only goes down
    ours_.c_cc[VMIN] = 1;
    ours_.c_cc[VTIME] = 0;
  }
  struct sigaction sa {};
  sa.sa_handler = on_sigwinch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  struct sigaction stop {};
  stop.sa_handler = on_sigtstp;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  set_fatal_restore(emergency_restore);
  enter();
}

void TerminalBackend::enter() {
  stderr_capture_.start();
  if (emergency.have_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &ours_);
  active_ = true;
  emergency.armed = 1;
  pending_ += enter_seq_;
  // Does the terminal hold an update back until it is whole (mode 2026)?
  // The answer comes with the keys. The Linux console would end the
  // question at its '$' and show the rest.
  if (!asked_sync_ && !caps_.pc_charset) {
    pending_ += "\x1b[?2026$p";
    asked_sync_ = true;
  }
  start_screen();
}

void TerminalBackend::leave() {
  flush_blocking();
  emergency.armed = 0;
  // An update cut short (a terminal that stopped reading) would leave the
  // screen held.
  if (synchronized_) write_fully(STDOUT_FILENO, sync_end.data(), sync_end.size());
  write_fully(STDOUT_FILENO, leave_seq_.data(), leave_seq_.size());
  if (emergency.have_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &emergency.saved);
  stderr_capture_.stop();
}

void TerminalBackend::restore() {
  if (!active_) return;
  active_ = false;
  leave();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  if (own_out_fd_) ::close(out_fd_);
  own_out_fd_ = false;
  out_fd_ = STDOUT_FILENO;
}

void TerminalBackend::forget_screen() {
  shown_.known.fill(false);
  shown_colours_.fill(CellColours{});
  shown_.cursor_x = shown_.cursor_y = -1;
  shown_.pen = -1;
  shown_.pc_mode = -1;
  cursor_state_ = -1;
}

// The terminal's size, or 80 x 25 where it does not tell.
std::pair<int, int> terminal_size() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {screen_height, screen_width};
}

void TerminalBackend::handle_resize() {
  window_resized = 0;
  // A SIGWINCH that leaves the size as it was leaves the screen as it was
  // drawn (a repaint would send a whole screen for nothing): only a new
  // size starts again from an empty screen.
  if (terminal_size() == std::pair{rows_, cols_}) return;
  start_screen();
}

// Takes the terminal's size and starts from an empty screen: nothing that
// was drawn before counts.
void TerminalBackend::start_screen() {
  window_resized = 0;
  std::tie(rows_, cols_) = terminal_size();
  too_small_ = rows_ < screen_height || cols_ < screen_width;
  small_message_shown_ = false;
  // The terminal's own background outside our 80 x 25.
  pending_ += "\x1b[0m\x1b[H\x1b[2J";
  forget_screen();
}

void TerminalBackend::flush() {
  while (pending_sent_ < pending_.size()) {
    const ssize_t n = ::write(out_fd_, pending_.data() + pending_sent_, pending_.size() - pending_sent_);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;  // the rest goes when the terminal has taken this
      break;                        // the terminal is gone: nothing more to send
    }
    pending_sent_ += static_cast<std::size_t>(n);
  }
  pending_.clear();
  pending_sent_ = 0;
}

void TerminalBackend::flush_blocking() {
  const std::int64_t give_up = monotonic_ns() + 2'000'000'000;
  for (;;) {
    flush();
    if (pending_.empty() || monotonic_ns() > give_up) break;
    pollfd p{out_fd_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  pending_.clear();
  pending_sent_ = 0;
}

void TerminalBackend::draw(const TextConsole& con) {
  if (window_resized) handle_resize();
  if (!pending_.empty()) flush();
  if (!pending_.empty()) {
    // The terminal has not taken the last update: the next one goes when
    // it has, from the screen as it is then.
    dirty_ = true;
    return;
  }
  dirty_ = false;
  last_present_ns_ = monotonic_ns();
  if (too_small_) {
    if (small_message_shown_) return;
    small_message_shown_ = true;
    pending_ += "\x1b[0m\x1b[H\x1b[2J";
    // Auto-wrap is off while the program runs: each line is placed.
    int row = 1;
    for (const std::string& line : too_small_lines(cols_, rows_)) {
      if (row > rows_) break;
      pending_ += "\x1b[" + std::to_string(row++) + ";1H" + line;
    }
    pending_ += hide_seq_;
    forget_screen();
    flush();
    return;
  }
  // Blink is drawn by us, on a timer: many terminals ignore SGR 5.
  int x = con.window_rect.left + con.cursor_x - 2;
  const int y = con.window_rect.top + con.cursor_y - 2;
  bool visible = cursor_visible(con.cursor_shape);
  if (con.screen_cells.width() == screen_width && !con.screen_cells.has_colours()) {
    frame_ = make_frame(con.screen_cells, con.ice_colours, blink_shown_, &has_blink_);
    if (shown_has_colours_) view_colours_.fill(CellColours{});
  } else {
    // A wider screen shows from its view column; true colours show as the
    // nearest of the 16.
    viewport_cells(con, view_cells_, &view_colours_);
    frame_ = make_frame(view_cells_, con.ice_colours, blink_shown_, &has_blink_);
    nearest_in_frame(frame_, view_colours_);
    if (y < screen_height - con.fixed_rows) x -= con.view_left - 1;
    visible = visible && x >= 0 && x < screen_width;
  }
  const std::size_t start = pending_.size();
  const bool exact = con.screen_cells.has_colours() || shown_has_colours_;
  std::vector<int> exact_cells;
  if (exact) exact_cells = cells_for_true_colours(shown_, frame_, view_colours_, shown_colours_);
  diff_screen(shown_, frame_, caps_, visible ? x : -1, visible ? y : -1, pending_, diff_buffers_);
  if (exact) {
    write_true_colours(shown_, frame_, view_colours_, exact_cells, shown_colours_, caps_, visible ? x : -1,
                       visible ? y : -1, pending_);
    shown_has_colours_ = con.screen_cells.has_colours();
  }
  const int want = !visible ? 0 : (con.cursor_shape.end - con.cursor_shape.start >= 3 ? 2 : 1);
  if (want != cursor_state_) {
    pending_ += want == 0 ? hide_seq_ : want == 1 ? normal_seq_ : large_seq_;
    cursor_state_ = want;
  }
  // The terminal shows the update once it is whole, never half of it.
  if (synchronized_ && pending_.size() > start) {
    pending_.insert(start, sync_begin);
    pending_ += sync_end;
  }
  flush();
}

void TerminalBackend::present(const TextConsole& con, bool force) {
  last_con_ = &con;
  const std::int64_t now = monotonic_ns();
  const std::int64_t interval = polled_ ? frame_ns : mid_step_frame_ns;
  polled_ = false;
  if (!force && now - last_present_ns_ < interval) {
    dirty_ = true;
    return;
  }
  draw(con);
}

void TerminalBackend::tick(std::int64_t now) {
  if (stop_requested && active_) {
    stop_requested = 0;
    leave();
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    console::run_job_stopping();  // the music stops with the job
    ::raise(SIGTSTP);             // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    console::run_job_continuing();
    enter();
    dirty_ = true;
  }
  if (!pending_.empty()) flush();
  if (has_blink_ && !too_small_ && now - last_blink_ns_ >= blink_half_ns) {
    blink_shown_ = !blink_shown_;
    last_blink_ns_ = now;
    dirty_ = true;
  }
  // A new size counts at once: keys stay unread from the moment the
  // terminal is too small.
  if (window_resized) {
    if (last_con_) {
      draw(*last_con_);
    } else {
      handle_resize();
    }
  }
  if (dirty_ && last_con_ && pending_.empty() && now - last_present_ns_ >= mid_step_frame_ns)
    draw(*last_con_);
}

// How long a wait may sleep before tick has work, capped by the deadline.
int TerminalBackend::wait_ms(std::int64_t now, std::int64_t deadline) const {
  std::int64_t until = deadline;
  if (dirty_ && last_present_ns_ + mid_step_frame_ns < until) until = last_present_ns_ + mid_step_frame_ns;
  if (has_blink_ && !too_small_ && last_blink_ns_ + blink_half_ns < until)
    until = last_blink_ns_ + blink_half_ns;
  if (too_small_ && now + small_wait_ms * 1'000'000LL < until) until = now + small_wait_ms * 1'000'000LL;
  if (until <= now) return 0;
  const std::int64_t ms = (until - now + 999'999) / 1'000'000;
  return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

void TerminalBackend::read_input(bool wait_for_escape) {
  char buf[256];
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (p.revents & (POLLNVAL | POLLERR)) {
      // No keyboard to read from any more: end as for a hang-up.
      request_break(exit_break);
      break;
    }
    if (!(p.revents & (POLLIN | POLLHUP))) break;
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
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
  if (asked_sync_) {
    const int state = take_mode_report(input_, 2026);
    if (state >= 0) synchronized_ = state >= 1 && state <= 3;
    // A crash in the middle of an update would leave the screen held.
    if (synchronized_ && active_) {
      set_emergency_leave(std::string(sync_end) + leave_seq_);
      emergency.armed = 1;
    }
  }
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
  polled_ = true;
  tick(monotonic_ns());
  // While the screen cannot be seen, keys stay unread.
  if (too_small_) return std::nullopt;
  if (keys_.empty()) read_input(true);
  if (keys_.empty()) return std::nullopt;
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

Key TerminalBackend::wait_key(const TextConsole& con) {
  last_con_ = &con;
  for (;;) {
    check_break();
    const std::int64_t now = monotonic_ns();
    tick(now);
    if (!too_small_) {
      read_input(true);
      if (!keys_.empty()) {
        const Key k = keys_.front();
        keys_.pop_front();
        return k;
      }
    }
    // Wake for input, the rest of an escape sequence, the terminal taking
    // our output, the blink timer or the next frame.
    int timeout = wait_ms(now, now + 3'600'000'000'000LL);
    if (!input_.empty() && timeout > 5) timeout = 5;
    pollfd p[2];
    nfds_t n = 0;
    if (!too_small_) p[n++] = pollfd{STDIN_FILENO, POLLIN, 0};
    if (!pending_.empty()) p[n++] = pollfd{out_fd_, POLLOUT, 0};
    ::poll(p, n, timeout);
  }
}

void TerminalBackend::sleep_until_ns(std::int64_t deadline_ns) {
  for (;;) {
    const std::int64_t now = monotonic_ns();
    tick(now);
    if (now >= deadline_ns) return;
    // Sleep to the deadline or to the next piece of work, on absolute
    // times so that the pauses do not drift.
    std::int64_t until = deadline_ns;
    const int ms = wait_ms(now, deadline_ns);
    if (now + static_cast<std::int64_t>(ms) * 1'000'000 < until)
      until = now + static_cast<std::int64_t>(ms) * 1'000'000;
    if (!pending_.empty()) {
      pollfd p{out_fd_, POLLOUT, 0};
      const std::int64_t left = until - now;
      timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      const int r = ::ppoll(&p, 1, &ts, nullptr);
      if (r < 0 && errno == EINTR && break_requested()) return;
      continue;
    }
    timespec ts{static_cast<time_t>(until / 1'000'000'000), static_cast<long>(until % 1'000'000'000)};
    const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (r == EINTR && break_requested()) return;
  }
}

void TerminalBackend::tone(int) {
  if (tone_on_) return;
  tone_on_ = true;
  // In PC character mode BEL would be shown as a glyph.
  if (caps_.pc_charset && shown_.pc_mode != 0) {
    pending_ += pc_off_seq_;
    shown_.pc_mode = 0;
  }
  pending_ += bell_seq_.empty() ? "\a" : bell_seq_;
  flush();
}

void TerminalBackend::suspend() {
  if (!active_) return;
  leave();
}

void TerminalBackend::resume() {
  if (!active_) return;
  enter();
  if (last_con_) draw(*last_con_);
}

}  // namespace

ColourMode choose_colours(ColourMode asked, const ColourClues& clues) {
  if (asked != ColourMode::automatic) return asked;
  if (!clues.in_gnu_screen &&
      (clues.colorterm == "truecolor" || clues.colorterm == "24bit" || clues.rgb_flag))
    return ColourMode::direct;
  if (clues.colors >= 256) return ColourMode::indexed256;
  if (!clues.in_gnu_screen && clues.xterm_version && clues.term == "xterm") return ColourMode::indexed256;
  if (clues.colors >= 16) return ColourMode::ansi16;
  if (clues.colors >= 8) return ColourMode::ansi8;
  return ColourMode::mono;
}

bool is_utf8_codeset(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name == "UTF8";
}

std::vector<std::string> too_small_lines(int cols, int rows) {
  const std::string words[] = {
      "Please", "make",  "the",     "terminal",
      "at",     "least", "80 x 25", "(it is " + std::to_string(cols) + " x " + std::to_string(rows) + ")."};
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(cols)) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  lines.push_back(line);
  return lines;
}

RepeatUse choose_repeat(bool terminfo_rep, bool in_xterm, bool in_tmux, bool in_gnu_screen) {
  if (!terminfo_rep || !in_xterm || in_gnu_screen) return {};
  return RepeatUse{true, in_tmux};
}

std::unique_ptr<Backend> start_terminal(ColourMode colours) {
  auto backend = std::make_unique<TerminalBackend>(colours);
  TerminalBackend* raw = backend.get();
  at_cleanup("terminal", [raw] { raw->restore(); });
  if (::isatty(STDOUT_FILENO)) {
    const TerminalCaps caps = raw->caps();
    set_farewell_renderer([caps](const std::array<ScreenCell, screen_size>& cells, int first, int last,
                                 bool ice) { return rows_as_text(cells, first, last, caps, ice); });
  }
  return backend;
}

}  // namespace console
