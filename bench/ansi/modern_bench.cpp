// The modern dialect's cost: the same art-like bytes through the buffer
// entry in the 1993 dialect, in the modern one on 80 columns, with 24-bit
// colours (the true-colour layer), and on a 160-column screen. A piece
// without true colours should cost what it cost in 1993.
#include <benchmark/benchmark.h>

#include <string>

#include "artview/ansi/interpreter.h"
#include "artview/piece.h"
#include "console/console.h"
#include "console/headless.h"
#include "inputs.h"

namespace {

enum Kind { ansi_sys, modern, true_colour, wide };

void interpret(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  std::string bytes = ansi_bench::art_like(256 * 1024, 7, 0, true);
  if (kind == true_colour) bytes = "\33[1;200;100;50t\33[0;10;20;30t" + bytes;
  console::HeadlessBackend headless;
  for (auto _ : state) {
    console::start_console(headless);
    ansi::reset_interpreter();
    artview::Piece piece;
    piece.choice.dialect = kind == ansi_sys ? artview::PieceDialect::ansi_sys : artview::PieceDialect::modern;
    piece.columns = kind == wide ? 160 : 80;
    artview::begin_piece(piece, artview::BlinkRule::from_sauce, true);
    ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    benchmark::DoNotOptimize(console::text_console.screen_cells.data());
    artview::end_piece();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  console::text_console.backend = nullptr;
}
BENCHMARK(interpret)->ArgName("ansi_sys_modern_truecolour_wide")->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
