// CPU time per second of music: each iteration renders one second of the
// demo module as the audio callback does (module at the mixing rate,
// converted to 44100 Hz stereo, in 512-frame pieces). The counters give
// the heap the mixer holds with the module playing.
//
// The player process: how long Play takes to return (a process started,
// the module sent, loaded and its device opened), and the CPU time and peak
// memory of a player playing the demo module in real time on SDL's dummy
// driver.
//
//   music_bench                      # all of them
//   bench/music/peak_memory.sh ...   # artview's and its player's memory, playing
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "music/audio_mixer.h"
#include "music/minimod.h"
#include "music/pcm_stream.h"
#include "music/picture_job.h"
#include "picgen/picgen.h"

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

const std::string demo_path = std::string(QZ_DEMO_DIR) + "/QUORVANE.MOD";

// Play until it returns; the stop is not counted. device_none starts the
// player and loads the module but opens no device.
void BM_PlayStartLatency(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto device = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    std::int16_t status = -1;
    minimod::minimod_play(status, device, 8000, 0, minimod::song_end_repeat, demo_path);
    state.PauseTiming();
    if (status != minimod::status_playing) state.SkipWithError("the demo module did not play");
    minimod::minimod_stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayStartLatency)
    ->ArgName("device")
    ->Arg(minimod::device_sound_blaster)
    ->Arg(minimod::device_none)
    ->Unit(benchmark::kMillisecond);

// Stop: the player asked to end, waited for, reaped.
void BM_StopLatency(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (auto _ : state) {
    state.PauseTiming();
    std::int16_t status = -1;
    minimod::minimod_play(status, minimod::device_sound_blaster, 8000, 0, minimod::song_end_repeat,
                          demo_path);
    if (status != minimod::status_playing) state.SkipWithError("the demo module did not play");
    state.ResumeTiming();
    minimod::minimod_stop();
  }
}
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMillisecond);

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// A player plays the demo module for a few seconds at the device's pace
// (the dummy driver takes samples in real time); its CPU time, read when
// it has been reaped, per second of music, and its peak resident size.
void BM_PlayerCostPerSecondOfMusic(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  constexpr double seconds = 3.0;
  double cpu = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    std::int16_t status = -1;
    minimod::minimod_play(status, minimod::device_sound_blaster, 8000, 0, minimod::song_end_repeat,
                          demo_path);
    if (status != minimod::status_playing) state.SkipWithError("the demo module did not play");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    minimod::minimod_stop();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    cpu += seconds_of(after.ru_utime) + seconds_of(after.ru_stime) - seconds_of(before.ru_utime) -
           seconds_of(before.ru_stime);
    state.counters["player_peak_rss_kb"] = static_cast<double>(after.ru_maxrss);
  }
  state.counters["player_cpu_ms_per_s"] = cpu * 1000 / seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayerCostPerSecondOfMusic)->Iterations(2)->Unit(benchmark::kMillisecond);

// A whole picture job: a helper started with exec, the 320 x 200 VGA
// picture opened, the filter entered, the picture decoded and drawn for an
// 80 x 25 terminal, the bytes back in the viewer.
void BM_PictureThroughTheHelper(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "qz-bench-picture.pcx";
  {
    std::vector<picgen::Rgb> palette;
    for (int i = 0; i < 256; ++i)
      palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 7)});
    const auto bytes = picgen::write(picgen::Format::pcx_vga, picgen::test_card(320, 200, 8, palette));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  minimod::PictureJob job;
  job.graphics = static_cast<int>(state.range(0));
  job.colours = 1;  // 256 colours
  for (auto _ : state) {
    const minimod::PictureOutcome out = minimod::draw_picture_in_helper(path.string(), job);
    if (!out.drawn) state.SkipWithError(out.refusal.c_str());
    benchmark::DoNotOptimize(out.bytes.data());
  }
  std::filesystem::remove(path);
}
// 0 kitty, 1 sixel, 3 symbols.
BENCHMARK(BM_PictureThroughTheHelper)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The helper's rendering of the demo module to PCM, per second of music
// (a helper started for each iteration: the start is in the figure).
void BM_PcmThroughTheHelperPerSecond(benchmark::State& state) {
  std::vector<std::int16_t> buf(44100 * 2);
  for (auto _ : state) {
    std::string error;
    auto stream = minimod::open_pcm_stream(demo_path, error);
    if (!stream) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(minimod::read_pcm(*stream, buf));
  }
}
BENCHMARK(BM_PcmThroughTheHelperPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
