// Decoding speed of the old ZIP methods in MB/s of output, on a 1 MB member
// of ANSI-like text packed by the test encoders: each decoder alone, the
// built-in PKUNZIP unpacking the member into a file (CRC-32 and writing
// included), and Info-ZIP `unzip -p` on the same archive for the methods it
// reads (Shrink and Implode; its figure includes starting the program).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "archive/explode.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "archive/zip_source.h"
#include "console/console.h"
#include "console/headless.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"
#include "support/ansi_like.h"
#include "support/byte_streams.h"
#include "support/old_zip_encoders.h"

namespace {

namespace fs = std::filesystem;

// Packings by argument: 1 Shrink, 2-5 Reduce, 6 Implode 4 KB / 2 trees,
// 66 Implode 8 KB / 3 trees.
struct Packed {
  // The method is the ZIP method number and the flags matter only to Implode; stream is the bare
  // compressed data, while zip names an archive on disk with the same member.
  std::uint16_t method = 0, flags = 0;
  std::string data, stream;
  fs::path zip;
};

// Makes the directory on the first call and returns the same one from then on. mkdtemp replaces
// the X's in place, which is why the path is built in a writable string. OUT is the folder that
// the built-in PKUNZIP unpacks into.
fs::path bench_dir() {
  static const fs::path dir = [] {
    std::string d = (fs::temp_directory_path() / "old-methods-bench-XXXXXX").string();
    if (!mkdtemp(d.data())) std::abort();
    fs::create_directory(fs::path(d) / "OUT");
    return fs::path(d);
  }();
  return dir;
}

// Packs on the first request for an argument and reuses the result. References into a std::map
// stay valid when other entries are added, so a caller may keep the one it gets.
const Packed& packed(std::int64_t arg) {
  static std::map<std::int64_t, Packed> all;
  Packed& p = all[arg];
  if (p.data.empty()) {
    // Only 66 is folded: it becomes method 6 with flags 6, while a plain 6 keeps flags 0, and 3
    // stays method 3.
    p.method = static_cast<std::uint16_t>(arg > 6 ? 6 : arg);
    p.flags = arg == 66 ? 6 : 0;
    p.data = test_support::ansi_like(1 << 20);
    const old_zip::RawMember m = old_zip::packed("ART.ANS", p.method, p.data, p.flags);
    p.stream = m.compressed;
    p.zip = bench_dir() / ("M" + std::to_string(arg) + ".ZIP");
    // The temporary stream is destroyed at the end of this statement, which closes the archive
    // before anything reads it.
    std::ofstream(p.zip, std::ios::binary) << old_zip::zip_archive({m});
  }
  return p;
}

// Speed is counted in unpacked bytes, so methods with different ratios can be compared directly.
void report(benchmark::State& state, const Packed& p) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.data.size()));
  state.counters["ratio%"] =
      100.0 * static_cast<double>(p.stream.size()) / static_cast<double>(p.data.size());
}

void BM_Decoder(benchmark::State& state) {
  const Packed& p = packed(state.range(0));
  for (auto _ : state) {
    std::size_t at = 0;
    const archive::ByteSource in = test_support::source_of(p.stream, at);
    const archive::ByteSink out = [](const std::uint8_t* data, std::size_t) {
      benchmark::DoNotOptimize(data);
      return true;
    };
    // Reduce's methods 2 to 5 stand for compression factors 1 to 4, hence the subtraction: method
    // 5 decodes with factor 4.
    const auto r = p.method == 1   ? archive::unshrink(in, p.data.size(), out)
                   : p.method == 6 ? archive::explode(in, p.data.size(), p.flags, out)
                                   : archive::unreduce(in, p.data.size(), p.method - 1, out);
    if (r.status != archive::DecodeStatus::ok) state.SkipWithError(r.reason.c_str());
  }
  report(state, p);
}

void BM_BuiltInPkunzip(benchmark::State& state) {
  const Packed& p = packed(state.range(0));
  // Static so that it outlives this function, which leaves the console attached to it on return.
  static console::HeadlessBackend backend;
  console::start_console(backend);
  const fs::path old = fs::current_path();
  // The command line below names the archive and OUT relative to this directory; the previous one
  // is restored after the loop.
  fs::current_path(bench_dir());
  // With -o each iteration may overwrite the file the last one unpacked.
  const std::string line = "Pkunzip -o " + p.zip.filename().string() + " ART.ANS OUT/ > Nul";
  for (auto _ : state) {
    // Clears the previous result, so an earlier success cannot be mistaken for this run's; a run
    // that records no outcome counts as failed below.
    artview::command::forget_unpack_outcome();
    artview::run_through_shell(line);
    const auto o = artview::command::last_unpack_outcome();
    if (!o || o->failure != artview::command::UnpackFailure::none) state.SkipWithError("unpacking failed");
  }
  fs::current_path(old);
  report(state, p);
}

void BM_UnzipP(benchmark::State& state) {
  const Packed& p = packed(state.range(0));
  if (std::system("unzip -v >/dev/null 2>&1") != 0) {
    state.SkipWithError("no Info-ZIP unzip here");
    return;
  }
  const std::string command = "unzip -p " + p.zip.string() + " ART.ANS > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  report(state, p);
}

BENCHMARK(BM_Decoder)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(66)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BuiltInPkunzip)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(6)
    ->Arg(66)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Wall-clock time again includes the child process; the Reduce arguments 2 to 5 are left out.
BENCHMARK(BM_UnzipP)->Arg(1)->Arg(6)->Arg(66)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A main of its own, because the opener has to be set before any benchmark unpacks an archive
  // and the directory has to be removed after the last one.
  archive::set_zip_opener(archive::open_local_zip);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing at exit.
  fs::remove_all(bench_dir(), ec);
  return 0;
}
