// The Implode decoder on raw streams. The first byte picks the flags (bits
// 1 and 2) and whether good trees of fixed lengths go before the rest (bit
// 7, so that the fuzzer reaches the data and not only the trees); the next
// three give the declared size. The decoder never reads past the stream
// (it sits in a buffer of exactly its size), never writes past the
// declared size, and agrees with a plain bit-by-bit model of the format.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/explode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ModelReader {
  const Bytes& data;
  std::size_t bit = 0;
  bool over = false;
  unsigned get(unsigned n) {  // first bit in bit 0
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= data.size()) {
        over = true;
        return 0;
      }
      v |= ((data[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return v;
  }
};

struct ModelTree {
  std::array<unsigned, 17> count{};
  std::vector<unsigned> sorted;
};

bool model_tree(ModelReader& r, unsigned symbols, ModelTree& t) {
  std::vector<unsigned> lengths;
  const unsigned runs = r.get(8) + 1;
  for (unsigned i = 0; i < runs && !r.over; ++i) {
    const unsigned b = r.get(8);
    lengths.insert(lengths.end(), (b >> 4) + 1, (b & 15) + 1);
  }
  if (r.over || lengths.size() != symbols) return false;
  for (const unsigned l : lengths) ++t.count[l];
  // Kraft's sum, in units of 2^-16: a code is exactly 1.
  unsigned long sum = 0;
  for (unsigned l = 1; l <= 16; ++l) sum += static_cast<unsigned long>(t.count[l]) << (16 - l);
  if (sum != 1ul << 16) return false;
  for (unsigned l = 1; l <= 16; ++l) {
    for (unsigned s = 0; s < symbols; ++s) {
      if (lengths[s] == l) t.sorted.push_back(s);
    }
  }
  return true;
}

// Canonical codes, longest-is-smallest: each bit read is inverted.
unsigned model_symbol(ModelReader& r, const ModelTree& t) {
  unsigned code = 0, first = 0, index = 0;
  for (unsigned l = 1; l <= 16; ++l) {
    code |= r.get(1) ^ 1u;
    if (r.over) return 0;
    if (code - first < t.count[l]) return t.sorted[index + code - first];
    index += t.count[l];
    first = (first + t.count[l]) << 1;
    code <<= 1;
  }
  std::abort();  // a complete code always ends within 16 bits
}

// True with the whole output, false with what came before the damage.
bool model(const Bytes& stream, std::size_t size, std::uint16_t flags, Bytes& out) {
  if (size == 0) return true;
  ModelReader r{stream};
  const bool lit = flags & 4;
  const unsigned low = (flags & 2) ? 7 : 6;
  ModelTree literal, length, distance;
  if ((lit && !model_tree(r, 256, literal)) || !model_tree(r, 64, length) || !model_tree(r, 64, distance))
    return false;
  while (out.size() < size) {
    if (r.get(1)) {
      const unsigned byte = lit ? model_symbol(r, literal) : r.get(8);
      if (r.over) return false;
      out.push_back(static_cast<std::uint8_t>(byte));
      continue;
    }
    unsigned d = r.get(low);
    d |= model_symbol(r, distance) << low;
    unsigned n = model_symbol(r, length);
    if (n == 63) n += r.get(8);
    n += lit ? 3 : 2;
    if (r.over) return false;
    for (unsigned i = 0; i < n && out.size() < size; ++i) {
      const long from = static_cast<long>(out.size()) - static_cast<long>(d) - 1;
      out.push_back(from < 0 ? 0 : out[static_cast<std::size_t>(from)]);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto flags = static_cast<std::uint16_t>(data[0] & 0x06);
  const std::size_t declared =
      std::min<std::size_t>(static_cast<std::size_t>(data[1] | data[2] << 8 | data[3] << 16), 1u << 20);
  Bytes stream;
  if (data[0] & 0x80) {
    if (flags & 4) {
      stream.push_back(0x0F);
      stream.insert(stream.end(), 16, 0xF7);  // 256 codes of 8 bits
    }
    for (int tree = 0; tree < 2; ++tree) stream.insert(stream.end(), {0x03, 0xF5, 0xF5, 0xF5, 0xF5});
  }
  stream.insert(stream.end(), data + 4, data + size);
  stream.shrink_to_fit();

  std::size_t pos = 0;
  Bytes out;
  const auto result = archive::explode(
      [&](std::uint8_t* buffer, std::size_t n) {
        const std::size_t k = std::min(n, stream.size() - pos);
        std::copy_n(stream.data() + pos, k, buffer);
        pos += k;
        return k;
      },
      declared, flags,
      [&](const std::uint8_t* bytes, std::size_t n) {
        if (n == 0 || n > 8192) std::abort();
        out.insert(out.end(), bytes, bytes + n);
        return true;
      });
  if (out.size() > declared) std::abort();

  Bytes expected;
  const bool whole = model(stream, declared, flags, expected);
  if (whole != (result.status == archive::DecodeStatus::ok)) std::abort();
  if (whole) {
    if (out != expected) std::abort();
  } else if (out.size() > expected.size() || !std::equal(out.begin(), out.end(), expected.begin())) {
    std::abort();
  }
  return 0;
}
