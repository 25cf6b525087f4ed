// The byte source and sink that the decoders of the old ZIP methods (Shrink,
// Reduce, Implode) read from and write to. Each decoder is a pure function
// over these: no global state, memory bounded by the method, not by what the
// archive claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace archive {

// Pulls compressed bytes: fills up to n bytes of buffer and returns how many;
// 0 means the member's compressed data has ended.
using ByteSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t n)>;

// Takes decoded bytes; returns false when it could not take them (the disk
// is full, say), which stops the decoder.
using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

enum class DecodeStatus {
  ok,           // exactly the declared number of bytes was written
  damaged,      // the stream is not valid data of its method
  sink_failed,  // the sink refused bytes
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::ok;
  std::string reason;  // what was wrong, for messages ("undefined code", ...)
};

}  // namespace archive
