// The menu image is written here as its drawn rows (UTF-8 text converted to
// CP437 at compile time) with their attribute runs by column, and built into
// the 4000 bytes at compile time. Cells outside the rows are white blanks.
#include "artview/menu_image.h"

#include <cstring>
#include <span>
#include <string_view>

#include "console/cp437.h"

namespace artview {

namespace {

using namespace cp437::literals;

constexpr std::uint8_t white = 0x0F;
constexpr std::uint8_t grey = 0x07;
constexpr std::uint8_t dark = 0x08;
constexpr std::uint8_t key = 0x70;  // black on light grey: the digit keys

struct Run {
  int from;  // columns, inclusive
  int to;
  std::uint8_t attr;
};

struct MenuRow {
  int row;
  int first;  // first and last column of the drawn stretch
  int last;
  std::string_view text;  // CP437, one byte per column
  std::span<const Run> runs;
};

// Upper and lower halves of the two lamps.
constexpr Run lamp_top_runs[] = {{19, 20, grey}, {21, 26, white}, {27, 27, grey}, {28, 53, white},
                                 {54, 55, grey}, {56, 61, white}, {62, 62, grey}};
constexpr Run lamp_bottom_runs[] = {{19, 19, grey}, {20, 26, white}, {27, 27, grey}, {28, 53, white},
                                    {54, 54, grey}, {55, 61, white}, {62, 62, grey}};
// The title bar: the lamps' middles flicker grey and dark grey.
// clang-format off: the runs of a row read left to right, as on the screen
constexpr Run title_runs[] = {{14, 18, dark}, {19, 19, grey}, {20, 20, dark}, {21, 21, grey}, {22, 22, dark},
                              {23, 23, grey}, {24, 24, dark}, {25, 25, grey}, {26, 26, dark}, {27, 27, grey},
                              {28, 28, grey}, {29, 53, dark}, {54, 54, grey}, {55, 55, dark}, {56, 56, grey},
                              {57, 57, dark}, {58, 58, grey}, {59, 59, dark}, {60, 60, grey}, {61, 61, dark},
                              {62, 62, grey}, {63, 67, dark}};
// Top and bottom borders of the two panels.
constexpr Run border_runs[] = {{17, 20, dark},  {21, 25, grey}, {26, 31, white},
                               {32, 36, grey},  {37, 44, dark}, {45, 49, grey},
                               {50, 55, white}, {56, 60, grey}, {61, 64, dark}};
constexpr Run first_entry_runs[] = {{17, 18, dark},  {19, 19, white}, {20, 20, key},   {21, 30, dark},
                                    {31, 39, white}, {40, 42, dark},  {43, 43, white}, {44, 44, key},
                                    {45, 55, dark},  {56, 63, white}, {64, 64, dark}};
constexpr Run entry_runs[] = {{17, 18, dark},  {19, 19, white}, {20, 20, key}, {21, 42, dark},
                              {43, 43, white}, {44, 44, key},   {45, 64, dark}};
constexpr Run exit_entry_runs[] = {{30, 30, dark}, {31, 31, white}, {32, 32, key},
                                   {33, 45, dark}, {46, 50, white}, {51, 51, dark}};
constexpr Run exit_border_runs[] = {{30, 51, dark}};
constexpr Run prompt_runs[] = {{1, 20, dark}};
// clang-format on

constexpr MenuRow menu_rows[] = {
    {4, 19, 62, "· ┌─┐ ┌─┐                          · ┌─┐ ┌─┐"_cp437, lamp_top_runs},
    {5, 14, 67, "· ─ ─:─|─|─|─: ─── Q·Z·N Ansi Viewer ───:─|─|─|─:─ ─ ·"_cp437, title_runs},
    {6, 19, 62, "└─┘ └─┘ ·                          └─┘ └─┘ ·"_cp437, lamp_bottom_runs},
    {7, 17, 64, "┌·────────────────────·┐┌·────────────────────·┐"_cp437, border_runs},
    {8, 17, 64, ": ▐1▌ Play Mod         :: ▐5▌ View Ansi        :"_cp437, first_entry_runs},
    {9, 17, 64, "· ▐2▌ Stop The Music   ·· ▐6▌ View Zipped Ansi ·"_cp437, entry_runs},
    {10, 17, 64, "· ▐3▌ Change Mod Volume·· ▐7▌ View VGA Graphic ·"_cp437, entry_runs},
    {11, 17, 64, ": ▐4▌ Set Viewer Speed :: ▐8▌ Change Filespec  :"_cp437, entry_runs},
    {12, 17, 64, "└ ───────────┬────────·┘└·────────┬───────────·┘"_cp437, border_runs},
    {13, 30, 51, "|▐9▌ Exit To Dos     |"_cp437, exit_entry_runs},
    {14, 30, 51, "└────────────────────┘"_cp437, exit_border_runs},
    {20, 1, 20, "Your Command ·-──[ ]"_cp437, prompt_runs},
};

// A mistake in the rows above (a text that does not fill its stretch, a
// column with no run or two) stops the build.
consteval std::array<std::uint8_t, menu_image_size> build_menu_image() {
  std::array<std::uint8_t, menu_image_size> image{};
  for (std::size_t i = 0; i < image.size(); i += 2) {
    image[i] = console::ascii::space;
    image[i + 1] = white;
  }
  for (const MenuRow& r : menu_rows) {
    if (r.text.size() != static_cast<std::size_t>(r.last - r.first + 1))
      throw "menu row text does not fill its columns";
    std::array<int, console::screen_width + 1> covered{};
    for (const Run& run : r.runs) {
      if (run.from < r.first || run.to > r.last || run.from > run.to) throw "attribute run outside its row";
      for (int x = run.from; x <= run.to; ++x) {
        ++covered[static_cast<std::size_t>(x)];
        image[static_cast<std::size_t>(((r.row - 1) * console::screen_width + x - 1) * 2 + 1)] = run.attr;
      }
    }
    for (int x = r.first; x <= r.last; ++x) {
      if (covered[static_cast<std::size_t>(x)] != 1) throw "a column of a menu row needs exactly one run";
      image[static_cast<std::size_t>(((r.row - 1) * console::screen_width + x - 1) * 2)] =
          static_cast<std::uint8_t>(r.text[static_cast<std::size_t>(x - r.first)]);
    }
  }
  return image;
}

}  // namespace

constinit const std::array<std::uint8_t, menu_image_size> menu_image = build_menu_image();

void draw_menu_image() {
  static_assert(console::screen_size * sizeof(console::ScreenCell) == menu_image_size);
  std::memcpy(console::text_console.screen_cells.data(), menu_image.data(), menu_image_size);
}

}  // namespace artview
