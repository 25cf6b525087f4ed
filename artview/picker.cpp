#include "artview/picker.h"

#include <algorithm>
#include <memory_resource>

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

void draw_box(const Box& box, const std::pmr::vector<std::pmr::string>& names, bool shadow) {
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
  if (static_cast<int>(names.size()) > g.visible_rows) {
    console::goto_xy(x + 5, g.bottom_row);
    console::write_text(" more ");
  }
  blank_rect(x + 1, top + 1, x + picker_name_room + 1, g.last_list_row);
  for (int i = 0; i < g.visible_rows; ++i) {
    console::goto_xy(x + 2, top + 1 + i);
    console::write_text(shown_name(names[static_cast<std::size_t>(i)]));
  }
}

// The selection loop; returns the index of the chosen name, whose entry Esc
// has emptied.
int select_name(const Box& box, std::pmr::vector<std::pmr::string>& names) {
  PickerState state{static_cast<int>(names.size()), 1, box.top + 1, box.top, box.geometry.last_list_row};
  for (;;) {
    std::pmr::string& name = names[static_cast<std::size_t>(state.current_index - 1)];
    set_colours(bar_attr_fg, bar_attr_bg);
    write_field(box, state.current_row, name);
    std::uint8_t code = console::read_key();
    if (code == 0) code = console::read_key();
    set_colours(list_attr_fg, list_attr_bg);
    write_field(box, state.current_row, name);
    if (code == console::ascii::esc) name.clear();
    const PickerScroll scroll = picker_step(state, code);
    if (scroll != PickerScroll::none) scroll_list(box, scroll);
    if (code == console::ascii::cr || code == console::ascii::esc) return state.current_index;
  }
}

}  // namespace

PickerGeometry picker_geometry(int name_count, int top_row, int lowest_row) {
  PickerGeometry g;
  g.bottom_row = name_count <= lowest_row - top_row - 1 ? top_row + name_count + 1 : lowest_row;
  g.visible_rows = g.bottom_row - top_row - 1;
  g.last_list_row = top_row + g.visible_rows;
  return g;
}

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

std::string_view shown_name(std::string_view name) {
  name = name.substr(0, name.find('.'));
  return name.substr(0, static_cast<std::size_t>(picker_name_room));
}

std::string pick_file(std::string_view mask, int left_column, int top_row, int lowest_row, bool shadow) {
  console::set_cursor_shape(9, 0);  // no cursor while the list is up
  std::string result;
  {
    // The names live in one arena, released as a whole when the call ends.
    std::pmr::monotonic_buffer_resource arena(1024);
    std::pmr::vector<std::pmr::string> names = list_dos_names(mask, picker_max_names, &arena);
    if (names.empty()) {
      result = "?";
    } else {
      const Box box{left_column, top_row,
                    picker_geometry(static_cast<int>(names.size()), top_row, lowest_row)};
      draw_box(box, names, shadow);
      const int chosen = select_name(box, names);
      result = std::string(names[static_cast<std::size_t>(chosen - 1)]);
    }
  }
  console::set_cursor_shape(7, 8);
  return result;
}

}  // namespace artview
