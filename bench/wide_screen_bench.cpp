// The differ on a piece being drawn, a row an update, at 80 columns (the
// programs' own frame) and on terminals as wide as a wide piece (160 and
// 1,024 columns): time and bytes an update.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_diff.h"

namespace {

// The piece's cell (x, y): shaded blocks and letters in changing colours.
console::ScreenCell piece_cell(int x, int y) {
  // The glyph changes every three columns and shifts by one a row: at (9, 1), 9 / 3 + 1 = 4 picks
  // 'A'.
  constexpr std::uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 'A', ' '};
  const auto ch = glyphs[static_cast<unsigned>(x / 3 + y) % sizeof glyphs];
  // The remainder keeps bit 7 of the attribute clear at any width; at (9, 1) it is 9 / 7 + 3 = 4.
  return console::ScreenCell{ch, static_cast<std::uint8_t>((x / 7 + y * 3) % 128)};
}

console::TerminalCaps xterm_caps() {
  console::TerminalCaps caps;
  caps.colours = console::ColourMode::indexed256;
  return caps;
}

void BM_DrawRowsOnTheFrame(benchmark::State& state) {
  const console::TerminalCaps caps = xterm_caps();
  std::size_t bytes = 0;
  std::size_t updates = 0;
  console::DiffBuffers buffers;
  std::string out;
  for (auto _ : state) {
    // A new screen record and a blank frame for each pass, so every pass draws the piece from
    // nothing; within a pass both carry over from row to row.
    console::ShownScreen shown;
    console::Frame frame;
    frame.fill(console::ScreenCell{' ', 0x07});
    for (int y = 0; y < console::screen_height; ++y) {
      for (int x = 0; x < console::screen_width; ++x)
        frame[static_cast<std::size_t>(y * console::screen_width + x)] = piece_cell(x, y);
      // Emptied before each diff, so its size afterwards is the bytes of this update alone.
      out.clear();
      console::diff_screen(shown, frame, caps, -1, -1, out, buffers);
      bytes += out.size();
      ++updates;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // An average over single updates, whereas one timed iteration covers a whole pass of
  // screen_height updates.
  state.counters["bytes_per_update"] = static_cast<double>(bytes) / static_cast<double>(updates);
}
BENCHMARK(BM_DrawRowsOnTheFrame);

void BM_DrawRowsWide(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const console::TerminalCaps caps = xterm_caps();
  std::size_t bytes = 0;
  std::size_t updates = 0;
  std::string out;
  for (auto _ : state) {
    console::WideShownScreen shown;
    // Row-major with a stride of width, the layout the index below relies on.
    std::vector<console::ScreenCell> cells(static_cast<std::size_t>(width) * console::screen_height,
                                           console::ScreenCell{' ', 0x07});
    for (int y = 0; y < console::screen_height; ++y) {
      for (int x = 0; x < width; ++x) cells[static_cast<std::size_t>(y * width + x)] = piece_cell(x, y);
      out.clear();
      console::diff_wide_screen(shown, width, cells, {}, caps, -1, -1, out);
      bytes += out.size();
      ++updates;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_update"] = static_cast<double>(bytes) / static_cast<double>(updates);
}
// Width 80 has the same cells as the fixed frame, so its result can be set beside
// BM_DrawRowsOnTheFrame.
BENCHMARK(BM_DrawRowsWide)->Arg(80)->Arg(160)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
