// The file picker and command 6's member listing on 1,000, 10,000 and
// 100,000 long names: the time to list them (sorted, with their aliases)
// and the heap the listing holds at its peak, counted by replacing the
// allocation functions in this program only. The folder and the archive
// are made once for each size, in a scratch folder.
//
//   build/release/bench/viewer/picker_bench
//
// Counters: peak_heap_bytes is the most our own allocations (operator new)
// held at once during one listing; bytes_per_name is that over the names.
// libzip's own allocations for an archive's directory (malloc) are not in
// it; peak_rss_kb, the process's high-water mark, includes everything.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "archive/zip_source.h"
#include "artview/picker.h"
#include "console/console.h"
#include "console/headless.h"
#include "dos/command_line.h"
#include "dos/dos_names.h"

namespace {

std::atomic<long long> heap_now{0}, heap_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const long long now = heap_now.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long seen = heap_peak.load();
  while (now > seen && !heap_peak.compare_exchange_weak(seen, now)) {
  }
}
void note_free(void* p) {
  if (p) heap_now.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
// Kept out of line, so that the compiler does not see free() meet a
// pointer from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

// A pack's names as they really run: long, with blanks, all sharing their
// first letters.
std::string piece_name(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "ANSI_Showcase piece %06d by someone.ans", i);
  return name;
}

const fs::path& scratch_root() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/picker_bench.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::atexit([] { fs::remove_all(scratch_root()); });
    return fs::path(pattern);
  }();
  return root;
}

// A folder of n long names, made once.
fs::path pack_folder(int n) {
  const fs::path dir = scratch_root() / ("pack" + std::to_string(n));
  if (fs::exists(dir)) return dir;
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) std::ofstream(dir / piece_name(i)) << "x";
  return dir;
}

// An archive of n members with long names, made once.
fs::path pack_zip(int n) {
  const fs::path path = scratch_root() / ("pack" + std::to_string(n) + ".zip");
  if (fs::exists(path)) return path;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  static const char data[] = "x";
  for (int i = 0; i < n; ++i) {
    zip_source_t* src = zip_source_buffer(z, data, 1, 0);
    const auto index = zip_file_add(z, piece_name(i).c_str(), src, ZIP_FL_ENC_CP437);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) std::abort();
  return path;
}

void report(benchmark::State& state, long long peak, int n) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["bytes_per_name"] = static_cast<double>(peak) / n;
  state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

// The picker's listing: every name of the folder, sorted, with its alias.
void BM_PickerListing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = pack_folder(n);
  long long peak = 0;
  for (auto _ : state) {
    const long long before = heap_now.load();
    heap_peak.store(before);
    const artview::DosListing listing = artview::list_folder(dir.string(), "*.ANS");
    if (listing.entries.size() != static_cast<std::size_t>(n)) state.SkipWithError("names missing");
    benchmark::DoNotOptimize(listing.entries.data());
    peak = std::max(peak, heap_peak.load() - before);
  }
  report(state, peak, n);
}

// pick_file on the headless console, as command 5 runs it: End, then
// Enter on the last name.
void BM_PickFileToTheLastName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = pack_folder(n);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  console::HeadlessBackend hb;
  console::start_console(hb);
  long long peak = 0;
  for (auto _ : state) {
    hb.press_extended(console::key::end);
    hb.press(console::Key{console::ascii::cr, 0});
    const long long before = heap_now.load();
    heap_peak.store(before);
    const std::string chosen = artview::pick_file("*.ANS", 36, 2, 24, true);
    if (chosen.empty() || chosen == "?") state.SkipWithError("nothing chosen");
    peak = std::max(peak, heap_peak.load() - before);
  }
  fs::current_path(here);
  report(state, peak, n);
}

// Command 6's "?": the built-in PKUNZIP's listing of every member, each
// with its alias (into Nul, so that no "-- More --" waits).
void BM_MemberListing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path zip = pack_zip(n);
  const fs::path here = fs::current_path();
  fs::current_path(zip.parent_path());
  console::HeadlessBackend hb;
  console::start_console(hb);
  // The listing's own cost, with the archive read in this process.
  archive::set_zip_opener(archive::open_local_zip);
  const std::string line = "Pkunzip -v " + zip.filename().string() + " *.ANS > Nul";
  long long peak = 0;
  for (auto _ : state) {
    const long long before = heap_now.load();
    heap_peak.store(before);
    artview::run_through_shell(line);
    peak = std::max(peak, heap_peak.load() - before);
  }
  fs::current_path(here);
  report(state, peak, n);
}

}  // namespace

BENCHMARK(BM_PickerListing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickFileToTheLastName)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberListing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
