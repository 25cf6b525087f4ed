// vgapic: a full-screen plasma picture in 256 colours that waits for a key,
// as the picture programs of the art packs did. Each cell is two pixels, the
// upper half block drawn in the upper pixel's colour on the lower one's.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view caption = " QUORVANE PLASMA - press any key ";

void put(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// An xterm 256-colour cube index for a point of the plasma.
int plasma_colour(int x, int y, int width, int height) {
  const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
  const double v =
      std::sin(fx * 10.0) + std::sin((fy * 8.0 + fx * 4.0)) +
      std::sin(std::sqrt((fx - 0.5) * (fx - 0.5) * 100.0 + (fy - 0.5) * (fy - 0.5) * 100.0) * 3.0);
  const double t = (v + 3.0) / 6.0;  // 0..1
  const auto level = [](double a) { return static_cast<int>(std::lround((std::sin(a) * 0.5 + 0.5) * 5.0)); };
  const int r = level(t * 6.283), g = level(t * 6.283 + 2.094), b = level(t * 6.283 + 4.189);
  return 16 + 36 * r + 6 * g + b;
}

void draw(int cols, int rows) {
  std::string out = "\x1b[?25l\x1b[H";
  char code[48];
  for (int row = 0; row < rows; ++row) {
    std::snprintf(code, sizeof code, "\x1b[%d;1H", row + 1);
    out += code;
    const bool caption_row = row == rows - 1;
    const int caption_from = (cols - static_cast<int>(caption.size())) / 2;
    for (int col = 0; col < cols; ++col) {
      const int ci = col - caption_from;
      if (caption_row && ci >= 0 && ci < static_cast<int>(caption.size())) {
        out += "\x1b[0;1;97;48;5;17m";
        out += caption[static_cast<std::size_t>(ci)];
        continue;
      }
      std::snprintf(code, sizeof code, "\x1b[0;38;5;%d;48;5;%dm", plasma_colour(col, row * 2, cols, rows * 2),
                    plasma_colour(col, row * 2 + 1, cols, rows * 2));
      out += code;
      out += "\xe2\x96\x80";  // upper half block
    }
  }
  out += "\x1b[0m";
  put(out);
}

}  // namespace

int main() {
  winsize ws{};
  int cols = 80, rows = 25;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  termios saved{};
  const bool is_tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_tty) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  put("\x1b[?1049h");
  draw(cols, rows);
  char key = 0;
  if (read(STDIN_FILENO, &key, 1) == 1) {
    // The rest of a key's escape sequence belongs to this key too.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    char rest[32];
    while (poll(&p, 1, 50) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
  }
  put("\x1b[0m\x1b[?25h\x1b[?1049l");
  if (is_tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
