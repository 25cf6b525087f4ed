// Test-only encoders for the old ZIP methods Shrink (1) and Reduce (2-5),
// written plainly from the format's description, to make fixtures the
// decoders have never seen; and a small ZIP writer that stores members
// with any method, flags, CRC-32 and sizes, so damaged archives can be
// made on purpose.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/implode_encoder.h"

namespace old_zip {

// Bits least significant first, as every old method writes them.
class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    acc_ |= static_cast<std::uint64_t>(value & ((1u << bits) - 1)) << count_;
    count_ += bits;
    while (count_ >= 8) {
      out_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  std::string finish() {
    if (count_ > 0) out_.push_back(static_cast<char>(acc_ & 0xFF));
    acc_ = 0;
    count_ = 0;
    return out_;
  }

 private:
  std::string out_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

// Shrink: LZW, 9 to 13 bits, 256,1 before the first code that needs one
// more bit, 256,2 (partial clear) when no code is free, and also every
// `clear_every` codes when that is not 0.
inline std::string shrink(std::string_view data, std::size_t clear_every = 0) {
  if (data.empty()) return {};
  constexpr std::uint32_t codes = 8192, first = 257;
  constexpr std::uint16_t none = 0xFFFF;
  std::vector<std::uint16_t> prefix(codes, none);
  std::vector<std::uint8_t> last(codes, 0);
  std::unordered_map<std::uint32_t, std::uint16_t> dictionary;  // prefix << 8 | byte
  const auto key = [](std::uint32_t p, std::uint8_t b) { return p << 8 | b; };
  BitWriter w;
  int bits = 9;
  std::uint32_t next = first;
  const auto lowest_free = [&](std::uint32_t from) {
    while (from < codes && prefix[from] != none) ++from;
    return from;
  };
  const auto emit = [&](std::uint32_t code) {
    while (code >= (1u << bits)) {
      w.put(256, bits);
      w.put(1, bits);
      ++bits;
    }
    w.put(code, bits);
  };
  // Leaves go, as the decoder does it; the dictionary keeps every string
  // code that is still given, but never one that names itself.
  const auto clear = [&] {
    w.put(256, bits);
    w.put(2, bits);
    std::vector<bool> extended(codes, false);
    for (std::uint32_t c = first; c < codes; ++c) {
      if (prefix[c] != none) extended[prefix[c]] = true;
    }
    for (std::uint32_t c = first; c < codes; ++c) {
      if (!extended[c]) prefix[c] = none;
    }
    dictionary.clear();
    for (std::uint32_t c = first; c < codes; ++c) {
      if (prefix[c] != none && prefix[c] != c) dictionary.emplace(key(prefix[c], last[c]), c);
    }
    next = lowest_free(first);
  };
  const auto add = [&](std::uint32_t p, std::uint8_t b) {
    prefix[next] = static_cast<std::uint16_t>(p);
    last[next] = b;
    if (p != next) dictionary.emplace(key(p, b), static_cast<std::uint16_t>(next));
    next = lowest_free(next + 1);
  };

  std::uint32_t current = static_cast<std::uint8_t>(data[0]);
  std::size_t since_clear = 0;
  for (std::size_t i = 1; i < data.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(data[i]);
    const auto it = dictionary.find(key(current, b));
    if (it != dictionary.end()) {
      current = it->second;
      continue;
    }
    emit(current);
    ++since_clear;
    if (next >= codes || (clear_every != 0 && since_clear >= clear_every)) {
      clear();
      since_clear = 0;
    }
    add(current, b);
    current = b;
  }
  emit(current);
  return w.finish();
}

// Reduce with compression factor 1 to 4: repeats of at least 3 bytes found
// through a hash of 3 bytes (at most `longest` bytes long, never longer
// than their distance, and reaching into the zeros before the start when
// `use_zeros_before_start`), then follower sets of up to `set_size` bytes
// for each byte value, picked by how often each byte follows it.
inline std::string reduce(std::string_view data, int factor, std::size_t set_size = 32,
                          bool use_zeros_before_start = true) {
  constexpr std::uint8_t dle = 144;
  const std::uint32_t mask = 0xFFu >> factor;
  const std::size_t max_distance = std::size_t{256} << factor;
  const std::size_t max_length = mask + 255 + 3;
  const std::size_t lead = 4096;  // zeros before the start
  std::string padded(lead, '\0');
  padded.append(data);
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(padded[i]); };

  // Inner layer.
  std::vector<std::uint8_t> inner;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> seen;
  const auto hash_at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(at(i)) << 16 | static_cast<std::uint32_t>(at(i + 1)) << 8 | at(i + 2);
  };
  if (use_zeros_before_start) {
    for (std::size_t i = lead - max_distance; i < lead; ++i) seen[0].push_back(i);
  }
  const std::size_t end = padded.size();
  for (std::size_t i = lead; i < end;) {
    std::size_t best_length = 0, best_distance = 0;
    if (i + 3 <= end) {
      auto& chain = seen[hash_at(i)];
      int tries = 0;
      for (auto it = chain.rbegin(); it != chain.rend() && tries < 64; ++it, ++tries) {
        const std::size_t distance = i - *it;
        if (distance > max_distance) break;
        std::size_t length = 0;
        const std::size_t limit = std::min({max_length, distance, end - i});
        while (length < limit && padded[*it + length] == padded[i + length]) ++length;
        // DLE 0 is the byte 144 itself: a repeat of 3 within 256 bytes
        // would be written that way, so it needs one more byte.
        if (length == 3 && distance <= 256) continue;
        if (length >= 3 && length > best_length) {
          best_length = length;
          best_distance = distance;
        }
      }
    }
    const std::size_t step = best_length >= 3 ? best_length : 1;
    if (best_length >= 3) {
      const std::uint32_t extra = static_cast<std::uint32_t>(best_length - 3);
      const std::uint32_t high = static_cast<std::uint32_t>((best_distance - 1) >> 8);
      inner.push_back(dle);
      inner.push_back(static_cast<std::uint8_t>(high << (8 - factor) | std::min(extra, mask)));
      if (extra >= mask) inner.push_back(static_cast<std::uint8_t>(extra - mask));
      inner.push_back(static_cast<std::uint8_t>((best_distance - 1) & 0xFF));
    } else if (at(i) == dle) {
      inner.push_back(dle);
      inner.push_back(0);
    } else {
      inner.push_back(at(i));
    }
    for (std::size_t k = i; k < i + step; ++k) {
      if (k + 3 <= end) seen[hash_at(k)].push_back(k);
    }
    i += step;
  }

  // Outer layer: the sets, then each byte after the one before it.
  std::array<std::array<std::size_t, 256>, 256> follows{};
  std::uint8_t previous = 0;
  for (const std::uint8_t b : inner) {
    ++follows[previous][b];
    previous = b;
  }
  std::array<std::vector<std::uint8_t>, 256> sets;
  for (std::size_t j = 0; j < 256; ++j) {
    std::vector<std::uint8_t> by_count;
    for (std::size_t b = 0; b < 256; ++b) {
      if (follows[j][b] > 0) by_count.push_back(static_cast<std::uint8_t>(b));
    }
    std::stable_sort(by_count.begin(), by_count.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return follows[j][a] > follows[j][b]; });
    if (by_count.size() > set_size) by_count.resize(set_size);
    sets[j] = by_count;
  }
  const auto index_bits = [](std::size_t n) {
    int bits = 1;
    while ((std::size_t{1} << bits) < n) ++bits;
    return bits;
  };
  BitWriter w;
  for (std::size_t j = 256; j-- > 0;) {
    w.put(static_cast<std::uint32_t>(sets[j].size()), 6);
    for (const std::uint8_t b : sets[j]) w.put(b, 8);
  }
  previous = 0;
  for (const std::uint8_t b : inner) {
    const auto& set = sets[previous];
    if (set.empty()) {
      w.put(b, 8);
    } else {
      const auto it = std::find(set.begin(), set.end(), b);
      if (it == set.end()) {
        w.put(1, 1);
        w.put(b, 8);
      } else {
        w.put(0, 1);
        w.put(static_cast<std::uint32_t>(it - set.begin()), index_bits(set.size()));
      }
    }
    previous = b;
  }
  return w.finish();
}

inline std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One member of a ZIP written byte by byte: the compressed bytes as given,
// the method, flags, CRC-32 and sizes as the headers shall say.
struct RawMember {
  std::string name;
  std::uint16_t method = 0;
  std::string compressed;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // uncompressed, as declared
  std::uint16_t flags = 0;
};

// `data` imploded (method 6) by the Implode test encoder, with the
// general-purpose flags for its window and trees.
inline std::string implode(std::string_view data, std::uint16_t flags) {
  const test_support::Bytes bytes(data.begin(), data.end());
  const test_support::Bytes packed = test_support::implode(bytes, flags);
  return std::string(packed.begin(), packed.end());
}

// A member packed by the encoder for its method (0 stored, 1 Shrink, 2-5
// Reduce, 6 Implode with `flags`), its CRC-32 and size true.
inline RawMember packed(std::string name, std::uint16_t method, std::string_view data,
                        std::uint16_t flags = 0) {
  RawMember m;
  m.name = std::move(name);
  m.method = method;
  m.flags = flags;
  m.compressed = method == 0   ? std::string(data)
                 : method == 1 ? shrink(data)
                 : method == 6 ? implode(data, flags)
                               : reduce(data, method - 1);
  m.crc = crc32(data);
  m.size = static_cast<std::uint32_t>(data.size());
  return m;
}

inline std::string zip_archive(const std::vector<RawMember>& members, std::string_view comment = {}) {
  std::string out, central;
  const auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  constexpr std::uint32_t dos_time = (12u << 11) | (30u << 5);                  // 12:30
  constexpr std::uint32_t dos_date = ((1992u - 1980u) << 9) | (3u << 5) | 14u;  // 14 Mar 1992
  for (const auto& m : members) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto fields = [&](std::string& s) {
      u16(s, 10);  // version needed: 1.0
      u16(s, m.flags);
      u16(s, m.method);
      u16(s, dos_time);
      u16(s, dos_date);
      u32(s, m.crc);
      u32(s, static_cast<std::uint32_t>(m.compressed.size()));
      u32(s, m.size);
      u16(s, static_cast<std::uint32_t>(m.name.size()));
      u16(s, 0);  // extra field
    };
    u32(out, 0x04034b50);
    fields(out);
    out += m.name;
    out += m.compressed;
    u32(central, 0x02014b50);
    u16(central, 10);  // made by: MS-DOS, 1.0
    fields(central);
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, 0);  // external attributes
    u32(central, offset);
    central += m.name;
  }
  const auto central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<std::uint32_t>(members.size()));
  u16(out, static_cast<std::uint32_t>(members.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, central_at);
  u16(out, static_cast<std::uint32_t>(comment.size()));
  out += comment;
  return out;
}

// An archive made from a fuzzer's input: `body` split into up to three
// members named prefix + "M0.ANS" ..., each packed with a method (stored,
// Shrink, Reduce 1-4, Implode with its window and trees) that its first
// byte picks; `mode` picks the number of members and, with its high bit, a
// byte of the archive to flip.
inline std::string archive_from_fuzz_input(const std::string& body, std::uint8_t mode,
                                           const std::string& prefix = {}) {
  constexpr std::uint16_t methods[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 6};
  constexpr std::uint16_t flags[] = {0, 0, 0, 0, 0, 0, 0, 2, 4, 6};
  std::vector<RawMember> members;
  const std::size_t parts = 1 + mode % 3;
  const std::size_t piece = body.size() / parts;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::string data = body.substr(i * piece, i + 1 == parts ? std::string::npos : piece);
    const std::size_t pick = (data.empty() ? i : static_cast<std::uint8_t>(data[0]) + i) % 10;
    members.push_back(packed(prefix + "M" + std::to_string(i) + ".ANS", methods[pick], data, flags[pick]));
  }
  std::string zip = zip_archive(members);
  if (mode & 0x80) zip[(body.size() * 31 + mode) % zip.size()] ^= static_cast<char>(mode >> 3 | 1);
  return zip;
}

}  // namespace old_zip
