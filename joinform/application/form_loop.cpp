#include "joinform/application/form_loop.h"

#include <cstdint>

#include "console/console.h"
#include "joinform/application/field_editor.h"
#include "joinform/application/key_wait.h"

namespace joinform {

namespace {

constexpr int value_offset = 2;  // from the marker to the value's first cell
constexpr int colour_marker = 15;
constexpr int colour_value = 8;

void mark_current(const FormItem& item) {
  console::set_text_color(colour_marker);
  console::goto_xy(item.marker_column, item.row);
  console::write_char(marker_current);
}

}  // namespace

void run_form(std::span<const FormItem> items) {
  if (items.empty()) return;
  const std::size_t last = items.size() - 1;
  std::size_t current = 0;
  console::set_text_background(7);
  mark_current(items[current]);
  console::goto_xy(items[current].marker_column, items[current].row);
  for (;;) {
    wait_key_animated();
    std::uint8_t key = console::read_key();
    if (key == 0) {
      // An extended key: its scan code is the key from here on.
      key = console::read_key();
      if (key == console::key::up && current > 0) --current;
      if (key == console::key::down && current < last) ++current;
    }
    if (key == console::key::esc) return;

    // The cursor stands on the marker of the item that was current: put its
    // dot back before the (possibly new) current item is marked.
    console::set_text_color(colour_value);
    console::write_char(marker_field);
    const FormItem& item = items[current];
    mark_current(item);
    console::goto_xy(item.marker_column + value_offset, item.row);
    if (key == console::key::enter) *item.value = edit_field(*item.value, item.max_length);
    console::set_text_color(colour_value);
    console::goto_xy(item.marker_column + value_offset, item.row);
    console::write_text(*item.value);
    console::goto_xy(item.marker_column, item.row);
  }
}

}  // namespace joinform
