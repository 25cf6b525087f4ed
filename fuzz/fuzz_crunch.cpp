// The crunched-image decoder on arbitrary bytes: it writes only cells of
// screen_cells at or after the destination, reads no byte past the image
// (the bytes sit in a buffer of exactly their size), leaves the rest of the
// console alone, and writes what a plain model of the format says.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "joinform/screens.h"

namespace {

using Plane = std::array<std::optional<console::ScreenCell>, console::screen_size>;

// The format, followed over a row-major plane that goes on below the
// screen; only its first 2000 cells are kept.
Plane model(const std::uint8_t* data, std::size_t size, long start) {
  Plane cells{};
  std::uint8_t attr = 0;
  long pos = start;
  long row = start;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    long count = 0;
    std::uint8_t ch = 0;
    if (b < 16) {
      attr = static_cast<std::uint8_t>((attr & 0xF0) | b);
    } else if (b < 24) {
      attr = static_cast<std::uint8_t>((attr & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {
      row += 80;
      pos = row;
    } else if (b == 25) {
      if (i + 1 >= size) break;
      count = data[++i] + 1;
      ch = ' ';
    } else if (b == 26) {
      if (i + 2 >= size) break;
      count = data[i + 1] + 1;
      ch = data[i + 2];
      i += 2;
    } else if (b == 27) {
      attr ^= 0x80;
    } else if (b >= 32) {
      count = 1;
      ch = b;
    }
    for (long k = 0; k < count; ++k, ++pos) {
      if (pos < console::screen_size) cells[static_cast<std::size_t>(pos)] = console::ScreenCell{ch, attr};
    }
  }
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static console::HeadlessBackend hb;
  console::start_console(hb);
  const long start = (data[0] | (data[1] << 8)) % console::screen_size;
  // Sometimes ask for more than the image holds.
  const std::size_t extra = data[2] & 0x80 ? data[2] & 0x7F : 0;
  std::vector<std::uint8_t> image(data + 3, data + size);
  image.shrink_to_fit();

  constexpr console::ScreenCell sentinel{0xB1, 0x5A};
  console::text_console.screen_cells.fill(sentinel);
  console::goto_xy(7, 9);
  const console::TextConsole before = console::text_console;

  joinform::decode_crunched_screen(image, image.size() + extra,
                                   &console::text_console.screen_cells[static_cast<std::size_t>(start)]);

  static Plane expected;
  expected = model(image.data(), image.size(), start);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!(console::text_console.screen_cells[i] == expected[i].value_or(sentinel))) std::abort();
  }
  const console::TextConsole& after = console::text_console;
  if (after.text_attr != before.text_attr || !(after.window_rect == before.window_rect) ||
      after.cursor_x != before.cursor_x || after.cursor_y != before.cursor_y ||
      after.key_count != before.key_count || after.normal_attr != before.normal_attr ||
      after.backend != before.backend) {
    std::abort();
  }
  return 0;
}
