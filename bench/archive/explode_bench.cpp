// Exploding speed in MB/s of output: a 1 MB imploded member of ANSI-like
// text, decoded by our decoder (alone, and with the CRC-32 that unpacking
// checks) and by Info-ZIP `unzip -p` on a ZIP of the same member, side by
// side. unzip's figure includes starting the program and its own CRC-32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/explode.h"
#include "support/ansi_like.h"
#include "support/implode_encoder.h"

namespace {

using test_support::Bytes;

// One prepared test case: the plain bytes, their imploded stream without ZIP headers for our
// decoder, and the path of a ZIP holding the same stream for unzip.
struct Member {
  Bytes data;
  Bytes stream;
  std::string zip_path;
};

// Builds a case on the first request for its flags and returns the cached one afterwards, with
// non-empty data marking a slot as built. Callers fetch it before their timing loop, so packing is
// never measured. The slot is the low three bits of flags: 6 uses slot 6, and 14 would share it.
const Member& member(std::uint16_t flags) {
  static Member members[8];
  Member& m = members[flags & 7];
  if (m.data.empty()) {
    m.data = [] {
      const std::string s = test_support::ansi_like(1 << 20);
      return Bytes(s.begin(), s.end());
    }();
    m.stream = test_support::implode(m.data, flags);
    // The 6 is ZIP's method number for Implode; the flags tell unzip which window size and tree
    // count the stream was packed with.
    const Bytes zip = test_support::one_member_zip("ART.ANS", m.stream, 6, flags, test_support::crc32(m.data),
                                                   static_cast<std::uint32_t>(m.data.size()));
    m.zip_path =
        (std::filesystem::temp_directory_path() / ("explode_bench_" + std::to_string(flags) + ".zip"))
            .string();
    // The stream closes at the end of this block, so the whole archive is written out before unzip
    // opens it.
    std::ofstream f(m.zip_path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  }
  return m;
}

void run_decoder(benchmark::State& state, bool with_crc) {
  const auto flags = static_cast<std::uint16_t>(state.range(0));
  const Member& m = member(flags);
  for (auto _ : state) {
    // Position and checksum start afresh in each iteration, so every pass decodes the stream from
    // its first byte.
    std::size_t pos = 0;
    uLong crc = crc32(0, nullptr, 0);
    const auto result = archive::explode(
        [&](std::uint8_t* buffer, std::size_t n) {
          // Hands out at most what is left, and 0 at the end: with 10 bytes left and requests of
          // 8, the calls return 8, 2 and then 0.
          const std::size_t k = std::min(n, m.stream.size() - pos);
          std::copy_n(m.stream.data() + pos, k, buffer);
          pos += k;
          return k;
        },
        m.data.size(), flags,
        [&](const std::uint8_t* data, std::size_t n) {
          // The checksum is updated piece by piece as output arrives, so its cost falls inside the
          // timed decoding.
          if (with_crc) crc = crc32(crc, data, static_cast<uInt>(n));
          benchmark::DoNotOptimize(data);
          return true;
        });
    if (result.status != archive::DecodeStatus::ok) state.SkipWithError(result.reason.c_str());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(m.data.size()));
  // Packed size as a share of the plain size: 262,144 bytes from 1,048,576 would show as 25.
  state.counters["ratio%"] =
      100.0 * static_cast<double>(m.stream.size()) / static_cast<double>(m.data.size());
}

void BM_Explode(benchmark::State& state) { run_decoder(state, false); }
void BM_ExplodeWithCrc(benchmark::State& state) { run_decoder(state, true); }

void BM_UnzipP(benchmark::State& state) {
  const auto flags = static_cast<std::uint16_t>(state.range(0));
  const Member& m = member(flags);
  // Probed once ahead of the loop, so a machine without unzip reports a skipped benchmark and no
  // timing.
  if (std::system("unzip -v >/dev/null 2>&1") != 0) {
    state.SkipWithError("no Info-ZIP unzip here");
    return;
  }
  const std::string command = "unzip -p " + m.zip_path + " ART.ANS > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(m.data.size()));
}

// Flags 0: 4 KB window, two trees; 6: 8 KB window, three trees.
BENCHMARK(BM_Explode)->Arg(0)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExplodeWithCrc)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters here because unzip runs in a child process, whose work the benchmark's own CPU
// time would miss.
BENCHMARK(BM_UnzipP)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
