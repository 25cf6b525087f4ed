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

// A piece 160 columns wide by its SAUCE, each cell a 24-bit colour: the
// recorder's own writer of wide casts and the GIF's own colour tables.
std::string write_wide_piece() {
  const fs::path p = fs::temp_directory_path() / ("record_bench_wide_" + std::to_string(::getpid()) + ".ans");
  std::string s;
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 160; ++col) {
      s += "\x1b[1;" + std::to_string(row * 10) + ";" + std::to_string(col) + ";90t";
      s += static_cast<char>(0xB0 + (row + col) % 4);
    }
  }
  s += '\x1A';
  std::string r = "SAUCE00" + std::string(75, ' ') + "20260101" + std::string(4, '\0');
  r += "\x01\x01";
  r += static_cast<char>(160);
  r += '\0';
  r += static_cast<char>(25);
  r += std::string(29, '\0');
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(s.data(), 1, s.size(), f);
  std::fwrite(r.data(), 1, r.size(), f);
  std::fclose(f);
  return p.string();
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
  const std::string wide = write_wide_piece();
  for (const char* extension : {".cast", ".gif", ".webm"}) {
    benchmark::RegisterBenchmark((std::string("wide160-24bit") + extension).c_str(),
                                 [wide, extension](benchmark::State& s) { record_piece(s, wide, extension); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(wide, ec);
}
