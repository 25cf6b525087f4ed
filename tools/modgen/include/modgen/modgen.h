// 4-channel ProTracker modules built from synthesised samples: the writer
// of the "M.K." file layout and the demo gallery's own tune.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modgen {

inline constexpr int channels = 4;
inline constexpr int rows_per_pattern = 64;
inline constexpr int max_samples = 31;
inline constexpr int max_orders = 128;

// One instrument: 8-bit signed data, an even number of bytes (the format
// counts in 16-bit words). loop_length 0 plays the sample once.
struct Sample {
  std::string name;  // at most 22 characters are kept
  std::vector<std::int8_t> data;
  int volume = 64;  // 0..64
  int loop_start = 0;
  int loop_length = 0;
};

// One cell of a pattern. period 0 is no new note, sample 0 keeps the
// channel's instrument; effect and param are the ProTracker effect nibble
// and its byte (0, 0 is none).
struct Cell {
  int period = 0;
  int sample = 0;
  int effect = 0;
  int param = 0;
};

struct Pattern {
  std::array<std::array<Cell, channels>, rows_per_pattern> rows{};
};

struct Module {
  std::string title;            // at most 20 characters are kept
  std::vector<Sample> samples;  // instrument 1 is samples[0]
  std::vector<Pattern> patterns;
  std::vector<std::uint8_t> order;  // pattern numbers, 1..128 of them
};

// The Amiga period of a note name such as "C-2", "A#1" or "B-3"
// (octaves 1 to 3, finetune 0); 0 for anything else.
int period_of(std::string_view note);

// The file image of a module: 1084-byte header, patterns, sample data.
std::vector<std::uint8_t> write_mod(const Module& mod);

// Waveforms, one cycle of the given length in bytes, peak amplitude 1..127.
std::vector<std::int8_t> square_cycle(int length, int amplitude);
std::vector<std::int8_t> saw_cycle(int length, int amplitude);
// Decaying noise from a fixed seed: the same bytes on every run.
std::vector<std::int8_t> noise_burst(int length, int amplitude, double decay_per_byte, std::uint32_t seed);

// The demo gallery's tune: square lead and arpeggio, saw bass, noise and
// sine drums, about 38 seconds before it starts again.
Module quorvane_tune();

}  // namespace modgen
