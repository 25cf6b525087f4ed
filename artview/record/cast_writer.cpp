#include "cast_writer.h"

#include <cinttypes>
#include <cstdio>

namespace artview {

namespace {

const char* term_name(console::ColourMode colours) {
  switch (colours) {
    case console::ColourMode::ansi8:
    case console::ColourMode::ansi16: return "xterm";
    default: return "xterm-256color";
  }
}

void append_json_string(std::string_view data, std::string& out) {
  out += '"';
  for (const char c : data) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

console::TerminalCaps cast_caps(console::ColourMode colours) {
  console::TerminalCaps caps;
  caps.colours = colours == console::ColourMode::automatic ? console::ColourMode::direct : colours;
  caps.repeat_char = false;
  return caps;
}

std::string cast_header(int width, int height, console::ColourMode colours) {
  char line[160];
  std::snprintf(line, sizeof line,
                "{\"version\": 2, \"width\": %d, \"height\": %d, \"env\": {\"TERM\": \"%s\"}}\n", width,
                height, term_name(cast_caps(colours).colours));
  return line;
}

std::string cast_event(std::int64_t at_ns, std::string_view data) {
  char time[40];
  // Microseconds, as asciinema writes them; rounded so that the times add
  // up to the clock's.
  const std::int64_t us = (at_ns + 500) / 1000;
  std::snprintf(time, sizeof time, "[%" PRId64 ".%06" PRId64 ", \"o\", ", us / 1'000'000, us % 1'000'000);
  std::string line = time;
  append_json_string(data, line);
  line += "]\n";
  return line;
}

CastWriter::CastWriter(OutFile& file, console::ColourMode colours) : file_(file), caps_(cast_caps(colours)) {
  file_.write(cast_header(console::screen_width, console::screen_height, colours));
}

void CastWriter::update(const ShowUpdate& u) {
  bytes_.clear();
  console::diff_screen(shown_, *u.frame, caps_, u.cursor_x, u.cursor_y, bytes_, buffers_);
  const int want = u.cursor_x < 0 ? 0 : 1;
  if (want != cursor_state_) {
    bytes_ += want == 0 ? "\x1b[?25l" : "\x1b[?25h";
    cursor_state_ = want;
  }
  if (bytes_.empty()) return;
  line_ = cast_event(u.at_ns, bytes_);
  file_.write(line_);
}

void CastWriter::finish(std::int64_t end_ns) {
  // The final screen stays until the end: a last event that changes
  // nothing.
  file_.write(cast_event(end_ns, ""));
}

}  // namespace artview
