// The screen differ on joinform's key-wait animation: the time to work out
// one update (two animation steps, as a terminal is shown them at most
// about 60 times a second) and the bytes it sends, for the capabilities
// terminfo gives xterm-256color, screen and linux. The bytes a step, over
// a whole cycle of the animation, are in the counters.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen_diff.h"
#include "joinform/application/key_wait.h"
#include "joinform/application/record.h"
#include "joinform/screens.h"

namespace {

console::TerminalCaps caps_for(int which) {
  console::TerminalCaps caps;
  switch (which) {
    case 0:  // xterm-256color
      caps.colours = console::ColourMode::indexed256;
      caps.repeat_char = true;
      caps.auto_wrap_off = true;
      break;
    case 1:  // screen: no ech, bce, rep or rmam
      caps.colours = console::ColourMode::ansi8;
      caps.erase_chars = false;
      caps.back_colour_erase = false;
      break;
    default:  // linux: rmam and the PC character mode, no rep
      caps.colours = console::ColourMode::ansi8;
      caps.auto_wrap_off = true;
      caps.pc_charset = true;
      break;
  }
  return caps;
}

void BM_KeyWaitUpdate(benchmark::State& state) {
  const console::TerminalCaps caps = caps_for(static_cast<int>(state.range(0)));
  console::HeadlessBackend backend;
  console::start_console(backend);
  joinform::joinform_state.slide_pace = 7;
  joinform::draw_personal_screen();
  joinform::restart_key_wait();
  const joinform::KeyWaitEffects effects{
      joinform::pulse_colour_pair,
      [] {
        joinform::shift_block_right(joinform::band_first_col, joinform::band_first_row,
                                    joinform::band_last_col, joinform::band_last_row);
      },
      [] {
        joinform::shift_block_left(joinform::band_first_col, joinform::band_first_row,
                                   joinform::band_last_col, joinform::band_last_row);
      },
      joinform::advance_colour_family,
      // No key is pressed: the wait is only made to return after every
      // second step, as the terminal is shown them.
      [n = 0]() mutable { return ++n % 2 == 0; }};
  console::ShownScreen shown;
  console::DiffBuffers buffers;  // kept, as the terminal backend keeps them
  std::string out;
  const console::TextConsole& con = console::text_console;
  console::diff_screen(shown, console::make_frame(con.screen_cells, false, true, nullptr), caps, -1, -1, out,
                       buffers);
  std::size_t bytes = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    joinform::run_key_wait(joinform::joinform_state.key_wait, effects);
    const console::Frame frame = console::make_frame(con.screen_cells, false, true, nullptr);
    out.clear();
    state.ResumeTiming();
    console::diff_screen(shown, frame, caps, -1, -1, out, buffers);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    steps += 2;
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
}
BENCHMARK(BM_KeyWaitUpdate)->ArgName("xterm256_screen_linux")->DenseRange(0, 2)->Iterations(810);

}  // namespace

BENCHMARK_MAIN();
