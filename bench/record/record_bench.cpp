// artview --record against the clock: how many times faster than the show
// lasts each format is written, for the gallery's pieces at level 1 (the
// counter x_real_time: the show's seconds over the seconds it took), and
// the bytes each recording takes.
//
//   record_bench [benchmark flags]
//
// The video is written with the gallery's module as its sound (--music,
// rendered by the music helper) at 640 x 400, 60 frames a second, on one
// thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "artview/options.h"
#include "artview/record.h"

namespace {

namespace fs = std::filesystem;

void record_piece(benchmark::State& state, const std::string& piece, const std::string& extension) {
  const fs::path out = fs::temp_directory_path() / ("record_bench_" + std::to_string(::getpid()) + extension);
  artview::Options o;
  o.mode = artview::RunMode::record;
  o.record.out = out.string();
  o.record.pace = 1;
  o.record.seconds_after = 5;
  o.record.seed = 1;
  o.files = {piece};
  if (extension == ".webm") o.record.music = std::string(QZ_DEMO_DIR) + "/QUORVANE.MOD";
  // Level 1 pauses 2 ms a byte (up to an end-of-file mark), then the
  // final screen is held.
  std::uintmax_t bytes = fs::file_size(piece);
  const double show_s = 0.002 * static_cast<double>(bytes) + 5.0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (artview::run_record(o) != 0) {
      state.SkipWithError("the recording failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_real_time"] = show_s * static_cast<double>(state.iterations()) / seconds;
  state.counters["show_s"] = show_s;
  std::error_code ec;
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(out, ec));
  fs::remove(out, ec);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const char* name : {"CHART.QzN", "MOTION.QzN", "QUORVANE.QzN", "WELCOME.ANS"}) {
    const std::string piece = std::string(QZ_DEMO_DIR) + "/" + name;
    for (const char* extension : {".cast", ".gif", ".webm"}) {
      benchmark::RegisterBenchmark(
          (std::string(name) + extension).c_str(),
          [piece, extension](benchmark::State& s) { record_piece(s, piece, extension); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
