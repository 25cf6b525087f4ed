// Interpreter throughput on ANSI art: interpret_byte a byte at a time and
// interpret_buffer a whole piece at once, side by side with libvterm (8-bit,
// no UTF-8) fed the same bytes in 64 KiB writes, a plain parser of the few
// sequences art uses into a cell array, and a bare byte loop as the ceiling.
//
//   ansi_bench [benchmark flags] [FILE...]
//
// Without files it measures generated art-like input; each FILE (taken up to
// its end-of-file mark, as the viewer reads it) is measured as well. A table
// of M/s (2^20 bytes a second, as the report prints them) and ratios follows
// the usual report: the medians where --benchmark_repetitions asks for more
// than one run, "-" for a benchmark the filter left out.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "inputs.h"

namespace {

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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
  console::text_console.backend = nullptr;
}

void bench_buffer(benchmark::State& state, const std::string* input) {
  console::HeadlessBackend headless;
  console::start_console(headless);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(input->data()), input->size());
  for (auto _ : state) {
    ansi::interpret_buffer(bytes);
    benchmark::DoNotOptimize(console::text_console.screen_cells.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
  console::text_console.backend = nullptr;
}

// A plain parser written for the comparison: seven states, ESC [ with
// numeric parameters and a final byte, SGR applied to an attribute, every
// other sequence ignored; text written into an 80 x 25 cell array with
// wrap at the right edge and a scroll below the bottom; CR and LF obeyed,
// the other control bytes shown. Nothing else.
class PlainParser {
 public:
  // The state lives in locals while a piece is parsed: the cell writes are
  // bytes, which the compiler must otherwise assume may change it.
  void feed(const std::string& bytes) {
    State state = state_;
    int count = count_;
    int x = x_;
    int y = y_;
    std::uint8_t attr = attr_;
    console::ScreenCell* const cells = cells_.data();
    auto line_feed = [&] {
      if (y + 1 < console::screen_height) {
        ++y;
        return;
      }
      std::copy(cells + console::screen_width, cells + console::screen_size, cells);
      std::fill(cells + console::screen_size - console::screen_width, cells + console::screen_size,
                console::ScreenCell{' ', attr});
    };
    for (char c : bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      switch (state) {
        case State::ground:
          if (b == 0x1B) {
            state = State::escape;
          } else if (b == '\r') {
            x = 0;
          } else if (b == '\n') {
            line_feed();
          } else {
            cells[y * console::screen_width + x] = console::ScreenCell{b, attr};
            if (++x == console::screen_width) {
              x = 0;
              line_feed();
            }
          }
          break;
        case State::escape:
          if (b == '[') {
            count = 0;
            params_[0] = 0;
            state = State::csi_entry;
          } else if (b >= 0x20 && b <= 0x2F) {
            state = State::escape_intermediate;
          } else {
            state = State::ground;
          }
          break;
        case State::escape_intermediate:
          if (b >= 0x30) state = State::ground;
          break;
        case State::csi_entry:
        case State::csi_param:
          if (b >= '0' && b <= '9') {
            params_[static_cast<std::size_t>(count)] =
                static_cast<std::uint16_t>(params_[static_cast<std::size_t>(count)] * 10 + (b - '0'));
            state = State::csi_param;
          } else if (b == ';') {
            if (count < 15) params_[static_cast<std::size_t>(++count)] = 0;
            state = State::csi_param;
          } else if (b >= 0x3C && b <= 0x3F) {
            state = state == State::csi_entry ? State::csi_param : State::csi_ignore;
          } else if (b >= 0x20 && b <= 0x2F) {
            state = State::csi_intermediate;
          } else if (b >= 0x40) {
            if (b == 'm') attr = rendition(attr, count);
            state = State::ground;
          }
          break;
        case State::csi_intermediate:
          if (b >= 0x40) {
            state = State::ground;
          } else if (b >= 0x30) {
            state = State::csi_ignore;
          }
          break;
        case State::csi_ignore:
          if (b >= 0x40) state = State::ground;
          break;
      }
    }
    state_ = state;
    count_ = count;
    x_ = x;
    y_ = y;
    attr_ = attr;
  }
  const console::ScreenCell* cells() const { return cells_.data(); }

 private:
  enum class State : std::uint8_t {
    ground,
    escape,
    csi_entry,
    csi_param,
    csi_intermediate,
    csi_ignore,
    escape_intermediate
  };

  std::uint8_t rendition(std::uint8_t attr, int count) const {
    for (int i = 0; i <= count; ++i) {
      const int p = params_[static_cast<std::size_t>(i)];
      if (p == 0) {
        attr = 0x07;
      } else if (p == 1) {
        attr |= 0x08;
      } else if (p == 5) {
        attr |= 0x80;
      } else if (p >= 30 && p <= 37) {
        attr = static_cast<std::uint8_t>((attr & 0xF8) | pc_colour[p - 30]);
      } else if (p >= 40 && p <= 47) {
        attr = static_cast<std::uint8_t>((attr & 0x8F) | (pc_colour[p - 40] << 4));
      }
    }
    return attr;
  }

  static constexpr std::uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::array<console::ScreenCell, console::screen_size> cells_{};
  std::array<std::uint16_t, 16> params_{};
  State state_ = State::ground;
  int count_ = 0;
  int x_ = 0;
  int y_ = 0;
  std::uint8_t attr_ = 0x07;
};

void bench_plain_parser(benchmark::State& state, const std::string* input) {
  PlainParser parser;
  for (auto _ : state) {
    parser.feed(*input);
    benchmark::DoNotOptimize(parser.cells());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
}

// libvterm crashes on one write of more than about 2 MB; a terminal gets
// its bytes a read at a time anyway, and a sequence cut between two writes
// is carried over.
inline constexpr std::size_t vterm_write_size = 64 * 1024;

void bench_libvterm(benchmark::State& state, const std::string* input) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (std::size_t at = 0; at < input->size(); at += vterm_write_size) {
      vterm_input_write(vt, input->data() + at, std::min(vterm_write_size, input->size() - at));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
  vterm_free(vt);
}

// Touches every byte once and no more: what a caller handing bytes on one by
// one could reach at best.
void bench_bare_loop(benchmark::State& state, const std::string* input) {
  for (auto _ : state) {
    for (char c : *input) benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input->size()));
}

// Keeps each benchmark's rate for the table at the end: the median of its
// repetitions, or its one run where there is only one. With
// --benchmark_report_aggregates_only the runs themselves never arrive.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<std::string, double>> rates;  // input -> engine -> bytes/s

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(single || median)) continue;
      const std::string name = run.run_name.str();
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
  std::vector<std::pair<std::string, std::string>> inputs = ansi_bench::generated_inputs();  // name, bytes
  for (int i = 1; i < argc; ++i) inputs.emplace_back(argv[i], ansi_bench::read_file(argv[i]));

  for (const auto& [name, bytes] : inputs) {
    const std::string* data = &bytes;
    benchmark::RegisterBenchmark(("interpreter/" + name).c_str(), bench_interpreter, data);
    benchmark::RegisterBenchmark(("buffer/" + name).c_str(), bench_buffer, data);
    benchmark::RegisterBenchmark(("libvterm/" + name).c_str(), bench_libvterm, data);
    benchmark::RegisterBenchmark(("plain_parser/" + name).c_str(), bench_plain_parser, data);
    benchmark::RegisterBenchmark(("bare_loop/" + name).c_str(), bench_bare_loop, data);
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Rates in M/s (2^20 bytes a second, as Google Benchmark prints them) and
  // their ratios; "-" where a benchmark did not run.
  auto text = [](const char* format, double v) {
    std::array<char, 32> out{};
    std::snprintf(out.data(), out.size(), format, v);
    return std::string(out.data());
  };
  std::printf("\n%-28s %10s %10s %10s %10s %10s   %s\n", "input (M/s)", "byte", "buffer", "libvterm", "plain",
              "bare loop", "buffer/libvterm buffer/plain byte/libvterm byte/plain");
  for (const auto& [name, bytes] : inputs) {
    const std::map<std::string, double>& r = reporter.rates[name];
    auto rate = [&r](const char* engine) {
      const auto it = r.find(engine);
      return it == r.end() ? -1.0 : it->second / (1024.0 * 1024.0);
    };
    auto shown = [&](double v) { return v < 0 ? std::string("-") : text("%.1f", v); };
    auto ratio = [&](double a, double b) { return a < 0 || b <= 0 ? std::string("-") : text("%.2f", a / b); };
    const double byte = rate("interpreter");
    const double buffer = rate("buffer");
    const double vterm = rate("libvterm");
    const double plain = rate("plain_parser");
    const double bare = rate("bare_loop");
    std::printf("%-28s %10s %10s %10s %10s %10s   %15s %12s %13s %10s\n", name.c_str(), shown(byte).c_str(),
                shown(buffer).c_str(), shown(vterm).c_str(), shown(plain).c_str(), shown(bare).c_str(),
                ratio(buffer, vterm).c_str(), ratio(buffer, plain).c_str(), ratio(byte, vterm).c_str(),
                ratio(byte, plain).c_str());
  }
  return 0;
}
