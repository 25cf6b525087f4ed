// The viewer's own heap at its peak over a scripted session on the headless
// console: the file picker listing 255 names (long ones, shown by their
// aliases), a 1 MB ANSI shown, a zipped ANSI viewed through the built-in
// PKUNZIP, a module playing while the rest goes on, and a picture of 1,300
// rows (a long name, opened by its alias) scrolled through at the prompt
// from its first row to its last. The budget is 200,000 bytes of dynamic
// memory.
//
// operator new and delete are the program's own allocations; malloc and
// its relatives, replaced as well, are what the libraries (libzip, libxmp,
// SDL, the C library) take for themselves, reported apart. A second
// benchmark unpacks and copies members of 1 KB and 1 MB through the
// built-in interpreter and counts its allocations, which must not grow with
// the size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "artview/archive.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "dos/command_line.h"
#include "support/old_zip_encoders.h"

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

struct HeapCounter {
  std::atomic<long long> current{0};
  std::atomic<long long> peak{0};
  std::atomic<long long> calls{0};

  void add(long long n) {
    const long long now = current.fetch_add(n) + n;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    calls.fetch_add(1);
  }
  void remove(long long n) { current.fetch_sub(n); }
  // The peak from now on, over what is already held.
  void restart() {
    peak.store(current.load());
    calls.store(0);
  }
};

HeapCounter own_heap;      // operator new
HeapCounter library_heap;  // malloc and friends

// operator new keeps its size in front of the block, so delete can count it
// back without asking the C library.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(__libc_malloc(size + header));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  own_heap.add(static_cast<long long>(size));
  return block + header;
}

void counted_delete(void* p) {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - header;
  own_heap.remove(static_cast<long long>(*reinterpret_cast<std::size_t*>(block)));
  __libc_free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_new(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

extern "C" {
void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p) library_heap.add(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void free(void* p) {
  if (!p) return;
  library_heap.remove(static_cast<long long>(malloc_usable_size(p)));
  __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  if (p) library_heap.add(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* old, std::size_t size) {
  const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  if (p) {
    library_heap.remove(before);
    library_heap.add(static_cast<long long>(malloc_usable_size(p)));
  } else if (size == 0 && old) {
    library_heap.remove(before);
  }
  return p;
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p) library_heap.add(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t size) { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size); }
void* pvalloc(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}
}

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own for the session, removed afterwards.
struct SessionDir {
  fs::path old = fs::current_path();
  fs::path dir;
  explicit SessionDir(const char* name) {
    dir = fs::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~SessionDir() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// 1 MB of coloured text in lines, as a large ANSI would be.
std::string big_ansi(std::size_t size) {
  std::string s = "\x1b[2J";
  unsigned colour = 0;
  while (s.size() < size) {
    s += "\x1b[1;" + std::to_string(31 + colour++ % 7) + "m";
    s += "Quorvane \xDB\xDB\xB2\xB1\xB0 big file line ";
    s += std::to_string(s.size());
    s += "\r\n";
  }
  s.resize(size);
  return s;
}

std::string row(int y) { return console::row_text(console::text_console, y); }

// Answers every wait of the session from what the screen shows; the
// commands at the menu in turn: mask *.ANS, view (the picker's first name is
// the 1 MB file), view zipped, play the module, view zipped again while it
// plays, view the tall picture (the second name) and scroll it, exit.
struct SessionDriver {
  const char* commands =
      "856165"
      "9";
  int next = 0;
  int enter_prompts = 0;  // one per display; a failed play would add one
  int ansi_choices = 0;

  void answer(console::HeadlessBackend& b) {
    if (!b.script.empty()) return;
    if (row(1).starts_with("Select Sound Output")) {
      b.type("2");  // a Sound Blaster: the dummy audio driver plays it unheard
    } else if (row(25).starts_with("Press [Enter] :")) {
      if (++enter_prompts == 4) {  // the tall picture: from its top to its end
        b.press_extended(console::key::home);
        for (int i = 0; i < 1300 / 24 + 1; ++i) b.press_extended(console::key::page_down);
      }
      b.type("\r");
    } else if (row(1).starts_with("Enter a FileSpec")) {
      b.type("*.ANS\r");
    } else if (row(console::where_y()).starts_with("Name Of Ansi")) {
      b.type("SUNSET.ANS\r");
    } else if (row(1).starts_with("Choose An Ansi")) {
      if (++ansi_choices == 2) b.press_extended(console::key::down);
      b.type("\r");
    } else if (row(1).starts_with("Choose ")) {
      b.type("\r");
    } else if (row(20).starts_with("Your Command") && commands[next] != '\0') {
      b.type(std::string(1, commands[next++]));
    }
  }
};

void ViewerSession(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("COMSPEC");
  for (auto _ : state) {
    state.PauseTiming();
    SessionDir session("viewer_heap");
    for (int i = 0; i < 300; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%03d by a long name.ans", i);  // F000BY~1.ANS and on
      write_file(name, "\x1b[1;36msmall\x1b[0m\r\n");
    }
    write_file("A0BIG.ANS", big_ansi(1 << 20));
    {
      std::string tall;
      for (int i = 1; i <= 1300; ++i)
        tall += "\x1b[1;3" + std::to_string(i % 7 + 1) + "mtall row " + std::to_string(i) + "\r\n";
      write_file("a1 tall picture.ans", tall);  // A1TALL~1.ANS
    }
    fs::copy_file(fs::path(DEMO_DIR) / "GALLERY.ZIP", "GALLERY.ZIP");
    fs::copy_file(fs::path(DEMO_DIR) / "QUORVANE.MOD", "QUORVANE.MOD");
    console::HeadlessBackend hb;
    SessionDriver driver;
    hb.on_wait = [&driver](console::HeadlessBackend& b) { driver.answer(b); };
    own_heap.restart();
    library_heap.restart();
    const long long own_before = own_heap.current.load();
    const long long library_before = library_heap.current.load();
    state.ResumeTiming();

    int code = -1;
    try {
      artview::run_artview(hb);
    } catch (const console::ProgramExit& e) {
      code = e.code;
    } catch (const console::ScriptExhausted& e) {
      state.SkipWithError(("the session stopped at:\n" + e.screen).c_str());
    }
    console::run_cleanups();

    state.PauseTiming();
    if (code != 0 || driver.commands[driver.next] != '\0' || driver.enter_prompts != 4) {
      state.SkipWithError("the session did not run through as scripted");
    }
    state.counters["own_peak_bytes"] = static_cast<double>(own_heap.peak.load() - own_before);
    state.counters["library_peak_bytes"] = static_cast<double>(library_heap.peak.load() - library_before);
    state.counters["budget_bytes"] = 200000;
    state.counters["virtual_ms"] = static_cast<double>(hb.now_ms());
    state.ResumeTiming();
  }
}
BENCHMARK(ViewerSession)->Iterations(1)->Unit(benchmark::kMillisecond);

// The built-in interpreter on one member of the given size and method
// (stored by libzip, or shrunk, reduced or imploded by the test encoders):
// unpack it into a folder, copy it over Temp.Dat, delete it. Its
// allocations are counted.
void InterpreterPerMember(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto method = static_cast<std::uint16_t>(state.range(1));
  SessionDir session("viewer_heap_member");
  console::HeadlessBackend hb;
  console::start_console(hb);
  unsetenv("COMSPEC");
  const std::string data = big_ansi(size);
  if (method != 0) {
    std::ofstream("M.ZIP", std::ios::binary)
        << old_zip::zip_archive({old_zip::packed("MEMBER.ANS", method, data, method == 6 ? 6 : 0)});
  } else {
    int err = 0;
    zip_t* z = zip_open("M.ZIP", ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_file_add(z, "MEMBER.ANS", src, 0);
    zip_close(z);
  }
  fs::create_directory("OUT");
  write_file("Temp.Dat", "");
  long long own_calls = 0, own_peak = 0, library_peak = 0;
  for (auto _ : state) {
    own_heap.restart();
    library_heap.restart();
    const long long own_before = own_heap.current.load();
    const long long library_before = library_heap.current.load();
    artview::run_through_shell("Pkunzip -o M.ZIP MEMBER.ANS OUT/ > Nul");
    artview::run_through_shell("Copy OUT/MEMBER.ANS Temp.Dat > Nul");
    artview::run_through_shell("Del OUT/MEMBER.ANS");
    own_calls = own_heap.calls.load();
    own_peak = own_heap.peak.load() - own_before;
    library_peak = library_heap.peak.load() - library_before;
  }
  if (fs::file_size("Temp.Dat") != size) state.SkipWithError("Temp.Dat does not hold the member");
  state.counters["own_allocations"] = static_cast<double>(own_calls);
  state.counters["own_peak_bytes"] = static_cast<double>(own_peak);
  state.counters["library_peak_bytes"] = static_cast<double>(library_peak);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(InterpreterPerMember)
    ->Args({1 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 10, 1})
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 3})
    ->Args({1 << 20, 6})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
