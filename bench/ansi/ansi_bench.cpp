// Interpreter throughput on ANSI art, side by side with libvterm (8-bit, no
// UTF-8) fed the same bytes, and a bare byte loop as the ceiling.
//
//   ansi_bench [benchmark flags] [FILE...]
//
// Without files it measures generated art-like input; each FILE (taken up to
// its end-of-file mark, as the viewer reads it) is measured as well. A table
// of MB/s (10^6 bytes a second) and ratios follows the usual report.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

// Bytes that look like a drawn piece: rows of 80 columns built from runs of
// block and shade glyphs, CP437 letters and line art, with colour changes,
// cursor-forward gaps and the odd position or save/restore, CR LF at the end
// of each row. Long pieces scroll, as tall art does on the viewer, unless
// page_rows is given: then every page_rows rows start again at the top left,
// as in an animation, and the screen never scrolls.
std::string art_like(std::size_t size, std::uint32_t seed, int page_rows = 0) {
  static constexpr std::uint8_t glyphs[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0xFE, 0xC4,
                                            0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9, 0xF9, 0xFA, 0x20};
  static constexpr const char* colours[] = {
      "\33[0m",       "\33[1m",    "\33[0;1;30m", "\33[31m", "\33[1;33m",    "\33[34;47m",
      "\33[0;36;44m", "\33[5;35m", "\33[37;40m",  "\33[32m", "\33[1;37;41m", "\33[0;34m",
  };
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size + 128);
  int column = 1;
  int row = 1;
  while (s.size() < size) {
    const std::uint32_t r = rng() % 100;
    if (r < 12) {
      s += colours[rng() % std::size(colours)];
    } else if (r < 16 && column < 70) {
      const int gap = 1 + static_cast<int>(rng() % 8);
      s += "\33[" + std::to_string(gap) + "C";
      column += gap;
    } else if (r < 17) {
      s += "\33[s\33[u";
    } else if (r < 18) {
      s += "\33[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) + "H";
    } else {
      const int run = 1 + static_cast<int>(rng() % 6);
      const std::uint8_t g =
          r < 80 ? glyphs[rng() % std::size(glyphs)] : static_cast<std::uint8_t>(0x80 + rng() % 0x80);
      for (int i = 0; i < run && column <= 79; ++i, ++column) s.push_back(static_cast<char>(g));
    }
    if (column > 79) {
      column = 1;
      if (page_rows > 0 && ++row > page_rows) {
        s += "\33[H";
        row = 1;
      } else {
        s += "\r\n";
      }
    }
  }
  return s;
}

std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "ansi_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string s;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, got);
  std::fclose(f);
  if (const auto mark = s.find('\x1A'); mark != std::string::npos) s.resize(mark);
  return s;
}

void bench_interpreter(benchmark::State& state, const std::string* input) {
  console::HeadlessBackend headless;
  console::start_console(headless);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;
  for (auto _ : state) {
    for (char c : *input) ansi::interpret_byte(static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(console::text_console.screen_cells.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
  console::text_console.backend = nullptr;
}

void bench_libvterm(benchmark::State& state, const std::string* input) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    vterm_input_write(vt, input->data(), input->size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
  vterm_free(vt);
}

// Touches every byte once and no more: what a caller handing bytes on one by
// one could reach at best.
void bench_bare_loop(benchmark::State& state, const std::string* input) {
  for (auto _ : state) {
    for (char c : *input) benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
}

// Keeps each run's rate for the table at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<std::string, double>> rates;  // input -> engine -> bytes/s

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.find('/');
      const auto it = run.counters.find("bytes_per_second");
      if (slash == std::string::npos || it == run.counters.end()) continue;
      rates[name.substr(slash + 1)][name.substr(0, slash)] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
  inputs.emplace_back("generated-1MB", art_like(1'000'000, 437));
  inputs.emplace_back("generated-1MB-no-scroll", art_like(1'000'000, 437, 24));
  for (int i = 1; i < argc; ++i) inputs.emplace_back(argv[i], read_file(argv[i]));

  for (const auto& [name, bytes] : inputs) {
    const std::string* data = &bytes;
    benchmark::RegisterBenchmark(("interpreter/" + name).c_str(), bench_interpreter, data);
    benchmark::RegisterBenchmark(("libvterm/" + name).c_str(), bench_libvterm, data);
    benchmark::RegisterBenchmark(("bare_loop/" + name).c_str(), bench_bare_loop, data);
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-28s %12s %12s %12s %14s %14s\n", "input", "ours MB/s", "libvterm", "bare loop",
              "ours/libvterm", "ours/bare");
  for (const auto& [name, bytes] : inputs) {
    auto& r = reporter.rates[name];
    const double ours = r["interpreter"] / 1e6;
    const double vterm = r["libvterm"] / 1e6;
    const double bare = r["bare_loop"] / 1e6;
    std::printf("%-28s %12.1f %12.1f %12.1f %14.2f %14.3f\n", name.c_str(), ours, vterm, bare,
                vterm > 0 ? ours / vterm : 0.0, bare > 0 ? ours / bare : 0.0);
  }
  return 0;
}
