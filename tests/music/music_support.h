// Fixtures of the music tests: small modules, a scratch directory, and the
// samples SDL's disk driver writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modgen/modgen.h"
#include "support/scratch_dir.h"

namespace music_test {

// One sustained square note on all four channels, the same on every pass.
modgen::Module steady_module();
// The steady note, sliding its volume down with effect A from row 1 on.
modgen::Module sliding_module();
// The steady note in a song of 64 rows at one tick a row (about 1.3 s).
modgen::Module short_module();

// File images. The steady module in the 15-sample Soundtracker layout
// (600-byte header, no signature).
std::vector<std::uint8_t> soundtracker_image(const modgen::Module& module);
// Files that other formats' loaders in libxmp take (and have been seen to
// crash it), made from what their headers start with.
std::vector<std::uint8_t> digi_booster_like();  // "DIGI Booster module", 1,572 bytes
std::vector<std::uint8_t> asylum_like();        // "ASYLUM Music Format V1.0", 93 KB

// Modules that are no music here, each with the name the tests give it
// (sorted as the picker lists them).
struct CraftedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<CraftedFile> hostile_modules();

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

// A fresh directory under the system's temporary directory, removed at the
// end; the current directory moves there and back.
using ScratchDir = test_support::ScratchDir;

// The disk driver's output file, read as 16-bit frames.
struct DiskOutput {
  std::filesystem::path file;
  int channels = 2;

  std::uintmax_t size_bytes() const;
  std::uint64_t frames() const { return size_bytes() / (2 * static_cast<unsigned>(channels)); }
  // Waits, woken by the file's writes, until it holds at least `frames`
  // frames; false after a generous time limit.
  bool wait_for_frames(std::uint64_t frames) const;
  // Waits, woken by the file's writes, until it holds a frame with a
  // sample other than 0 and sets `frame` to the first such; false after a
  // generous time limit.
  bool wait_for_sound(std::uint64_t& frame) const;
  // Frames [from, from + count) as interleaved samples.
  std::vector<std::int16_t> read(std::uint64_t from, std::uint64_t count) const;
};

// The first channel of interleaved frames.
std::vector<std::int16_t> first_channel(const std::vector<std::int16_t>& samples, int channels);
double rms(const std::vector<std::int16_t>& samples);
int peak(const std::vector<std::int16_t>& samples);

}  // namespace music_test
