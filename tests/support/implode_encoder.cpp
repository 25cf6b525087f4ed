#include "support/implode_encoder.h"

#include <algorithm>
#include <queue>
#include <stdexcept>

namespace test_support {

void BitWriter::put(std::uint32_t value, unsigned bits) {
  for (unsigned i = 0; i < bits; ++i) {
    if (used_ == 0) out_.push_back(0);
    out_.back() = static_cast<std::uint8_t>(out_.back() | (((value >> i) & 1u) << used_));
    used_ = (used_ + 1) & 7;
  }
}

Bytes BitWriter::bytes() const { return out_; }

unsigned implode_min_match(std::uint16_t flags) { return (flags & 4) ? 3 : 2; }
unsigned implode_max_match(std::uint16_t flags) { return implode_min_match(flags) + 63 + 255; }

std::vector<std::uint8_t> code_lengths(const std::vector<std::uint64_t>& freq) {
  std::vector<std::uint64_t> weight(freq);
  for (auto& w : weight) ++w;  // every symbol needs a code
  for (;;) {
    // Huffman's construction: parent links, then each leaf's depth.
    const std::size_t n = weight.size();
    std::vector<std::size_t> parent(2 * n, 0);
    using Node = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (std::size_t i = 0; i < n; ++i) queue.push({weight[i], i});
    std::size_t next = n;
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    const std::size_t root = next - 1;
    std::vector<std::uint8_t> lengths(n);
    bool fits = true;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned depth = 0;
      for (std::size_t k = i; k != root; k = parent[k]) ++depth;
      if (depth > 16) fits = false;
      lengths[i] = static_cast<std::uint8_t>(depth);
    }
    if (fits) return lengths;
    for (auto& w : weight) w = w / 2 + 1;  // flatter weights, shallower tree
  }
}

Bytes tree_description(const std::vector<std::uint8_t>& lengths) {
  Bytes out(1);  // then the number of runs - 1
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t n = 1;
    while (n < 16 && i + n < lengths.size() && lengths[i + n] == lengths[i]) ++n;
    out.push_back(static_cast<std::uint8_t>((n - 1) << 4 | (lengths[i] - 1u)));
    i += n;
  }
  out[0] = static_cast<std::uint8_t>(out.size() - 2);
  return out;
}

ShannonFano shannon_fano(const std::vector<std::uint8_t>& lengths) {
  // Canonical codes (shorter first, then by value), complemented: the
  // longest codes get the smallest values.
  ShannonFano code{lengths, std::vector<std::uint32_t>(lengths.size())};
  std::uint32_t next = 0;
  for (unsigned l = 1; l <= 16; ++l, next <<= 1) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == l) code.codes[s] = ~next++ & ((1u << l) - 1);
    }
  }
  return code;
}

void ShannonFano::put(BitWriter& bits, unsigned value) const {
  for (unsigned b = lengths[value]; b-- > 0;) bits.put((codes[value] >> b) & 1u, 1);  // first bit first
}

std::vector<ImplodeToken> implode_tokens(const Bytes& data, std::uint16_t flags) {
  const std::size_t window = (flags & 2) ? 8192 : 4096;
  const std::size_t min = implode_min_match(flags);
  const std::size_t max = implode_max_match(flags);
  const auto key = [&](std::size_t i) -> std::size_t {
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(data[k]); };
    if (min == 2) return at(i) | at(i + 1) << 8;
    return ((at(i) << 16 | at(i + 1) << 8 | at(i + 2)) * 2654435761u) >> 16 & 0xFFFF;
  };
  std::vector<long> head(65536, -1);
  std::vector<long> prev(data.size(), -1);
  const auto insert = [&](std::size_t i) {
    if (i + min > data.size()) return;
    prev[i] = head[key(i)];
    head[key(i)] = static_cast<long>(i);
  };

  std::vector<ImplodeToken> tokens;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t best = 0;
    std::size_t best_distance = 0;
    if (i + min <= data.size()) {
      const std::size_t limit = std::min(max, data.size() - i);
      int chain = 256;
      for (long c = head[key(i)]; c >= 0 && i - static_cast<std::size_t>(c) <= window && chain-- > 0;
           c = prev[static_cast<std::size_t>(c)]) {
        const auto from = static_cast<std::size_t>(c);
        std::size_t n = 0;
        while (n < limit && data[from + n] == data[i + n]) ++n;
        if (n > best) {
          best = n;
          best_distance = i - from;
        }
      }
    }
    if (best >= min) {
      tokens.push_back({0, static_cast<unsigned>(best), static_cast<unsigned>(best_distance)});
      for (std::size_t k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      tokens.push_back({data[i], 0, 0});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

Bytes implode_stream(const std::vector<ImplodeToken>& tokens, std::uint16_t flags) {
  const bool literal_tree = (flags & 4) != 0;
  const unsigned low_bits = (flags & 2) ? 7 : 6;
  const unsigned min = implode_min_match(flags);
  std::vector<std::uint64_t> literal_freq(256), length_freq(64), distance_freq(64);
  for (const auto& t : tokens) {
    if (t.length == 0) {
      ++literal_freq[t.literal];
    } else {
      ++length_freq[std::min(t.length - min, 63u)];
      ++distance_freq[(t.distance - 1) >> low_bits];
    }
  }
  const auto literal_code = shannon_fano(code_lengths(literal_freq));
  const auto length_code = shannon_fano(code_lengths(length_freq));
  const auto distance_code = shannon_fano(code_lengths(distance_freq));

  Bytes out;
  const auto append = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  if (literal_tree) append(tree_description(literal_code.lengths));
  append(tree_description(length_code.lengths));
  append(tree_description(distance_code.lengths));

  BitWriter bits;
  for (const auto& t : tokens) {
    if (t.length == 0) {
      bits.put(1, 1);
      if (literal_tree) {
        literal_code.put(bits, t.literal);
      } else {
        bits.put(t.literal, 8);
      }
      continue;
    }
    bits.put(0, 1);
    const unsigned d = t.distance - 1;
    bits.put(d & ((1u << low_bits) - 1), low_bits);
    distance_code.put(bits, d >> low_bits);
    const unsigned l = t.length - min;
    length_code.put(bits, std::min(l, 63u));
    if (l >= 63) bits.put(l - 63, 8);
  }
  append(bits.bytes());
  return out;
}

Bytes implode(const Bytes& data, std::uint16_t flags) {
  return implode_stream(implode_tokens(data, flags), flags);
}

std::uint32_t crc32(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

Bytes one_member_zip(const std::string& name, const Bytes& raw, std::uint16_t method, std::uint16_t flags,
                     std::uint32_t crc, std::uint32_t size) {
  Bytes out;
  const auto u16 = [&](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const auto common = [&]() {  // version needed .. name length
    u16(10);
    u16(flags);
    u16(method);
    u16(0);       // time
    u16(0x2821);  // date: 1 January 2000
    u32(crc);
    u32(static_cast<std::uint32_t>(raw.size()));
    u32(size);
    u16(static_cast<unsigned>(name.size()));
  };
  u32(0x04034b50);
  common();
  u16(0);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), raw.begin(), raw.end());

  const auto directory = static_cast<std::uint32_t>(out.size());
  u32(0x02014b50);
  u16(10);  // made by
  common();
  u16(0);  // extra
  u16(0);  // comment
  u16(0);  // disk
  u16(0);  // internal attributes
  u32(0);  // external attributes
  u32(0);  // local header offset
  out.insert(out.end(), name.begin(), name.end());
  const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory;

  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(1);
  u16(1);
  u32(directory_size);
  u32(directory);
  u16(0);
  return out;
}

}  // namespace test_support
