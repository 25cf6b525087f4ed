// CPU time per second of music: each iteration renders one second of the
// demo module as the audio callback does (module at the mixing rate,
// converted to 44100 Hz stereo, in 512-frame pieces). The counters give
// the heap the kit holds with the module playing.
//
//   music_bench                      # the three mixing rates
//   bench/music/peak_memory.sh ...   # artview's own peak memory, playing
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "artview/platform/audio_mixer.h"
#include "artview/platform/minimod.h"

namespace {

constexpr int out_rate_hz = 44100;
constexpr int out_channels = 2;
constexpr int piece_frames = 512;

std::vector<std::uint8_t> demo_module() {
  std::ifstream in(std::filesystem::path(QZ_DEMO_DIR) / "QUORVANE.MOD", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

void render_one_second(minimod::Mixer& m, std::vector<std::int16_t>& buf) {
  for (int done = 0; done < out_rate_hz; done += piece_frames) {
    minimod::mix_output(m, buf.data(), piece_frames);
  }
  benchmark::DoNotOptimize(buf.data());
}

void BM_RenderOneSecondOfMusic(benchmark::State& state) {
  const auto image = demo_module();
  const std::size_t heap_before = heap_in_use();
  minimod::Mixer m;
  if (minimod::load_module(m, image, static_cast<int>(state.range(0)), false, true) !=
          minimod::status_playing ||
      !minimod::connect_output(m, out_rate_hz, out_channels)) {
    state.SkipWithError("the demo module did not load");
    return;
  }
  std::vector<std::int16_t> buf(piece_frames * out_channels);
  render_one_second(m, buf);
  const std::size_t heap_playing = heap_in_use();
  for (auto _ : state) render_one_second(m, buf);
  state.counters["module_bytes"] = static_cast<double>(image.size());
  state.counters["kit_heap_bytes"] = static_cast<double>(heap_playing - heap_before);
  minimod::unload_module(m);
}
BENCHMARK(BM_RenderOneSecondOfMusic)
    ->ArgName("mixing_rate")
    ->Arg(8000)
    ->Arg(22050)
    ->Arg(44100)
    ->Unit(benchmark::kMillisecond);

// The same with a beep sounding all the while, the speaker's share.
void BM_RenderOneSecondWithBeep(benchmark::State& state) {
  const auto image = demo_module();
  minimod::Mixer m;
  if (minimod::load_module(m, image, 8000, false, true) != minimod::status_playing ||
      !minimod::connect_output(m, out_rate_hz, out_channels)) {
    state.SkipWithError("the demo module did not load");
    return;
  }
  m.beep.store(minimod::pack_beep({1, 500, 0}));
  std::vector<std::int16_t> buf(piece_frames * out_channels);
  for (auto _ : state) render_one_second(m, buf);
  minimod::unload_module(m);
}
BENCHMARK(BM_RenderOneSecondWithBeep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
