#include "artview/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "artview/ansi/interpreter.h"
#include "artview/picker.h"
#include "artview/picture_file.h"
#include "artview/piece.h"
#include "artview/sauce.h"
#include "artview/scrollback.h"
#include "artview/viewer.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/safe_file.h"
#include "dos/dos_names.h"

namespace artview {

namespace {

// A file read through a buffer and handed out one byte at a time.
struct ByteReader {
  int fd = -1;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t pos = 0;
  std::size_t size = 0;
  int error = 0;                    // errno of a failed read; the stream then ends
  std::uint64_t left = UINT64_MAX;  // bytes of the picture not yet read: its SAUCE is never handed out

  ~ByteReader() {
    if (fd >= 0) ::close(fd);
  }

  // false at the physical end of the file or after a failed read.
  bool next(std::uint8_t& b) {
    if (pos == size && !fill()) return false;
    b = buffer[pos++];
    return true;
  }

  // The bytes not yet handed out, all at once; empty at the end.
  std::span<const std::uint8_t> next_chunk() {
    if (pos == size && !fill()) return {};
    const auto chunk = std::span(buffer).subspan(pos, size - pos);
    pos = size;
    return chunk;
  }

 private:
  bool fill() {
    {
      ssize_t got = 0;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
      if (want == 0) return false;
      do {
        got = ::read(fd, buffer.data(), want);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        if (got < 0) error = errno;
        return false;
      }
      pos = 0;
      size = static_cast<std::size_t>(got);
      left -= size;
    }
    return true;
  }
};

// The rest of a display at once, after an Esc: through the interpreter's
// buffer entry, up to the end-of-file mark, with screens as the paced
// bytes would have left them.
// A bell leaves the screen as it is: skipped, it costs no pause (each one
// is 100 ms, and a file of bells would keep the viewer busy for minutes).
ansi::ControlCharHandler control_char_before_skip = ansi::handle_control_char;
void control_char_without_bells(std::uint8_t b) {
  if (b != console::ascii::bel) control_char_before_skip(b);
}

void draw_rest_at_once(ByteReader& reader) {
  control_char_before_skip = ansi::interpreter.on_control_char;
  ansi::interpreter.on_control_char = control_char_without_bells;
  struct Restore {
    ~Restore() { ansi::interpreter.on_control_char = control_char_before_skip; }
  } restore;
  for (auto chunk = reader.next_chunk(); !chunk.empty(); chunk = reader.next_chunk()) {
    const auto mark = std::find(chunk.begin(), chunk.end(), console::ascii::eof);
    ansi::interpret_buffer(chunk.first(static_cast<std::size_t>(mark - chunk.begin())));
    if (mark != chunk.end()) return;
  }
}

// The reason for a failed file operation as screen text.
std::string reason_text(int err) {
  if (auto text = cp437::from_utf8(std::strerror(err))) return *text;
  return "error " + std::to_string(err);
}

// A failed display: the screen cleared, the message on row 1 in light grey
// on black, and the prompt; the run goes on.
void report_failure(std::string_view action, std::string_view name, const std::string& reason) {
  console::set_text_color(7);
  console::set_text_background(0);
  console::clear_window();
  std::string message = std::string(action) + " " + std::string(name) + ": " + reason;
  console::write_line(message);
  press_enter_prompt();
}

// Closes a descriptor at the end of its scope.
struct DescriptorCloser {
  int fd = -1;
  explicit DescriptorCloser(int descriptor) : fd(descriptor) {}
  ~DescriptorCloser() {
    if (fd >= 0) ::close(fd);
  }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;
};

// Whether this display shows the blink bit as bright backgrounds: as the
// command line says, else as the file's SAUCE asks or a group's own
// extension (.ICE, .CIA, ...) as a record would (and, in the modern
// dialect, its ESC [ ? 33 h / l later).
bool wants_ice_colours(const Piece& piece, std::string_view name) {
  switch (command_line.blink_rule) {
    case BlinkRule::blink: return false;
    case BlinkRule::ice: return true;
    case BlinkRule::from_sauce: break;
  }
  if (formats::group_extension_wants_ice(name)) return true;
  return piece.sauce && sauce_wants_ice_colours(*piece.sauce);
}

// The dialect, the width and the colour rule for one display and its
// prompt; the 80-column screen and the 1993 interpreter come back after.
class PieceWhileShown {
 public:
  PieceWhileShown(const Piece& piece, std::string_view name) {
    begin_piece(piece, command_line.blink_rule, true);
    console::text_console.ice_colours = wants_ice_colours(piece, name);
  }
  ~PieceWhileShown() {
    console::text_console.ice_colours = false;
    end_piece();
  }
  PieceWhileShown(const PieceWhileShown&) = delete;
  PieceWhileShown& operator=(const PieceWhileShown&) = delete;
};

// During the display the view of a screen wider than the terminal follows
// the cursor: half a screen on when it leaves the view.
void follow_cursor() {
  console::TextConsole& con = console::text_console;
  const int columns = console::screen_columns();
  if (columns <= console::screen_width) return;
  con.view_left = view_left_for(con.view_left, con.window_rect.left + con.cursor_x - 1, columns);
}

}  // namespace

// Looks at the keys typed since the last look: an Esc among them is taken
// away (true), and what came after it stays with the keyboard; the others
// join the queue in order, behind what it holds. The keys the interpreter
// queued as replies are never looked at: they are in the queue already.
bool take_typed_esc() {
  console::TextConsole& con = console::text_console;
  while (con.key_count < console::key_queue_size) {
    const auto typed = console::console_backend().poll_key();
    if (!typed) return false;
    if (*typed == console::Key{console::ascii::esc, 0}) return true;
    const int tail = (con.key_head + con.key_count) % console::key_queue_size;
    con.key_queue[static_cast<std::size_t>(tail)] = *typed;
    ++con.key_count;
  }
  return false;
}

// The prompt's text on row 25; returns the foreground colour to set again
// after the wait.
int write_prompt() {
  console::goto_xy(1, 25);
  // set_text_color takes blink as +16, so the colour comes back blinking if
  // it blinked.
  const int attr = console::text_console.text_attr;
  const int foreground = (attr & 0x0F) + ((attr & 0x80) != 0 ? 16 : 0);
  console::set_text_color(5);
  console::write_text("Press");
  console::set_text_color(8);
  console::write_text(" [");
  console::set_text_color(15);
  console::write_text("Enter");
  console::set_text_color(8);
  console::write_text("] ");
  console::set_text_color(5);
  console::write_text(":");
  console::set_text_color(0);  // the typing is echoed in black
  return foreground;
}

namespace {

// The prompt's line, read as read_line reads it, with the view keys moving
// rows 1 to 24 over the kept rows and the final screen. The final screen
// is taken when the view first leaves it and put back at Enter.
void read_line_with_view(const Scrollback& rows) {
  console::TextConsole& con = console::text_console;
  const std::uint32_t kept = kept_rows(rows);
  if (con.has_pending_line) {
    console::read_line();
    return;
  }
  const int columns = console::screen_columns();
  con.fixed_rows = 1;  // the prompt stays in view while the picture pans
  ViewRows final_rows(static_cast<std::size_t>(view_rows) * static_cast<std::size_t>(columns));
  ViewColours final_colours;
  std::uint32_t offset = 0;
  std::size_t length = 0;  // of the typed line, which is thrown away
  for (;;) {
    const std::uint8_t ch = console::read_key();
    if (ch == 0) {
      const std::uint8_t scan = console::read_key();
      con.view_left = view_left_after(con.view_left, columns, scan);
      const std::uint32_t next = view_offset_after(offset, kept, scan);
      if (next == offset) continue;
      if (offset == 0) {
        std::copy_n(con.screen_cells.begin(), final_rows.size(), final_rows.begin());
        if (con.screen_cells.has_colours()) {
          final_colours.assign(con.screen_cells.colours(), con.screen_cells.colours() + final_rows.size());
        }
      }
      offset = next;
      draw_view(rows, final_rows, offset, final_colours);
      continue;
    }
    if (ch == console::ascii::tab) {  // iCE colours or blinking, for a piece whose flag is missing or wrong
      con.ice_colours = !con.ice_colours;
      continue;
    }
    if ((ch == '<' || ch == '>') && columns > console::screen_width) {
      con.view_left = view_left_after(con.view_left, columns, ch == '<' ? half_left : half_right);
      continue;
    }
    if (ch == console::ascii::cr) break;
    if (ch == console::ascii::bs) {
      if (length > 0) {
        --length;
        console::write_text("\b \b");
      }
    } else if (ch == console::ascii::esc) {
      for (; length > 0; --length) console::write_text("\b \b");
    } else if (ch != console::ascii::lf && length < static_cast<std::size_t>(console::line_limit)) {
      ++length;
      console::write_char(ch);
    }
  }
  if (offset != 0) draw_view(rows, final_rows, 0, final_colours);
  console::write_text("\r\n");
}

}  // namespace

bool wants_ice_colours(int fd, std::string_view name) {
  return wants_ice_colours(read_piece(fd, command_line), name);
}

int pause_ms(PaceMode mode, int view_speed) {
  if (mode == PaceMode::steady) {
    switch (view_speed) {
      case 1: return 4;
      case 2: return 3;
      case 3: return 2;
      default: return 1;  // level 4, and any level the prompt let through
    }
  }
  switch (view_speed) {
    case 1: return 2;
    case 2: return (random_draw(2) == 1 ? 1 : 0) + 1;
    case 3: return random_draw(4) == 1 ? 1 : 0;
    default: return 0;
  }
}

void choose_and_show_ansi() {
  console::set_text_color(5);
  console::write_line("Choose An Ansi :");
  console::set_text_color(7);
  viewer.chosen_file = pick_file(viewer.ansi_filespec, 36, 2, 24, true);
  console::set_text_background(0);
  console::clear_window();
  if (viewer.chosen_file == "?") {
    console::write_line("No Files Match FileSpec");
    press_enter_prompt();
  } else if (!viewer.chosen_file.empty()) {
    show_ansi_file(viewer.chosen_file, PaceMode::jittered);
  }
}

int draw_paced(int fd, PaceMode mode, std::optional<std::uint64_t> art_bytes) {
  ByteReader reader;
  reader.fd = fd;
  reader.left = art_bytes ? *art_bytes : read_piece(fd, command_line).art_bytes;
  // Keys typed meanwhile wait for the prompt, behind any reply the file
  // asked for; only an Esc is looked for, and it draws the rest at once.
  bool at_once = false;
  int unseen = 0;
  std::uint8_t b = 0;
  while (reader.next(b) && b != console::ascii::eof) {
    const int pause = pause_ms(mode, viewer.view_speed);
    if (pause > 0 || ++unseen == bytes_between_looks) {
      unseen = 0;
      at_once = take_typed_esc();
    }
    if (pause > 0 && !at_once) console::delay_ms(pause);
    ansi::interpret_byte(b);
    follow_cursor();
    if (at_once) {
      draw_rest_at_once(reader);
      follow_cursor();
      break;
    }
  }
  reader.fd = -1;  // the caller's
  return reader.error;
}

void show_ansi_file(std::string_view name, PaceMode mode, std::string_view named_as) {
  console::clear_window();
  const std::string path = dos_host_path(name);
  // A link or a FIFO among the pictures is refused, not followed or
  // waited on.
  const console::PlainFile file = console::open_plain_file(path, O_RDONLY);
  if (!file.ok()) {
    const std::string reason =
        file.problem == console::FileProblem::system
            ? reason_text(file.err)
            : std::string(cp437::from_utf8(console::problem_text(file.problem, file.err))
                              .value_or("not a plain file"));
    report_failure("Cannot open", name, reason);
    return;
  }
  const DescriptorCloser closer{file.fd};
  // The other picture formats have loaders of their own; the name the
  // format is judged by may differ from the file's (Temp.Dat).
  const std::string_view judged_by = named_as.empty() ? name : named_as;
  {
    const auto sauce = read_sauce(file.fd);
    const formats::Format format = picture_format(judged_by, sauce);
    if (formats::has_loader(format)) {
      show_picture_file(file.fd, name, format, sauce, mode);
      return;
    }
  }
  const Piece piece = read_piece(file.fd, command_line);
  const PieceWhileShown shown(piece, judged_by);
  Scrollback rows;
  int error = 0;
  {
    const KeepScrolledRows keep(rows);
    error = draw_paced(file.fd, mode, piece.art_bytes);
  }
  if (error != 0) {
    report_failure("Cannot read", name, reason_text(error));
    return;
  }
  console::text_console.wrap_column = 0;  // the prompt is no part of a narrow piece
  const int foreground = write_prompt();
  read_line_with_view(rows);
  console::set_text_color(foreground);
}

void press_enter_prompt() {
  const int foreground = write_prompt();
  console::read_line();
  console::set_text_color(foreground);
}

}  // namespace artview
