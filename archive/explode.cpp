#include "archive/explode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "zip_bit_input.h"

namespace archive {
namespace {

constexpr int max_code_bits = 16;
// Codes up to this many bits are found with one table look-up; longer ones
// are walked bit by bit.
constexpr int fast_bits = 10;
constexpr unsigned fast_mask = (1u << fast_bits) - 1;

constexpr unsigned window_size = 8192;  // the larger window; the 4 KB one fits in it
constexpr unsigned window_mask = window_size - 1;

// The stream's bits in the order they were packed: the first bit is bit 0
// of the first byte. Past the end of the data the reader supplies zero
// bits and counts them, so that a decoder can look ahead freely and learn
// afterwards whether it used one.
class BitReader {
 public:
  explicit BitReader(const ByteSource& source) : source_(source) {}

  // Makes at least 57 bits available.
  void refill() {
    if constexpr (std::endian::native == std::endian::little) {
      if (end_ - pos_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, buffer_.data() + pos_, sizeof word);
        const unsigned k = (63 - count_) >> 3;  // whole bytes that fit
        bits_ |= (word & ((std::uint64_t{1} << (8 * k)) - 1)) << count_;
        pos_ += k;
        count_ += 8 * k;
        return;
      }
    }
    while (count_ <= 56) {
      if (pos_ == end_ && !fill()) {
        padding_ += 8;  // zero bits, already in place
      } else {
        bits_ |= std::uint64_t{buffer_[pos_++]} << count_;
      }
      count_ += 8;
    }
  }
  std::uint64_t peek() const { return bits_; }
  void drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  unsigned take(unsigned n) {
    const auto v = static_cast<unsigned>(bits_ & ((std::uint64_t{1} << n) - 1));
    drop(n);
    return v;
  }
  // True once a bit past the end of the data has been taken.
  bool overrun() const { return count_ < padding_; }

 private:
  bool fill() {
    if (ended_) return false;
    pos_ = 0;
    end_ = std::min(source_(buffer_.data(), buffer_.size()), buffer_.size());
    if (end_ == 0) ended_ = true;
    return !ended_;
  }

  const ByteSource& source_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;    // bits held in bits_
  unsigned padding_ = 0;  // of which this many, at the top, lie past the end
};

// A Shannon-Fano code as the decoder uses it. PKZIP gives the longest codes
// the smallest values, the reverse of a canonical Huffman code with the
// same lengths: the two are each other's complement, so the decoder inverts
// the bits it reads and walks a canonical code.
struct Tree {
  std::array<std::uint16_t, 1u << fast_bits> fast{};     // (length << 8) | symbol; 0: a longer code
  std::array<std::uint16_t, max_code_bits + 1> count{};  // codes of each length
  std::array<std::uint8_t, 256> sorted{};                // symbols by length, then by value
};

// Reads a tree description: a byte giving the number of bytes that follow,
// less one; each of those gives (count - 1) << 4 | (length - 1) for a run of
// symbols. The lengths must cover exactly `symbols` values and form a
// complete prefix code.
bool read_tree(BitReader& bits, unsigned symbols, Tree& tree, std::string& why) {
  std::array<std::uint8_t, 256> length{};
  bits.refill();
  const unsigned runs = bits.take(8) + 1;
  unsigned filled = 0;
  for (unsigned i = 0; i < runs; ++i) {
    bits.refill();
    const unsigned b = bits.take(8);
    const unsigned n = (b >> 4) + 1;
    if (filled + n > symbols) {
      why = "Shannon-Fano tree has too many codes";
      return false;
    }
    std::fill_n(length.begin() + filled, n, static_cast<std::uint8_t>((b & 15) + 1));
    filled += n;
  }
  if (bits.overrun()) {
    why = "compressed data ends early";
    return false;
  }
  if (filled != symbols) {
    why = "Shannon-Fano tree has too few codes";
    return false;
  }

  for (unsigned s = 0; s < symbols; ++s) ++tree.count[length[s]];
  long left = 1;  // codes of the current length still free
  for (std::size_t len = 1; len <= max_code_bits; ++len) {
    left = left * 2 - tree.count[len];
    if (left < 0) break;
  }
  if (left != 0) {
    why = "Shannon-Fano tree is not a code";
    return false;
  }

  std::array<unsigned, max_code_bits + 2> offset{};
  for (std::size_t len = 1; len <= max_code_bits; ++len) offset[len + 1] = offset[len] + tree.count[len];
  for (unsigned s = 0; s < symbols; ++s) tree.sorted[offset[length[s]]++] = static_cast<std::uint8_t>(s);

  // Canonical codes in order; a code is read first bit first, so its table
  // index is the code with its bits reversed.
  unsigned code = 0;
  unsigned k = 0;
  for (unsigned len = 1; len <= max_code_bits; ++len, code <<= 1) {
    for (unsigned i = 0; i < tree.count[len]; ++i, ++code, ++k) {
      if (len > fast_bits) continue;
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      const auto entry = static_cast<std::uint16_t>(len << 8 | tree.sorted[k]);
      for (unsigned j = reversed; j <= fast_mask; j += 1u << len) tree.fast[j] = entry;
    }
  }
  return true;
}

unsigned decode_long(BitReader& bits, const Tree& tree) {
  const std::uint64_t inverted = ~bits.peek();
  unsigned code = 0;
  unsigned first = 0;
  unsigned index = 0;
  for (unsigned len = 1; len <= max_code_bits; ++len) {
    code |= static_cast<unsigned>(inverted >> (len - 1)) & 1u;
    const unsigned n = tree.count[len];
    if (code - first < n) {
      bits.drop(len);
      return tree.sorted[index + code - first];
    }
    index += n;
    first = (first + n) << 1;
    code <<= 1;
  }
  return 0;  // not reached: the code is complete
}

inline unsigned decode(BitReader& bits, const Tree& tree) {
  const unsigned entry = tree.fast[~bits.peek() & fast_mask];
  if (entry == 0) return decode_long(bits, tree);
  bits.drop(entry >> 8);
  return entry & 0xFF;
}

struct State {
  Tree literal;
  Tree length;
  Tree distance;
  std::array<std::uint8_t, window_size> window{};  // zeros: what lies before the output
};

DecodeResult damaged(std::string why) { return {DecodeStatus::damaged, std::move(why)}; }

}  // namespace

DecodeResult explode(const ByteSource& in, std::uint64_t uncompressed_size,
                     std::uint16_t general_purpose_flags, const ByteSink& out) {
  if (uncompressed_size == 0) return {};
  const bool literal_tree = (general_purpose_flags & implode_literal_tree) != 0;
  const unsigned low_bits = (general_purpose_flags & implode_8k_window) ? 7 : 6;
  const unsigned min_match = literal_tree ? 3 : 2;

  // From malloc, like the other decoders' state: off the viewer's heap.
  const auto state = zip_bits::new_state<State>();
  if (!state) return damaged("not enough memory");
  BitReader bits(in);
  std::string why;
  if ((literal_tree && !read_tree(bits, 256, state->literal, why)) ||
      !read_tree(bits, 64, state->length, why) || !read_tree(bits, 64, state->distance, why)) {
    return damaged(why);
  }

  std::uint8_t* const window = state->window.data();
  unsigned w = 0;  // next place in the window
  std::uint64_t left = uncompressed_size;
  const auto flush = [&]() { return out(window, w); };
  const auto sink_failed = DecodeResult{DecodeStatus::sink_failed, "output refused"};

  while (left > 0) {
    bits.refill();  // enough for the longest token, 48 bits
    if (bits.take(1)) {
      const unsigned byte = literal_tree ? decode(bits, state->literal) : bits.take(8);
      if (bits.overrun()) return damaged("compressed data ends early");
      window[w++] = static_cast<std::uint8_t>(byte);
      --left;
      if (w == window_size) {
        if (!flush()) return sink_failed;
        w = 0;
      }
      continue;
    }
    unsigned distance = bits.take(low_bits);
    distance |= decode(bits, state->distance) << low_bits;
    unsigned length = decode(bits, state->length);
    if (length == 63) length += bits.take(8);
    length += min_match;
    if (bits.overrun()) return damaged("compressed data ends early");

    const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(length, left));
    left -= n;
    unsigned from = (w - distance - 1) & window_mask;
    const bool apart = from < w ? from + n <= w : w + n <= from;
    if (apart && from + n <= window_size && w + n < window_size) {
      std::memcpy(window + w, window + from, n);
      w += n;
      continue;
    }
    for (unsigned i = 0; i < n; ++i) {
      window[w] = window[from];
      from = (from + 1) & window_mask;
      if (++w == window_size) {
        if (!flush()) return sink_failed;
        w = 0;
      }
    }
  }
  if (w > 0 && !flush()) return sink_failed;
  return {};
}

}  // namespace archive
