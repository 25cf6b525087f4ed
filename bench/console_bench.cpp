// The console's write throughput, and how close 1000 pauses of 1 ms come to
// one second on the real clock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

#include "console/backend.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

// Reads the same clock that sleep_until_ns sleeps on, so deadlines and measurements agree and
// changes to the wall clock do not disturb them.
std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Headless output with the real clock and real sleeps, as the terminal
// backend sleeps.
class RealClockBackend final : public console::Backend {
 public:
  void present(const console::TextConsole&, bool) override {}
  std::optional<console::Key> poll_key() override { return std::nullopt; }
  // Returns a default key at once, so nothing can block on input.
  console::Key wait_key(const console::TextConsole&) override { return {}; }
  std::int64_t now_ns() override { return monotonic_ns(); }
  void sleep_until_ns(std::int64_t deadline_ns) override {
    timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                static_cast<long>(deadline_ns % 1'000'000'000)};
    // The deadline is absolute, so a sleep cut short by a signal can simply be repeated without
    // lengthening the pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
  }
  void tone(int) override {}
  void tone_off() override {}
};

void BM_WriteChar(benchmark::State& state) {
  console::HeadlessBackend hb;
  console::start_console(hb);
  std::uint8_t b = 0x21;
  for (auto _ : state) {
    console::write_char(b);
    // Cycles through 0x21 to 0xFE, which keeps control codes such as CR, LF and bell out of the
    // measurement.
    b = b == 0xFE ? 0x21 : static_cast<std::uint8_t>(b + 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_WriteChar);

void BM_ThousandDelaysOfOneMs(benchmark::State& state) {
  RealClockBackend backend;
  console::start_console(backend);
  double worst_error = 0;
  for (auto _ : state) {
    const std::int64_t start = monotonic_ns();
    for (int i = 0; i < 1000; ++i) console::delay_ms(1);
    const double seconds = static_cast<double>(monotonic_ns() - start) / 1e9;
    // Signed deviation from one second: 1.002 s gives 0.2, and 0.998 s gives -0.2.
    const double error = (seconds - 1.0) * 100.0;
    // Keeps the largest deviation in either direction as a positive number, whereas error_percent
    // ends up with the last iteration's signed value.
    if (error > worst_error || -error > worst_error) worst_error = error < 0 ? -error : error;
    state.counters["error_percent"] = error;
  }
  state.counters["worst_error_percent"] = worst_error;
}
// Each iteration lasts about a second, so the count is fixed at three.
BENCHMARK(BM_ThousandDelaysOfOneMs)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
