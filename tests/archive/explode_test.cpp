// Exploding (ZIP method 6): round trips through the test encoder for the
// four flag combinations, a stream made bit by bit, Info-ZIP unzip reading
// the encoder's output, and damaged streams.
#include "archive/explode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/byte_streams.h"
#include "support/implode_encoder.h"
#include "support/scratch_dir.h"

using archive::DecodeStatus;
using test_support::Bytes;

namespace {

constexpr std::uint16_t all_flags[] = {0, 2, 4, 6};

struct Decoded {
  archive::DecodeResult result;
  Bytes out;
  int sink_calls = 0;
};

// Decodes `stream`, handed over `chunk` bytes at a time; the source never
// gives more than the stream holds.
Decoded run_explode(const Bytes& stream, std::uint64_t size, std::uint16_t flags,
                    std::size_t chunk = 1 << 20) {
  Decoded d;
  std::size_t pos = 0;
  const archive::ByteSource source = test_support::source_of(stream, pos, chunk);
  const archive::ByteSink sink = [&](const std::uint8_t* data, std::size_t n) {
    ++d.sink_calls;
    d.out.insert(d.out.end(), data, data + n);
    return true;
  };
  d.result = archive::explode(source, size, flags, sink);
  return d;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes repeated(const Bytes& block, int times) {
  Bytes b;
  for (int i = 0; i < times; ++i) b.insert(b.end(), block.begin(), block.end());
  return b;
}

Bytes text() {
  std::string s;
  for (int i = 0; i < 300; ++i) {
    s += "\x1b[1;3" + std::to_string(i % 8) + "mThe quick brown fox " + std::to_string(i * 37 % 101) +
         " jumps over the lazy dog.\r\n";
  }
  return bytes_of(s);
}

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> inputs() {
  Bytes all256(512);
  for (std::size_t i = 0; i < all256.size(); ++i) all256[i] = static_cast<std::uint8_t>(i);
  Bytes runs = repeated(bytes_of("a"), 10000);
  const Bytes b = repeated(bytes_of("b"), 700);
  runs.insert(runs.end(), b.begin(), b.end());
  runs.push_back('c');
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"runs", runs},
      {"all 256 values", all256},
      {"text", text()},
      {"random 100 KB", random_bytes(100000, 1)},
      // Copies from exactly 4 KB and 8 KB back, over the window's wrap.
      {"4 KB period", repeated(random_bytes(4096, 2), 4)},
      {"8 KB period", repeated(random_bytes(8192, 3), 3)},
  };
}

TEST(Explode, RoundTripsEveryInputWithEveryFlagCombination) {
  for (const auto& input : inputs()) {
    for (const std::uint16_t flags : all_flags) {
      SCOPED_TRACE(std::string(input.name) + ", flags " + std::to_string(flags));
      const Bytes stream = test_support::implode(input.data, flags);
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        const Decoded d = run_explode(stream, input.data.size(), flags, chunk);
        EXPECT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
        EXPECT_TRUE(d.out == input.data) << "chunk " << chunk;
      }
    }
  }
}

TEST(Explode, EncoderUsesCopiesWhereTheInputRepeats) {
  // Otherwise the round trips would test only literals.
  for (const std::uint16_t flags : all_flags) {
    EXPECT_LT(test_support::implode(repeated(bytes_of("a"), 10000), flags).size(), 200u) << flags;
    EXPECT_LT(test_support::implode(text(), flags).size(), text().size() / 4) << flags;
  }
  // A copy of exactly the window's size only where the window holds it.
  const Bytes period8k = repeated(random_bytes(8192, 3), 3);
  EXPECT_LT(test_support::implode(period8k, 2).size(), 10000u);
  EXPECT_GT(test_support::implode(period8k, 0).size(), 20000u);
}

// Two trees with every length and distance symbol 6 bits long: the code of
// symbol s is then 63 - s, sent first bit first.
Bytes uniform_two_trees() { return {0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x03, 0xF5, 0xF5, 0xF5, 0xF5}; }

void put_msb_first(test_support::BitWriter& bits, unsigned value, unsigned n) {
  for (unsigned b = n; b-- > 0;) bits.put((value >> b) & 1u, 1);
}

TEST(Explode, ReadsAStreamMadeBitByBit) {
  // 4 KB window, no literal tree: "A", "B", then a copy of 5 bytes from 2
  // back, then a copy of 2 + 63 + 10 bytes from 1 back.
  test_support::BitWriter bits;
  bits.put(1, 1);
  bits.put('A', 8);
  bits.put(1, 1);
  bits.put('B', 8);
  bits.put(0, 1);
  bits.put(1, 6);              // distance - 1, low 6 bits
  put_msb_first(bits, 63, 6);  // distance - 1, upper bits: 0
  put_msb_first(bits, 60, 6);  // length - 2 = 3
  bits.put(0, 1);
  bits.put(0, 6);
  put_msb_first(bits, 63, 6);
  put_msb_first(bits, 0, 6);  // length symbol 63: a byte follows
  bits.put(10, 8);
  Bytes stream = uniform_two_trees();
  const Bytes data = bits.bytes();
  stream.insert(stream.end(), data.begin(), data.end());

  const std::string expected = "ABABABA" + std::string(75, 'A');
  const Decoded d = run_explode(stream, expected.size(), 0);
  EXPECT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
  EXPECT_EQ(std::string(d.out.begin(), d.out.end()), expected);
}

TEST(Explode, CopiesFromBeforeTheStartReadZeros) {
  for (const std::uint16_t flags : all_flags) {
    SCOPED_TRACE(flags);
    const unsigned window = (flags & 2) ? 8192 : 4096;
    const unsigned min = test_support::implode_min_match(flags);
    // Four zeros from before the start, an "x", then a copy reaching back
    // over it into the zeros; last, the farthest copy while the output is
    // still shorter than the window.
    const std::vector<test_support::ImplodeToken> tokens = {
        {0, min + 1, 5}, {'x', 0, 0}, {0, min, min}, {0, min, window}};
    Bytes expected(min + 1, 0);
    expected.push_back('x');
    for (unsigned i = 0; i < min; ++i) expected.push_back(expected[expected.size() - min]);
    expected.insert(expected.end(), min, 0);
    const Decoded d = run_explode(test_support::implode_stream(tokens, flags), expected.size(), flags);
    EXPECT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
    EXPECT_TRUE(d.out == expected);
  }
}

TEST(Explode, StopsAtTheDeclaredSize) {
  // A declared size that ends inside a copy: the output ends there. (The
  // caller's CRC-32 tells a short declared size from the real one.)
  for (const std::uint16_t flags : all_flags) {
    const Bytes data = text();
    const Bytes stream = test_support::implode(data, flags);
    for (const std::size_t size : {std::size_t{1}, std::size_t{1000}, data.size() - 1}) {
      const Decoded d = run_explode(stream, size, flags);
      EXPECT_EQ(d.result.status, DecodeStatus::ok) << flags << " " << size;
      EXPECT_TRUE(d.out == Bytes(data.begin(), data.begin() + static_cast<long>(size)))
          << flags << " " << size;
    }
  }
}

TEST(Explode, DataThatEndsEarlyIsDamage) {
  for (const std::uint16_t flags : all_flags) {
    SCOPED_TRACE(flags);
    Bytes data = text();
    data.resize(1500);
    const Bytes stream = test_support::implode(data, flags);
    // More output declared than the data holds.
    for (const std::uint64_t size : {std::uint64_t{data.size() + 1}, std::uint64_t{1} << 40}) {
      const Decoded d = run_explode(stream, size, flags);
      EXPECT_EQ(d.result.status, DecodeStatus::damaged);
      EXPECT_EQ(d.result.reason, "compressed data ends early");
      EXPECT_LE(d.out.size(), data.size());
      EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
    }
    // Every cut of the stream: in a tree or in the data, never a success,
    // and what came out is the data's beginning.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      const Decoded d =
          run_explode(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)), data.size(), flags);
      ASSERT_EQ(d.result.status, DecodeStatus::damaged) << "cut at " << cut;
      ASSERT_LT(d.out.size(), data.size());
      ASSERT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin())) << "cut at " << cut;
    }
  }
}

TEST(Explode, TreesThatAreNotACodeAreDamage) {
  const Bytes valid = {0x03, 0xF5, 0xF5, 0xF5, 0xF5};  // 64 codes of 6 bits
  const Bytes data(16, 0xFF);                          // literals, if the trees were good
  Bytes literals_of_7_bits(17, 0xF6);                  // 256 codes of 7 bits
  literals_of_7_bits[0] = 0x0F;
  const struct {
    const char* name;
    std::uint16_t flags;
    Bytes first_tree;
    bool more = true;  // good trees and data follow
    const char* reason;
  } cases[] = {
      {"48 lengths", 0, {0x02, 0xF5, 0xF5, 0xF5}, true, "Shannon-Fano tree has too few codes"},
      {"80 lengths", 0, {0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}, true, "Shannon-Fano tree has too many codes"},
      {"65 lengths", 0, {0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0x00}, true, "Shannon-Fano tree has too many codes"},
      {"64 codes of 5 bits", 0, {0x03, 0xF4, 0xF4, 0xF4, 0xF4}, true, "Shannon-Fano tree is not a code"},
      {"64 codes of 7 bits", 0, {0x03, 0xF6, 0xF6, 0xF6, 0xF6}, true, "Shannon-Fano tree is not a code"},
      {"one code too short",
       0,
       {0x04, 0x04, 0xE5, 0xF5, 0xF5, 0xF5},
       true,
       "Shannon-Fano tree is not a code"},
      {"256 literals of 7 bits", 4, literals_of_7_bits, true, "Shannon-Fano tree is not a code"},
      {"tree cut short", 0, {0x03, 0xF5}, false, "compressed data ends early"},
  };
  for (const auto& c : cases) {
    Bytes stream = c.first_tree;
    if (c.more) {
      stream.insert(stream.end(), valid.begin(), valid.end());
      stream.insert(stream.end(), valid.begin(), valid.end());
      stream.insert(stream.end(), data.begin(), data.end());
    }
    const Decoded d = run_explode(stream, 4, c.flags);
    EXPECT_EQ(d.result.status, DecodeStatus::damaged) << c.name;
    EXPECT_EQ(d.result.reason, c.reason) << c.name;
    EXPECT_TRUE(d.out.empty()) << c.name;
  }
  // The same trees, made good, decode.
  Bytes stream = valid;
  stream.insert(stream.end(), valid.begin(), valid.end());
  stream.insert(stream.end(), data.begin(), data.end());
  const Decoded d = run_explode(stream, 4, 0);
  EXPECT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
  EXPECT_TRUE(d.out == Bytes(4, 0xFF));
}

TEST(Explode, ARefusedWriteStopsTheDecoder) {
  const Bytes data = random_bytes(30000, 4);
  const Bytes stream = test_support::implode(data, 6);
  std::size_t pos = 0;
  const archive::ByteSource source = test_support::source_of(stream, pos);
  int calls = 0;
  const auto result = archive::explode(source, data.size(), 6, [&](const std::uint8_t*, std::size_t) {
    ++calls;
    return false;
  });
  EXPECT_EQ(result.status, DecodeStatus::sink_failed);
  EXPECT_EQ(calls, 1);
}

// Info-ZIP unzip, which decodes Implode, reads what the encoder makes: the
// encoder speaks PKZIP's format, not only this decoder's idea of it.
TEST(Explode, InfoZipUnzipReadsTheEncodersStreams) {
  if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Info-ZIP unzip here";
  test_support::ScratchDir dir("qz-explode");
  const Input cases[] = {
      {"text", text()}, {"random", random_bytes(20000, 5)}, {"period", repeated(random_bytes(3000, 6), 5)}};
  for (const auto& c : cases) {
    for (const std::uint16_t flags : all_flags) {
      SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
      const Bytes zip = test_support::one_member_zip("MEMBER.TXT", test_support::implode(c.data, flags), 6,
                                                     flags, test_support::crc32(c.data),
                                                     static_cast<std::uint32_t>(c.data.size()));
      {
        std::ofstream f("T.ZIP", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
      }
      EXPECT_EQ(std::system("unzip -tqq T.ZIP"), 0);
      ASSERT_EQ(std::system("unzip -p T.ZIP MEMBER.TXT > OUT.TXT"), 0);
      std::ifstream in("OUT.TXT", std::ios::binary);
      const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(got == c.data);
    }
  }
}

}  // namespace
