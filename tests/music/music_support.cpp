/*
 * Builds module images for the tests and measures the sound recorded from them. One builder makes
 * the tone that the steady, sliding and short modules vary, and some of the crafted files are
 * rearranged or damaged copies of its MOD bytes. DiskOutput opens its file anew for each look, so
 * it can follow a file that is still being written. Its two waits share one inotify loop and
 * differ in the condition they hand to it.
 */
#include "music_support.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace music_test {

namespace {

// Row 0 strikes sample 1 on every channel; the later rows hold no note, just the given effect, so
// the looped sample sounds on.
modgen::Module one_note(int effect_from_row1, int param_from_row1) {
  modgen::Module m;
  m.title = "test tone";
  m.samples.push_back({"square", modgen::square_cycle(32, 60), 40, 0, 32});
  modgen::Pattern p;
  for (int ch = 0; ch < modgen::channels; ++ch) {
    p.rows[0][static_cast<std::size_t>(ch)] = {modgen::period_of("C-2"), 1, 0, 0};
    for (int r = 1; r < modgen::rows_per_pattern; ++r) {
      p.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(ch)] = {0, 0, effect_from_row1,
                                                                           param_from_row1};
    }
  }
  m.patterns = {p};
  m.order = {0};
  return m;
}

}  // namespace

modgen::Module steady_module() { return one_note(0, 0); }

// By the usual MOD rules A0F takes 15 off the volume on each tick but a row's first. At the
// default speed of 6 that is 5 x 15 = 75 in row 1, more than the maximum of 64, so the note is
// silent before row 2.
modgen::Module sliding_module() { return one_note(0xA, 0x0F); }

modgen::Module short_module() {
  modgen::Module m = one_note(0, 0);
  // Speed holds for the whole song, so setting it on one channel is enough: 64 rows x 20 ms = 1.28
  // s.
  m.patterns[0].rows[0][0].effect = 0xF;  // speed 1: one tick (20 ms) a row
  m.patterns[0].rows[0][0].param = 0x01;
  return m;
}

std::vector<std::uint8_t> soundtracker_image(const modgen::Module& module) {
  const std::vector<std::uint8_t> pt = modgen::write_mod(module);
  // Samples past the 15th would lose their headers below while their data stayed in the file.
  if (module.samples.size() > 15) throw std::invalid_argument("a Soundtracker module has 15 samples");
  // Title and the first 15 sample headers, then song length, restart byte
  // and the order table; then the patterns and the sample data as they are.
  std::vector<std::uint8_t> st(pt.begin(), pt.begin() + 20 + 15 * 30);
  // Byte 950 follows 20 bytes of title and 31 headers of 30. The 130 bytes from there, after the
  // 470 already copied, complete the 600-byte header; the four signature bytes at 1080 are
  // skipped.
  st.insert(st.end(), pt.begin() + 950, pt.begin() + 1080);
  st.insert(st.end(), pt.begin() + 1084, pt.end());
  // Soundtracker counted a loop's start in bytes.
  for (std::size_t s = 0; s < 15; ++s) {
    // The loop start sits 26 bytes into a header, high byte first. 0x0090 words become 0x0120
    // bytes, stored as 01 20.
    const std::size_t at = 20 + s * 30 + 26;
    const unsigned words = static_cast<unsigned>(st[at]) << 8 | st[at + 1];
    st[at] = static_cast<std::uint8_t>((2 * words) >> 8);
    st[at + 1] = static_cast<std::uint8_t>(2 * words);
  }
  return st;
}

std::vector<std::uint8_t> digi_booster_like() {
  std::vector<std::uint8_t> d(1572, 0);
  const std::string magic = "DIGI Booster module";  // and its terminating zero
  std::copy(magic.begin(), magic.end(), d.begin());
  const std::string version = "V1.6";
  std::copy(version.begin(), version.end(), d.begin() + 20);
  d[24] = 0x16;  // version number
  d[25] = 4;     // channels
  return d;
}

std::vector<std::uint8_t> asylum_like() {
  std::vector<std::uint8_t> a(93'000, 0);
  const std::string magic = "ASYLUM Music Format V1.0";
  std::copy(magic.begin(), magic.end(), a.begin());
  a[32] = 6;    // speed
  a[33] = 125;  // tempo
  a[34] = 1;    // samples
  a[35] = 1;    // patterns
  a[36] = 1;    // song length
  return a;
}

std::vector<CraftedFile> hostile_modules() {
  const std::vector<std::uint8_t> module = modgen::write_mod(steady_module());
  std::vector<CraftedFile> files;
  files.push_back({"ASYLUM.MOD", asylum_like()});
  files.push_back({"DIGI.MOD", digi_booster_like()});
  // Longer than its header says, by far more than a saver's padding.
  std::vector<std::uint8_t> oversized = module;
  oversized.resize(module.size() + 100'000, 0x55);
  files.push_back({"OVERSIZE.MOD", oversized});
  // The first sample claims 128 KB that the file does not hold.
  std::vector<std::uint8_t> sizes = module;
  // A header keeps the length 22 bytes in, counted in words: 0xFFFF x 2 = 131,070 bytes.
  sizes[20 + 22] = 0xFF;
  sizes[20 + 23] = 0xFF;
  files.push_back({"SIZES.MOD", sizes});
  // Cut in its sample data.
  files.push_back({"TRUNCATE.MOD", std::vector<std::uint8_t>(module.begin(), module.end() - 10)});
  return files;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::uintmax_t DiskOutput::size_bytes() const {
  // An error, such as a file the driver has not created yet, counts as 0 bytes, so the waits go on
  // instead of throwing.
  std::error_code ec;
  const auto n = std::filesystem::file_size(file, ec);
  return ec ? 0 : n;
}

namespace {

// Waits until `done` holds, woken by each write into the file's folder
// (inotify), not by a clock: a busy machine only makes the wait longer.
// False when it does not hold within a generous limit.
bool wait_on_writes(const std::filesystem::path& file, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Non-blocking, so that the draining loop below ends when the queue is empty.
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) throw std::runtime_error("inotify_init1 failed");
  // Watched before the first look, so that no write falls between.
  const std::string folder = file.parent_path().empty() ? std::string(".") : file.parent_path().string();
  // The folder is watched because the file itself may not exist yet.
  if (inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    close(fd);
    throw std::runtime_error("inotify_add_watch failed on " + folder);
  }
  bool held = done();
  while (!held) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also keeps a negative time from poll, which would take it as no limit at all.
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
    alignas(inotify_event) char events[4096];
    // The events' contents do not matter. They are drained before done() looks again, so a write
    // after that look leaves a new event and the next poll returns at once.
    while (read(fd, events, sizeof events) > 0) {
    }
    held = done();
  }
  close(fd);
  return held;
}

}  // namespace

bool DiskOutput::wait_for_frames(std::uint64_t wanted) const {
  return wait_on_writes(file, [&] { return frames() >= wanted; });
}

bool DiskOutput::wait_for_sound(std::uint64_t& frame) const {
  std::uint64_t scanned = 0;
  bool found = false;
  // scanned keeps its place between wake-ups, so each one reads just the frames added since.
  return wait_on_writes(file, [&] {
    const std::uint64_t now = frames();
    if (now > scanned) {
      const std::vector<std::int16_t> samples = read(scanned, now - scanned);
      const auto loud = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
      if (loud != samples.end()) {
        // The index counts samples, not frames: with scanned at 1000 and two channels, index 7 is
        // frame 1000 + 7 / 2 = 1003.
        frame =
            scanned + static_cast<std::uint64_t>(loud - samples.begin()) / static_cast<unsigned>(channels);
        found = true;
      }
      scanned += samples.size() / static_cast<unsigned>(channels);
    }
    return found;
  });
}

std::vector<std::int16_t> DiskOutput::read(std::uint64_t from, std::uint64_t count) const {
  std::ifstream in(file, std::ios::binary);
  const auto frame_bytes = static_cast<std::streamoff>(2 * channels);
  in.seekg(static_cast<std::streamoff>(from) * frame_bytes);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  // Near the end of the file fewer samples come back than asked for, and none when it cannot be
  // opened.
  samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
  return samples;
}

// With two channels, 10 20 11 21 gives 10 11. channels must be at least 1, as a step of 0 would
// never leave the first sample.
std::vector<std::int16_t> first_channel(const std::vector<std::int16_t>& samples, int channels) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels))
    out.push_back(samples[i]);
  return out;
}

double rms(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

int peak(const std::vector<std::int16_t>& samples) {
  int p = 0;
  // Widened first, as -32768 has no positive 16-bit counterpart; the peak can therefore be 32768.
  for (std::int16_t s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

}  // namespace music_test
