#include "artview/picker.h"

#include <algorithm>
#include <utility>

#include "artview/sauce.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/cp437.h"
#include "dos/dos_names.h"

namespace artview {

namespace {

using namespace cp437::literals;

constexpr std::uint8_t code_up = 0x48;    // Up's second code, and "H"
constexpr std::uint8_t code_down = 0x50;  // Down's second code, and "P"

constexpr int list_attr_fg = 15, list_attr_bg = 1;  // 0x1F, white on blue
constexpr int bar_attr_fg = 0, bar_attr_bg = 7;     // 0x70, black on light grey

void set_colours(int fg, int bg) {
  console::set_text_color(fg);
  console::set_text_background(bg);
}

void whole_screen() { console::set_window(1, 1, console::screen_width, console::screen_height); }

// Blanks a screen rectangle in text_attr; parts off the screen are left out.
void blank_rect(int x1, int y1, int x2, int y2) {
  x2 = std::min(x2, console::screen_width);
  y2 = std::min(y2, console::screen_height);
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2) return;
  console::set_window(x1, y1, x2, y2);
  console::clear_window();
  whole_screen();
}

struct Box {
  int left = 0;
  int top = 0;
  PickerGeometry geometry;
};

// The 10-column field of a list row: a blank, the shown name, blanks.
void write_field(const Box& box, int row, std::string_view name) {
  std::string field(1, ' ');
  field += shown_name(name);
  field.resize(static_cast<std::size_t>(picker_name_room + 1), ' ');
  console::goto_xy(box.left + 1, row);
  console::write_text(field);
}

// One line of the list area moves: a window over the area, the line
// removed or inserted at its top row.
void scroll_list(const Box& box, PickerScroll scroll) {
  console::set_window(box.left + 1, box.top + 1, box.left + picker_name_room + 1, box.geometry.last_list_row);
  if (scroll == PickerScroll::up) {
    console::delete_line();
  } else {
    console::insert_line();
  }
  whole_screen();
}

// The names of the list area from name `top_index` on, the area cleared
// first.
void draw_names(const Box& box, const DosListing& listing, int top_index) {
  const int x = box.left;
  blank_rect(x + 1, box.top + 1, x + picker_name_room + 1, box.geometry.last_list_row);
  for (int i = 0; i < box.geometry.visible_rows; ++i) {
    const auto index = static_cast<std::size_t>(top_index - 1 + i);
    if (index >= listing.entries.size()) break;
    console::goto_xy(x + 2, box.top + 1 + i);
    console::write_text(shown_name(dos_name_at(listing, index)));
  }
}

void draw_box(const Box& box, const DosListing& listing, bool shadow) {
  const int x = box.left;
  const int top = box.top;
  const PickerGeometry& g = box.geometry;
  if (shadow) {
    set_colours(7, 0);
    blank_rect(x + 1, top + 1, x + 13, g.bottom_row + 1);
  }
  set_colours(list_attr_fg, list_attr_bg);
  console::goto_xy(x, top);
  console::write_text("╔══════════╗"_cp437);
  for (int row = top + 1; row < g.bottom_row; ++row) {
    console::goto_xy(x, row);
    console::write_text("║          ║"_cp437);
  }
  console::goto_xy(x, g.bottom_row);
  console::write_text("╚══════════╝"_cp437);
  if (static_cast<int>(listing.entries.size()) > g.visible_rows) {
    console::goto_xy(x + 5, g.bottom_row);
    console::write_text(" more ");
  }
  draw_names(box, listing, 1);
}

constexpr std::uint8_t info_attr = 0x0F;  // white on black

// The row under the box and its shadow, or the screen's bottom row.
int info_row(const Box& box, bool shadow) {
  return std::min(box.geometry.bottom_row + (shadow ? 2 : 1), console::screen_height);
}

// The long-name row for the highlighted name, written into the cells (the
// window and cursor stay as they are).
void show_info(int row, const DosListing& listing, int index, const std::string& folder) {
  // A folder that held more names than one listing keeps says so here.
  constexpr std::string_view cut_note = " (first names only)";
  const std::size_t room = console::screen_width - (listing.truncated ? cut_note.size() : 0);
  const std::string_view host = host_name_at(listing, static_cast<std::size_t>(index - 1));
  std::string text = long_name_row(host, folder + std::string(host), room);
  text.resize(room, ' ');
  if (listing.truncated) text += cut_note;
  for (int x = 1; x <= console::screen_width; ++x)
    console::cell_at(x, row) = {static_cast<std::uint8_t>(text[static_cast<std::size_t>(x - 1)]), info_attr};
}

// The selection loop; returns the index of the chosen name, or 0 after Esc.
int select_name(const Box& box, const DosListing& listing, const std::string& folder, bool shadow) {
  PickerState state{static_cast<int>(listing.entries.size()), 1, box.top + 1, box.top,
                    box.geometry.last_list_row};
  PickerFind find;
  const int row_for_info = info_row(box, shadow);
  for (;;) {
    const std::string_view name = dos_name_at(listing, static_cast<std::size_t>(state.current_index - 1));
    set_colours(bar_attr_fg, bar_attr_bg);
    write_field(box, state.current_row, name);
    // Only where the bar rests: a key held down or typed ahead is not
    // kept waiting for a file to be read.
    if (!console::key_pressed()) show_info(row_for_info, listing, state.current_index, folder);
    std::uint8_t code = console::read_key();
    const bool extended = code == 0;
    if (extended) code = console::read_key();
    set_colours(list_attr_fg, list_attr_bg);
    write_field(box, state.current_row, name);
    if (code == console::ascii::esc) return 0;
    if (code == console::ascii::cr) return state.current_index;
    PickerScroll scroll = PickerScroll::none;
    if (code == code_up || code == code_down) {
      scroll = picker_step(state, code);
    } else if (extended) {
      switch (code) {
        case console::key::page_up: scroll = picker_page(state, -1); break;
        case console::key::page_down: scroll = picker_page(state, 1); break;
        case console::key::home: scroll = picker_jump(state, 1); break;
        case console::key::end: scroll = picker_jump(state, state.name_count); break;
        default: break;
      }
    } else if (code > console::ascii::space && code != 0x7F) {
      const std::int64_t now_ms = console::console_backend().now_ns() / 1'000'000;
      if (const auto found = picker_find(find, listing, static_cast<char>(code), now_ms))
        scroll = picker_jump(state, *found);
    }
    if (scroll == PickerScroll::redraw) {
      draw_names(box, listing, picker_top_index(state));
    } else if (scroll != PickerScroll::none) {
      scroll_list(box, scroll);
    }
  }
}

// The folder a mask searches, as the prefix of its files' host paths.
std::string mask_folder(std::string_view mask) {
  const SearchMask search = split_mask(mask);
  return search.directory == "." ? std::string() : search.directory;
}

// Up to `width` bytes of text, with "..." or less where the text was longer.
void append_cut(std::string& row, std::string_view text, std::size_t width) {
  if (row.size() >= width) return;
  row.append(text.substr(0, width - row.size()));
}

}  // namespace

PickerGeometry picker_geometry(int name_count, int top_row, int lowest_row) {
  PickerGeometry g;
  g.bottom_row = name_count <= lowest_row - top_row - 1 ? top_row + name_count + 1 : lowest_row;
  g.visible_rows = g.bottom_row - top_row - 1;
  g.last_list_row = top_row + g.visible_rows;
  return g;
}

int picker_top_index(const PickerState& s) { return s.current_index - (s.current_row - (s.top_row + 1)); }

PickerScroll picker_step(PickerState& s, std::uint8_t code) {
  if (code == code_down) {
    ++s.current_row;
    ++s.current_index;
  } else if (code == code_up) {
    --s.current_row;
    --s.current_index;
  }
  if (s.current_row > s.last_list_row) {
    s.current_row = s.last_list_row;
    if (s.current_index > s.name_count) {
      s.current_index = s.name_count;
    } else {
      return PickerScroll::up;
    }
  }
  if (s.current_row < s.top_row + 1) {
    s.current_row = s.top_row + 1;
    if (s.current_index >= 1) return PickerScroll::down;
    s.current_index = 1;
  }
  return PickerScroll::none;
}

namespace {

// The bar on `index` with name `top` on the first row, both kept inside
// the list.
PickerScroll place(PickerState& s, int index, int top) {
  const int visible = s.last_list_row - s.top_row;
  index = std::clamp(index, 1, s.name_count);
  top = std::clamp(top, 1, std::max(1, s.name_count - visible + 1));
  top = std::clamp(top, index - visible + 1, index);
  const int old_top = picker_top_index(s);
  s.current_index = index;
  s.current_row = s.top_row + 1 + (index - top);
  return top == old_top ? PickerScroll::none : PickerScroll::redraw;
}

}  // namespace

PickerScroll picker_jump(PickerState& s, int index) {
  const int visible = s.last_list_row - s.top_row;
  const int top = picker_top_index(s);
  index = std::clamp(index, 1, s.name_count);
  if (index >= top && index < top + visible) return place(s, index, top);
  return place(s, index, index);
}

PickerScroll picker_page(PickerState& s, int direction) {
  const int visible = s.last_list_row - s.top_row;
  const int step = direction < 0 ? -visible : visible;
  return place(s, s.current_index + step, picker_top_index(s) + step);
}

std::optional<int> picker_find(PickerFind& find, const DosListing& listing, char typed, std::int64_t now_ms) {
  if (find.prefix.empty() || now_ms - find.last_ms > picker_find_pause_ms) find.prefix.clear();
  find.prefix += typed;
  find.last_ms = now_ms;
  const std::string_view prefix = find.prefix;
  // The start of each name, case-blind, against the prefix: the listing's
  // order sorts these starts too.
  const auto start_less = [&](const DosListing::Entry& e) {
    const std::string_view name(e.dos.data(), e.dos_size);
    const std::string_view start = name.substr(0, prefix.size());
    return dos_name_less(start, prefix) && !same_name(start, prefix);
  };
  const auto it = std::partition_point(listing.entries.begin(), listing.entries.end(), start_less);
  if (it == listing.entries.end()) return std::nullopt;
  const std::string_view name(it->dos.data(), it->dos_size);
  if (!same_name(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  return static_cast<int>(it - listing.entries.begin()) + 1;
}

std::string_view shown_name(std::string_view name) {
  name = name.substr(0, name.find('.'));
  return name.substr(0, static_cast<std::size_t>(picker_name_room));
}

std::string picker_mask(std::string_view mask) {
  if (mask.find(';') == std::string_view::npos) return std::string(mask.substr(0, picker_mask_length));
  std::string out;
  for (;;) {
    const std::size_t end = std::min(mask.find(';'), mask.size());
    out.append(mask.substr(0, std::min(end, picker_mask_length)));
    if (end == mask.size()) return out;
    out += ';';
    mask.remove_prefix(end + 1);
  }
}

std::string sauce_summary(const Sauce& sauce) {
  const std::pair<std::string_view, const std::string*> parts[] = {
      {"", &sauce.title}, {" by ", &sauce.author}, {" / ", &sauce.group}};
  std::string out;
  for (const auto& [lead, text] : parts) {
    if (text->empty()) continue;
    if (!out.empty()) out += lead;
    out += *text;
  }
  return out;
}

std::string long_name_row(std::string_view host_name, const std::string& host_path, std::size_t width) {
  std::string row = shown_host_name(host_name);
  if (const auto sauce = read_sauce(host_path)) {
    const std::string summary = sauce_summary(*sauce);
    if (!summary.empty()) {
      append_cut(row, "  ", width);
      append_cut(row, summary, width);
    }
  }
  if (row.size() > width) row.resize(width);
  return row;
}

std::string pick_file(std::string_view mask_given, int left_column, int top_row, int lowest_row,
                      bool shadow) {
  const std::string mask = picker_mask(mask_given);
  console::set_cursor_shape(9, 0);  // no cursor while the list is up
  std::string result;
  {
    // The names live in one listing, released as a whole when the call ends.
    const DosListing listing = list_mask(mask);
    if (listing.entries.empty()) {
      result = "?";
    } else {
      const Box box{left_column, top_row,
                    picker_geometry(static_cast<int>(listing.entries.size()), top_row, lowest_row)};
      draw_box(box, listing, shadow);
      const int chosen = select_name(box, listing, mask_folder(mask), shadow);
      if (chosen > 0) result = std::string(dos_name_at(listing, static_cast<std::size_t>(chosen - 1)));
    }
  }
  console::set_cursor_shape(7, 8);
  return result;
}

}  // namespace artview
