// A decoder's byte source over bytes in memory, for tests, fuzzers and
// benchmarks of the old ZIP methods.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "archive/zip_streams.h"

namespace test_support {

// Hands `data` (a std::string or a byte vector, which must outlive the
// source) over at most `chunk` bytes a read, from `at` on, so a small chunk
// crosses every read boundary somewhere; never more than the data holds.
template <typename Bytes>
archive::ByteSource source_of(const Bytes& data, std::size_t& at,
                              std::size_t chunk = std::numeric_limits<std::size_t>::max()) {
  return [&data, &at, chunk](std::uint8_t* buffer, std::size_t n) {
    const std::size_t take = std::min({n, chunk, data.size() - at});
    if (take > 0) std::memcpy(buffer, data.data() + at, take);
    at += take;
    return take;
  };
}

}  // namespace test_support
