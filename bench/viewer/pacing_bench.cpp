// The paced display on the real clock: mean milliseconds per byte of each
// level and mode, against the table's figure and against the sum of the
// pauses actually drawn, in percent.
//
//   pacing_bench [--bytes=N] [FILE] [benchmark flags]
//
// The display runs on a backend with the real monotonic clock and absolute
// sleeps, like the terminal's, that draws nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "artview/ansi/interpreter.h"
#include "artview/display.h"
#include "artview/viewer.h"
#include "console/backend.h"
#include "console/console.h"

namespace {

// Reading the time and sleeping must use the same clock, since a deadline is a point on the scale
// that now_ns returns.
class RealClockBackend final : public console::Backend {
 public:
  void present(const console::TextConsole&, bool) override {}
  std::optional<console::Key> poll_key() override { return std::nullopt; }
  // Answers Enter at once, so a wait for a key cannot hold up an unattended run.
  console::Key wait_key(const console::TextConsole&) override { return console::Key{console::ascii::cr, 0}; }
  std::int64_t now_ns() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  void sleep_until_ns(std::int64_t deadline_ns) override {
    // Split because tv_nsec must stay below one second: 2,500,000,000 becomes 2 s and 500,000,000
    // ns.
    const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                      static_cast<long>(deadline_ns % 1'000'000'000)};
    // A signal can end the sleep early. The deadline is absolute, so sleeping again with the same
    // value does not lengthen the pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
  }
  void tone(int) override {}
  void tone_off() override {}
};

std::string file_path;  // the piece shown
// Bytes before the end-of-file mark. main sets it before the benchmarks run, and it must not be
// zero, as the time per byte is divided by it.
std::size_t file_bytes = 0;
std::size_t wanted_bytes = 4000;

// Art-like bytes: colour changes, blocks and shading, line ends.
std::string art_bytes(std::size_t n) {
  std::string s;
  const char* shades[] = {"\xB0", "\xB1", "\xB2", "\xDB"};
  int i = 0;
  while (s.size() < n) {
    // A new colour every 40 characters, going round 30 to 37: at i = 80 it is 30 + 2, or 32.
    if (i % 40 == 0) s += "\x1b[" + std::to_string(30 + i / 40 % 8) + ";1m";
    s += shades[i % 4];
    if (i % 78 == 77) s += "\r\n";
    ++i;
  }
  // The last append can run past n, so the surplus is cut to give exactly the size asked for.
  s.resize(n);
  return s;
}

// The level must be 1 to 4, as it indexes the tables less one. Jittered level 4 is 0, which the
// caller has to keep out of its division.
double table_ms(artview::PaceMode mode, int level) {
  static constexpr double jittered[] = {2.0, 1.5, 0.25, 0.0};
  static constexpr double steady[] = {4.0, 3.0, 2.0, 1.0};
  return mode == artview::PaceMode::jittered ? jittered[level - 1] : steady[level - 1];
}

void BM_PacedDisplay(benchmark::State& state) {
  const auto mode = state.range(0) == 0 ? artview::PaceMode::jittered : artview::PaceMode::steady;
  const int level = static_cast<int>(state.range(1));
  RealClockBackend backend;
  console::start_console(backend);
  ansi::start_ansi_engine();
  // show_ansi_file is given only the mode, so the level is set here in the shared viewer state.
  artview::viewer.view_speed = static_cast<std::int16_t>(level);
  double drawn_ms = 0;
  for (auto _ : state) {
    // The same draws twice: once summed, once paced.
    artview::viewer.random_generator.seed(1993);
    drawn_ms = 0;
    for (std::size_t i = 0; i < file_bytes; ++i) drawn_ms += artview::pause_ms(mode, level);
    // Summing the pauses used up draws, so the generator is seeded again; otherwise the display
    // would be compared with the sum of other pauses.
    artview::viewer.random_generator.seed(1993);
    const auto start = std::chrono::steady_clock::now();
    artview::show_ansi_file(file_path, mode);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // The manual time is in seconds and covers the display alone, not the summing before it.
    state.SetIterationTime(took.count() / 1000.0);
    const double per_byte = took.count() / static_cast<double>(file_bytes);
    const double nominal = table_ms(mode, level);
    state.counters["ms_per_byte"] = per_byte;
    state.counters["table_ms"] = nominal;
    // At steady level 1, 4.1 ms a byte against 4.0 gives 2.5 percent. A table figure of 0 reports
    // 0.
    state.counters["vs_table_%"] = nominal > 0 ? 100.0 * (per_byte - nominal) / nominal : 0.0;
    state.counters["vs_drawn_%"] = drawn_ms > 0 ? 100.0 * (took.count() - drawn_ms) / drawn_ms : 0.0;
    state.counters["us_per_byte"] = per_byte * 1000.0;
  }
  state.SetLabel(std::string(mode == artview::PaceMode::jittered ? "jittered" : "steady") + " level " +
                 std::to_string(level));
}

// Eight runs, two modes by four levels, of one pass each: 4000 bytes at 4 ms already take 16
// seconds.
BENCHMARK(BM_PacedDisplay)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  rest.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--bytes=", 0) == 0) {
      wanted_bytes = std::stoul(arg.substr(8));
    } else if (arg.rfind("--", 0) != 0 && file_path.empty()) {
      // Only the first argument without leading dashes is the piece; later ones go on to the
      // benchmark library with its flags.
      file_path = std::filesystem::absolute(arg).string();
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (file_path.empty()) {
    file_path =
        (std::filesystem::temp_directory_path() / ("pacing_bench." + std::to_string(::getpid()))).string();
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the file is read back below.
    std::ofstream(file_path, std::ios::binary) << art_bytes(wanted_bytes);
  }
  // The display stops at the first end-of-file mark.
  std::ifstream in(file_path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With no mark, find returns npos, the largest value, and the full size is taken.
  file_bytes = std::min(bytes.size(), bytes.find('\x1a'));
  if (file_bytes == 0) {
    std::fprintf(stderr, "pacing_bench: %s has nothing to show\n", file_path.c_str());
    return 1;
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (argc < 2 || file_path.find("pacing_bench.") != std::string::npos) std::filesystem::remove(file_path);
  return 0;
}
