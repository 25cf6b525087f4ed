// Bits and bytes of the old ZIP methods, read least significant bit first
// from a ByteSource, and decoded bytes gathered for a ByteSink, each
// through a fixed buffer that lives inside the decoder's own state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "archive/zip_streams.h"

namespace archive::zip_bits {

struct BitInput {
  const ByteSource* source = nullptr;
  std::uint64_t bits = 0;  // not yet taken, the next one lowest
  int count = 0;
  std::size_t at = 0, end = 0;
  bool source_done = false;
  std::uint8_t buffer[4096] = {};
};

// Makes sure n (at most 32) bits are ready; false when the compressed data
// ends first.
inline bool need(BitInput& in, int n) {
  while (in.count < n) {
    if (in.at == in.end) {
      if (in.source_done) return false;
      in.end = (*in.source)(in.buffer, sizeof in.buffer);
      in.at = 0;
      if (in.end == 0) {
        in.source_done = true;
        return false;
      }
    }
    in.bits |= static_cast<std::uint64_t>(in.buffer[in.at++]) << in.count;
    in.count += 8;
  }
  return true;
}

// The next n bits as a number (need(n) first).
inline std::uint32_t take(BitInput& in, int n) {
  const auto v = static_cast<std::uint32_t>(in.bits & ((std::uint64_t{1} << n) - 1));
  in.bits >>= n;
  in.count -= n;
  return v;
}

// Reads n bits into v; false at the end of the compressed data.
inline bool read(BitInput& in, int n, std::uint32_t& v) {
  if (!need(in, n)) return false;
  v = take(in, n);
  return true;
}

struct ByteOutput {
  const ByteSink* sink = nullptr;
  std::uint64_t left = 0;  // of the declared size
  std::size_t used = 0;
  bool failed = false;
  std::uint8_t buffer[8192] = {};
};

inline bool flush(ByteOutput& out) {
  if (out.used > 0 && !out.failed) out.failed = !(*out.sink)(out.buffer, out.used);
  out.used = 0;
  return !out.failed;
}

// One decoded byte; the caller stops once left is 0.
inline bool put(ByteOutput& out, std::uint8_t b) {
  out.buffer[out.used++] = b;
  --out.left;
  return out.used < sizeof out.buffer || flush(out);
}

// Several decoded bytes (at most left).
inline bool put_bytes(ByteOutput& out, const std::uint8_t* bytes, std::size_t n) {
  out.left -= n;
  while (n > 0) {
    const std::size_t room = sizeof out.buffer - out.used;
    const std::size_t k = n < room ? n : room;
    std::memcpy(out.buffer + out.used, bytes, k);
    out.used += k;
    bytes += k;
    n -= k;
    if (out.used == sizeof out.buffer && !flush(out)) return false;
  }
  return true;
}

// The decoders' state is taken from malloc, not from operator new: like the
// libraries' own buffers it stays out of the viewer's heap, and its size is
// fixed by the method alone.
struct FreeState {
  void operator()(void* p) const { std::free(p); }
};
template <typename State>
using StatePtr = std::unique_ptr<State, FreeState>;

template <typename State>
StatePtr<State> new_state() {
  void* memory = std::calloc(1, sizeof(State));
  return StatePtr<State>(memory ? new (memory) State{} : nullptr);
}

inline DecodeResult damaged(const char* why) { return {DecodeStatus::damaged, why}; }

}  // namespace archive::zip_bits
