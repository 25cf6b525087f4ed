// The boxed scrolling file list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "artview/sauce.h"
#include "dos/dos_names.h"

namespace artview {

// Returns the chosen file's DOS name (the name itself when it fits 8.3,
// else its alias; dos_host_path finds the file again), "?" when nothing
// matches the mask (picker_mask), or an empty string after Esc.
//
// Every matching name is listed. Besides the bar's keys (Up and Down, and
// the plain "H" and "P"), PgUp and PgDn move it a box of names, Home and
// End to the first and the last name, and other letters and digits typed
// jump to the first name that starts with them (typed within
// picker_find_pause_ms of each other they make one prefix). While the bar
// rests, the row below the box (the screen's bottom row where the box
// reaches it) shows the name's long name and its SAUCE title, author and
// group.
std::string pick_file(std::string_view mask, int left_column, int top_row, int lowest_row, bool shadow);

// The mask as the picker reads it: its first 12 characters, or, where it
// holds several patterns separated by ";", the first 12 of each.
std::string picker_mask(std::string_view mask);

inline constexpr std::size_t picker_mask_length = 12;
inline constexpr int picker_name_room = 9;  // columns for a name inside the box, after its blank
inline constexpr std::int64_t picker_find_pause_ms = 1000;

// The box of one call: `bottom_row` is the bottom border, and the names
// stand on rows top_row + 1 to last_list_row.
struct PickerGeometry {
  int bottom_row = 0;
  int visible_rows = 0;
  int last_list_row = 0;
};
PickerGeometry picker_geometry(int name_count, int top_row, int lowest_row);

// The selection loop's state between two keys.
struct PickerState {
  int name_count = 0;
  int current_index = 1;  // 1-based index of the highlighted name
  int current_row = 0;    // screen row of the highlight bar
  int top_row = 0;
  int last_list_row = 0;
};
// The index of the name on the first list row.
int picker_top_index(const PickerState& state);
// What the list area must do after a key: stay, move one line, or show
// another stretch of names (from picker_top_index).
enum class PickerScroll { none, up, down, redraw };
// Applies one key code (an extended key's second code) to the bar: Down and
// "P" move down, Up and "H" up; the bar never leaves the list or the box.
PickerScroll picker_step(PickerState& state, std::uint8_t code);
// The bar onto name `index` (clamped to the list): a name already in the
// box keeps the list where it is; another stands on the first row, or as
// high as the end of the list lets it.
PickerScroll picker_jump(PickerState& state, int index);
// PgUp and PgDn: the bar and the list a box of names up or down, as far as
// the list goes.
PickerScroll picker_page(PickerState& state, int direction);

// Type-to-find: the prefix typed so far and when its last letter came.
struct PickerFind {
  std::string prefix;  // CP437
  std::int64_t last_ms = 0;
};
// Adds a typed character (a new prefix after the pause) and returns the
// 1-based index of the first name that starts with the prefix, case-blind,
// in the listing's order; none when no name does.
std::optional<int> picker_find(PickerFind& find, const DosListing& listing, char typed, std::int64_t now_ms);

// A name as the list shows it: cut before its first "." and to the room.
std::string_view shown_name(std::string_view name);

// What a SAUCE record says of its piece, in one line: "Title by Author /
// Group", the parts it has.
std::string sauce_summary(const Sauce& sauce);

// The text of the row under the box for one file: its long name and, when
// it has a SAUCE record, its title, author and group, cut to `width`
// columns (CP437).
std::string long_name_row(std::string_view host_name, const std::string& host_path, std::size_t width);

}  // namespace artview
