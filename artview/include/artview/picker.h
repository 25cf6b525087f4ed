// The boxed scrolling file list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace artview {

// Returns the chosen file's DOS name (the name itself when it fits 8.3,
// else its alias; dos_host_path finds the file again), "?" when nothing
// matches the mask, or an empty string after Esc. A mask the user typed
// counts by its first picker_mask_length characters (typed_mask); the
// program's own masks count whole.
std::string pick_file(std::string_view mask, int left_column, int top_row, int lowest_row, bool shadow);

inline constexpr std::size_t picker_mask_length = 12;
inline std::string_view typed_mask(std::string_view mask) { return mask.substr(0, picker_mask_length); }
inline constexpr std::size_t picker_max_names = 255;
inline constexpr int picker_name_room = 9;  // columns for a name inside the box, after its blank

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
// What the list area must do after a key: stay, or move one line.
enum class PickerScroll { none, up, down };
// Applies one key code (an extended key's second code) to the bar: Down and
// "P" move down, Up and "H" up; the bar never leaves the list or the box.
PickerScroll picker_step(PickerState& state, std::uint8_t code);

// A name as the list shows it: cut before its first "." and to the room.
std::string_view shown_name(std::string_view name);

}  // namespace artview
