// A plain Imploding encoder (ZIP method 6) for tests: greedy matching over
// hash chains, Huffman code lengths for the Shannon-Fano trees. Also the
// pieces a test needs to hand-make streams, and a one-member ZIP around one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// Packs bits first bit in bit 0, as the ZIP methods of PKZIP 1.x do.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned bits);
  // The bytes so far, the last one padded with zero bits.
  Bytes bytes() const;

 private:
  Bytes out_;
  unsigned used_ = 0;  // bits of the last byte in use
};

// One step of an imploded stream: a literal, or `length` bytes copied from
// `distance` bytes back (1 = the byte just written).
struct ImplodeToken {
  std::uint8_t literal = 0;
  unsigned length = 0;  // 0 for a literal
  unsigned distance = 0;
};

// The longest copy a token can give: 63 + 255 over the minimum.
unsigned implode_max_match(std::uint16_t flags);
unsigned implode_min_match(std::uint16_t flags);

// Code lengths (at most 16 bits) of a complete prefix code for `freq`, one
// per symbol; every symbol gets a code, used or not.
std::vector<std::uint8_t> code_lengths(const std::vector<std::uint64_t>& freq);

// A tree as the stream stores it: a byte of run count - 1, then one byte
// per run of equal lengths, (count - 1) << 4 | (length - 1).
Bytes tree_description(const std::vector<std::uint8_t>& lengths);

// The Shannon-Fano code of the given lengths, as PKZIP assigns it.
struct ShannonFano {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint32_t> codes;
  void put(BitWriter& bits, unsigned value) const;
};
ShannonFano shannon_fano(const std::vector<std::uint8_t>& lengths);

// The tokens a greedy matcher finds in `data`.
std::vector<ImplodeToken> implode_tokens(const Bytes& data, std::uint16_t flags);

// A whole stream for the tokens: the trees fitted to them, then the tokens.
Bytes implode_stream(const std::vector<ImplodeToken>& tokens, std::uint16_t flags);

// `data` imploded with the given general-purpose flags (bits 1 and 2).
Bytes implode(const Bytes& data, std::uint16_t flags);

std::uint32_t crc32(const Bytes& data);

// A ZIP of one member whose compressed bytes are `raw`.
Bytes one_member_zip(const std::string& name, const Bytes& raw, std::uint16_t method, std::uint16_t flags,
                     std::uint32_t crc, std::uint32_t size);

}  // namespace test_support
