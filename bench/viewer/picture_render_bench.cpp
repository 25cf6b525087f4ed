// The other picture formats against ANSI, per cell: loading a picture, and
// --render to PNG and .bin of an XBin, a BIN and an ANSI of the same cells.
// Run: build/<preset>/bench/viewer/picture_render_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "artview/formats/picture.h"
#include "artview/options.h"
#include "artview/render.h"
#include "support/text_format_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int columns = 80, rows = 100;

fixtures::Bytes xbin_bytes(int compression, bool font = true) {
  fixtures::XBinFields f;
  f.width = columns, f.height = rows, f.palette = true, f.font = font, f.compression = compression;
  return fixtures::xbin(f, fixtures::pattern_cells(columns, rows));
}

// The same cells as an ANSI: a colour sequence and a glyph a cell.
std::string ansi_bytes() {
  std::string s;
  for (const auto& c : fixtures::pattern_cells(columns, rows)) {
    const int fg = c.attr & 7, bg = (c.attr >> 4) & 7;
    s += "\x1b[" + std::string((c.attr & 8) != 0 ? "1;" : "0;") + std::to_string(30 + fg) + ";" +
         std::to_string(40 + bg) + "m";
    s.push_back(static_cast<char>(c.glyph));
  }
  return s;
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_LoadXBin(benchmark::State& state) {
  const fixtures::Bytes bytes = xbin_bytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto loaded = artview::formats::load_xbin(bytes);
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(state.iterations() * columns * rows);
  state.SetLabel(state.range(0) < 0 ? "plain" : "runs of kind " + std::to_string(state.range(0)));
}
BENCHMARK(BM_LoadXBin)->Arg(-1)->Arg(0)->Arg(3);

// artview --render --whole OUT FILE, per cell of the picture.
void render_file(benchmark::State& state, const std::string& name, const std::string& bytes, const char* out) {
  const fs::path dir = fs::temp_directory_path() / ("picture_render_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  write(dir / name, bytes);
  artview::Options o;
  o.mode = artview::RunMode::render;
  o.render_whole = true;
  o.render_out = (dir / out).string();
  o.files = {(dir / name).string()};
  // --render prints a line a run; it goes to /dev/null while timed, and
  // the benchmark's own report to stdout again afterwards.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  for (auto _ : state) {
    if (artview::run_render(o) != 0) state.SkipWithError("render failed");
  }
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
  state.SetItemsProcessed(state.iterations() * columns * rows);
  fs::remove_all(dir);
}

void BM_RenderPng_XBin(benchmark::State& state) {
  const auto b = xbin_bytes(3);
  render_file(state, "PIECE.XB", std::string(b.begin(), b.end()), "out.png");
}
// The same without its own font: the VGA font's glyphs compress as the
// ANSI's do (the fixture's font is made of noisy rows).
void BM_RenderPng_XBinVgaFont(benchmark::State& state) {
  const auto b = xbin_bytes(3, false);
  render_file(state, "PIECE.XB", std::string(b.begin(), b.end()), "out.png");
}
void BM_RenderPng_Bin(benchmark::State& state) {
  const auto b = fixtures::with_sauce(fixtures::bin_pairs(fixtures::pattern_cells(columns, rows)), 5, columns / 2);
  render_file(state, "PIECE.BIN", std::string(b.begin(), b.end()), "out.png");
}
void BM_RenderPng_Ansi(benchmark::State& state) { render_file(state, "PIECE.ANS", ansi_bytes(), "out.png"); }
void BM_RenderBin_XBin(benchmark::State& state) {
  const auto b = xbin_bytes(3);
  render_file(state, "PIECE.XB", std::string(b.begin(), b.end()), "out.bin");
}
void BM_RenderBin_Ansi(benchmark::State& state) { render_file(state, "PIECE.ANS", ansi_bytes(), "out.bin"); }
BENCHMARK(BM_RenderPng_XBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPng_XBinVgaFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPng_Bin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPng_Ansi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBin_XBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBin_Ansi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
