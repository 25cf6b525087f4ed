/*
 * Undoes both layers in one loop, holding no intermediate buffer: each pass takes one byte from
 * the outer layer and feeds it straight to a small state machine for the inner one. The follower
 * sets must be read first, since they precede the data in the same bit stream. Every output byte
 * goes through emit, which keeps the window and the output in step and counts down s.out.left, the
 * loop's only normal way to end.
 */
#include "archive/unreduce.h"

#include "zip_bit_input.h"

namespace archive {

namespace {

using namespace zip_bits;

constexpr std::uint8_t dle = 144;
constexpr std::uint32_t largest_set = 32;
constexpr std::size_t window_size = 4096;  // the longest distance of factor 4

struct FollowerSet {
  std::uint8_t count = 0;
  std::uint8_t index_bits = 0;  // B(count): the bits that number count - 1, at least 1
  std::uint8_t bytes[largest_set] = {};
};

struct State {
  BitInput in;
  ByteOutput out;
  FollowerSet sets[256];
  std::uint8_t window[window_size];  // zeros before the start, as the format says
  std::size_t at = 0;
};

constexpr std::uint8_t index_bits_for(std::uint32_t count) {
  // Starts at 1 so that a set of one byte still spends an index bit; 5 gives 3 bits, 32 gives 5.
  std::uint8_t bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

// The inner layer's states, one byte at a time.
enum class Expand { plain, after_dle, length_byte, distance_byte };

bool read_sets(State& s) {
  for (int j = 255; j >= 0; --j) {
    FollowerSet& set = s.sets[j];
    std::uint32_t count = 0;
    // Six bits can say up to 63, more than bytes[] holds.
    if (!read(s.in, 6, count) || count > largest_set) return false;
    set.count = static_cast<std::uint8_t>(count);
    set.index_bits = index_bits_for(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t b = 0;
      if (!read(s.in, 8, b)) return false;
      set.bytes[i] = static_cast<std::uint8_t>(b);
    }
  }
  return true;
}

bool emit(State& s, std::uint8_t b) {
  s.window[s.at] = b;
  s.at = (s.at + 1) % window_size;
  return put(s.out, b);
}

}  // namespace

DecodeResult unreduce(const ByteSource& in, std::uint64_t uncompressed_size, int factor,
                      const ByteSink& out) {
  if (factor < 1 || factor > 4) return damaged("unknown compression factor");
  if (uncompressed_size == 0) return {};
  const auto state = new_state<State>();
  if (!state) return damaged("not enough memory");
  State& s = *state;
  s.in.source = &in;
  s.out.sink = &out;
  s.out.left = uncompressed_size;
  if (!read_sets(s)) return damaged("bad follower sets");

  const std::uint32_t length_mask = 0xFFu >> factor;
  const DecodeResult cannot_write{DecodeStatus::sink_failed, "cannot write"};
  Expand state_now = Expand::plain;
  // This follows the coded bytes, DLE, lengths and distances included, not the bytes written out.
  std::uint8_t last = 0;  // the outer layer's previous byte
  std::uint32_t v = 0, length = 0;
  while (s.out.left > 0) {
    // Outer layer: the next byte.
    const FollowerSet& set = s.sets[last];
    std::uint32_t b = 0;
    // Stays 1 for an empty set, which has no flag bit in the stream.
    std::uint32_t plain = 1;
    if (set.count > 0 && !read(s.in, 1, plain)) return damaged("compressed data ends early");
    if (plain) {
      if (!read(s.in, 8, b)) return damaged("compressed data ends early");
    } else {
      std::uint32_t i = 0;
      if (!read(s.in, set.index_bits, i)) return damaged("compressed data ends early");
      // A set of 5 has 3-bit indexes, so 5 to 7 can be read but name nothing.
      if (i >= set.count) return damaged("index past its follower set");
      b = set.bytes[i];
    }
    last = static_cast<std::uint8_t>(b);

    // Inner layer.
    switch (state_now) {
      case Expand::plain:
        if (b == dle) {
          state_now = Expand::after_dle;
        } else if (!emit(s, last)) {
          return cannot_write;
        }
        break;
      case Expand::after_dle:
        if (b == 0) {
          if (!emit(s, dle)) return cannot_write;
          state_now = Expand::plain;
        } else {
          v = b;
          length = v & length_mask;
          state_now = length == length_mask ? Expand::length_byte : Expand::distance_byte;
        }
        break;
      case Expand::length_byte:
        length += b;
        state_now = Expand::distance_byte;
        break;
      case Expand::distance_byte: {
        // With factor 2, V = 0x45 and D = 10 give length 5 and high bits 1: 8 bytes from 267 back.
        const std::size_t distance = ((v >> (8 - factor)) << 8) + b + 1;
        // Distance 4,096 lands on s.at itself, the oldest byte, which is read before emit replaces
        // it.
        std::size_t from = (s.at + window_size - distance) % window_size;
        // Going byte by byte lets a copy read what it has just written: distance 1 repeats the
        // last byte. Checking left here keeps the unsigned count from wrapping below zero.
        for (std::uint32_t n = length + 3; n > 0 && s.out.left > 0; --n) {
          if (!emit(s, s.window[from])) return cannot_write;
          from = (from + 1) % window_size;
        }
        state_now = Expand::plain;
        break;
      }
    }
  }
  // put passes bytes on only when its buffer fills, so the remainder goes out here.
  if (!flush(s.out)) return cannot_write;
  return {};
}

}  // namespace archive
