#include "artview/picture_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "artview/display.h"
#include "artview/options.h"
#include "artview/viewer.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/terminal.h"
#include "dos/dos_names.h"
#include "music/picture_job.h"

namespace artview {

namespace {

constexpr std::array<std::string_view, 8> picture_extensions = {".GIF", ".PNG", ".JPG", ".JPEG",
                                                                ".BMP", ".PCX", ".LBM", ".IFF"};

// The terminal's alternate screen, cleared; and back.
constexpr std::string_view enter_picture_screen = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr std::string_view leave_picture_screen = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

// A cell's size where the terminal does not say (xterm's default font).
constexpr int default_cell_width_px = 10;
constexpr int default_cell_height_px = 20;

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view{};
}

// The mode: --graphics, else from the terminal's environment (kitty's
// KITTY_WINDOW_ID or TERM, iTerm2's TERM_PROGRAM or LC_TERMINAL; sixels
// only when forced, as no terminal query is made); symbols otherwise.
pictures::Graphics chosen_graphics(const pictures::GraphicsChoice& choice) {
  pictures::TerminalFacts facts;
  facts.term = env("TERM");
  facts.term_program = env("TERM_PROGRAM");
  facts.lc_terminal = env("LC_TERMINAL");
  facts.kitty_window_id = std::getenv("KITTY_WINDOW_ID") != nullptr;
  facts.inside_multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  return pictures::choose_graphics(choice, facts);
}

// The colours as --colours asks, else as COLORTERM and TERM tell.
console::ColourMode chosen_colours() {
  console::ColourClues clues;
  clues.colorterm = env("COLORTERM");
  clues.term = env("TERM");
  clues.colors = clues.term.find("256color") != std::string_view::npos ? 256 : 16;
  clues.xterm_version = std::getenv("XTERM_VERSION") != nullptr;
  clues.in_gnu_screen = std::getenv("STY") != nullptr;
  return console::choose_colours(command_line.colours, clues);
}

minimod::PictureJob job_for_terminal(const pictures::GraphicsChoice& choice) {
  minimod::PictureJob job;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    job.columns = ws.ws_col;
    job.rows = ws.ws_row;
    job.cell_width_px = ws.ws_xpixel > 0 ? ws.ws_xpixel / ws.ws_col : default_cell_width_px;
    job.cell_height_px = ws.ws_ypixel > 0 ? ws.ws_ypixel / ws.ws_row : default_cell_height_px;
  }
  job.graphics = static_cast<int>(chosen_graphics(choice));
  job.colours = static_cast<int>(chosen_colours());
  return job;
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One key, in raw mode; the rest of its sequence (an arrow's) is read too.
void wait_for_a_key() {
  termios saved{};
  const bool have = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  for (;;) {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&pfd, 1, 30) <= 0) break;
    if (::read(STDIN_FILENO, &c, 1) <= 0) break;
  }
  if (have) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void show_drawn(const std::string& bytes) {
  write_all(enter_picture_screen);
  write_all(bytes);
  wait_for_a_key();
  write_all(leave_picture_screen);
}

}  // namespace

bool is_picture_name(std::string_view name) {
  for (const std::string_view ext : picture_extensions) {
    if (name.size() <= ext.size()) continue;
    const std::string_view tail = name.substr(name.size() - ext.size());
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i) {
      const char c = tail[i] >= 'a' && tail[i] <= 'z' ? static_cast<char>(tail[i] - 32) : tail[i];
      same = c == ext[i];
    }
    if (same) return true;
  }
  return false;
}

void show_picture_file(std::string_view dos_name) {
  const minimod::PictureOutcome out =
      minimod::draw_picture_in_helper(dos_host_path(dos_name), job_for_terminal(command_line.graphics));
  if (!out.drawn) {
    console::set_text_color(7);
    console::set_text_background(0);
    console::clear_window();
    console::write_line(std::string(dos_name) + ": " + out.refusal);
    press_enter_prompt();
    return;
  }
  console::console_backend().suspend();
  show_drawn(out.bytes);
  console::console_backend().resume();
}

int show_picture_alone(const std::string& path, const pictures::GraphicsChoice& choice) {
  const minimod::PictureOutcome out = minimod::draw_picture_in_helper(path, job_for_terminal(choice));
  if (!out.drawn) {
    std::fprintf(stderr, "artview: %s: %s\n", path.c_str(), out.refusal.c_str());
    return 1;
  }
  show_drawn(out.bytes);
  return 0;
}

}  // namespace artview
