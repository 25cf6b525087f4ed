#include "artview/scrollback.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "artview/archive.h"

namespace artview {

namespace {

std::size_t row_bytes(const Scrollback& rows) {
  return sizeof(console::ScreenCell) * static_cast<std::size_t>(rows.width);
}

// A file nobody else can open: without a name where the file system allows
// it, else named and unlinked at once.
int open_nameless_file(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = folder + "/rows.XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

std::size_t colour_row_bytes(const Scrollback& rows) {
  return sizeof(console::CellColours) * static_cast<std::size_t>(rows.width);
}

// The true colours of a kept row, in a second file of the same ring made
// when the first row with them scrolls off; rows without them are kept
// there as none.
void keep_row_colours(Scrollback& rows, const console::ScreenCell* cells) {
  const console::ScreenCells& screen = console::text_console.screen_cells;
  if (rows.colour_fd < 0) {
    if (!screen.has_colours()) return;
    rows.colour_fd = open_nameless_file(archive_scratch_dir());
    if (rows.colour_fd < 0) return;
  }
  const std::size_t bytes = colour_row_bytes(rows);
  const auto at = static_cast<off_t>(rows.total % scrollback_max_rows) * static_cast<off_t>(bytes);
  if (screen.has_colours()) {
    const console::CellColours* colours = screen.colours() + (cells - screen.data());
    if (::pwrite(rows.colour_fd, colours, bytes, at) != static_cast<ssize_t>(bytes)) rows.failed = true;
  } else {
    static constexpr console::CellColours none[256]{};
    for (std::size_t done = 0; done < bytes;) {
      const std::size_t n = std::min(bytes - done, sizeof none);
      if (::pwrite(rows.colour_fd, none, n, at + static_cast<off_t>(done)) != static_cast<ssize_t>(n)) {
        rows.failed = true;
        return;
      }
      done += n;
    }
  }
}

// The console's hook; it runs inside a write, so it only writes the row.
void keep_row(const console::ScreenCell* cells, void* context) {
  auto& rows = *static_cast<Scrollback*>(context);
  if (rows.fd < 0 || rows.failed) return;
  const auto at = static_cast<off_t>(rows.total % scrollback_max_rows) * static_cast<off_t>(row_bytes(rows));
  if (::pwrite(rows.fd, cells, row_bytes(rows), at) != static_cast<ssize_t>(row_bytes(rows))) {
    rows.failed = true;
    return;
  }
  keep_row_colours(rows, cells);
  if (rows.failed) return;
  ++rows.total;
}

// The true colours of kept row i into colours (none where it has none).
void read_kept_colours(const Scrollback& rows, std::uint32_t i, console::CellColours* colours) {
  const std::uint32_t kept = kept_rows(rows);
  if (rows.colour_fd >= 0 && i < kept) {
    const std::uint32_t slot = (rows.total - kept + i) % scrollback_max_rows;
    const std::size_t bytes = colour_row_bytes(rows);
    const auto at = static_cast<off_t>(slot) * static_cast<off_t>(bytes);
    if (::pread(rows.colour_fd, colours, bytes, at) == static_cast<ssize_t>(bytes)) return;
  }
  std::fill_n(colours, rows.width, console::CellColours{});
}

}  // namespace

Scrollback::~Scrollback() {
  if (fd >= 0) ::close(fd);
  if (colour_fd >= 0) ::close(colour_fd);
}

KeepScrolledRows::KeepScrolledRows(Scrollback& rows) {
  if (rows.fd < 0) rows.fd = open_nameless_file(archive_scratch_dir());
  rows.width = console::screen_columns();
  console::text_console.scrolled_off_context = &rows;
  console::text_console.on_scrolled_off = keep_row;
}

KeepScrolledRows::~KeepScrolledRows() {
  console::text_console.on_scrolled_off = nullptr;
  console::text_console.scrolled_off_context = nullptr;
}

std::uint32_t kept_rows(const Scrollback& rows) {
  return rows.fd < 0 ? 0 : std::min(rows.total, scrollback_max_rows);
}

bool read_kept_row(const Scrollback& rows, std::uint32_t i, console::ScreenCell* cells) {
  const std::uint32_t kept = kept_rows(rows);
  if (i < kept) {
    const std::uint32_t slot = (rows.total - kept + i) % scrollback_max_rows;
    const auto at = static_cast<off_t>(slot) * static_cast<off_t>(row_bytes(rows));
    if (::pread(rows.fd, cells, row_bytes(rows), at) == static_cast<ssize_t>(row_bytes(rows))) return true;
  }
  std::fill_n(cells, rows.width, console::ScreenCell{});
  return false;
}

bool is_view_key(std::uint8_t scan) {
  using namespace console::key;
  return scan == up || scan == down || scan == page_up || scan == page_down || scan == home || scan == end;
}

std::uint32_t view_offset_after(std::uint32_t offset, std::uint32_t kept, std::uint8_t scan) {
  constexpr auto page = static_cast<std::uint32_t>(view_rows);
  offset = std::min(offset, kept);
  switch (scan) {
    case console::key::up: return std::min(offset + 1, kept);
    case console::key::down: return offset > 0 ? offset - 1 : 0;
    case console::key::page_up: return std::min(offset + page, kept);
    case console::key::page_down: return offset > page ? offset - page : 0;
    case console::key::home: return kept;
    case console::key::end: return 0;
    default: return offset;
  }
}

int view_left_after(int view_left, int columns, std::uint8_t scan) {
  const int last = std::max(columns - console::screen_width + 1, 1);
  constexpr int half = console::screen_width / 2;
  switch (scan) {
    case console::key::left: view_left -= 1; break;
    case console::key::right: view_left += 1; break;
    case half_left: view_left -= half; break;
    case half_right: view_left += half; break;
    default: break;
  }
  return std::clamp(view_left, 1, last);
}

int view_left_for(int view_left, int column, int columns) {
  const int last = std::max(columns - console::screen_width + 1, 1);
  constexpr int half = console::screen_width / 2;
  while (column < view_left) view_left -= half;
  while (column >= view_left + console::screen_width) view_left += half;
  return std::clamp(view_left, 1, last);
}

void draw_view(const Scrollback& rows, const ViewRows& final_rows, std::uint32_t offset,
               const ViewColours& final_colours) {
  const std::uint32_t kept = kept_rows(rows);
  offset = std::min(offset, kept);
  console::ScreenCells& screen = console::text_console.screen_cells;
  for (int y = 1; y <= view_rows; ++y) {
    console::ScreenCell* cells = &console::cell_at(1, y);
    console::CellColours* colours =
        screen.has_colours() ? screen.colours() + (cells - screen.data()) : nullptr;
    const std::uint32_t line = kept - offset + static_cast<std::uint32_t>(y - 1);  // over kept + final rows
    if (line < kept) {
      read_kept_row(rows, line, cells);
      if (colours != nullptr) read_kept_colours(rows, line, colours);
    } else {
      const std::size_t from = static_cast<std::size_t>(line - kept) * static_cast<std::size_t>(rows.width);
      std::copy_n(final_rows.begin() + static_cast<std::ptrdiff_t>(from), rows.width, cells);
      if (colours != nullptr && final_colours.size() >= from + static_cast<std::size_t>(rows.width)) {
        std::copy_n(final_colours.begin() + static_cast<std::ptrdiff_t>(from), rows.width, colours);
      }
    }
  }
}

}  // namespace artview
