// The decoders of Shrink and Reduce: round trips through the test encoders
// over a table of inputs, Info-ZIP unzip as a second opinion on the Shrink
// encoder, and hand-made damaged streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "support/byte_streams.h"
#include "support/old_zip_encoders.h"
#include "support/scratch_dir.h"

namespace {

using archive::DecodeResult;
using archive::DecodeStatus;

// Feeds compressed streams to the Shrink and Reduce decoders and compares the status, the reason
// and the bytes that come out. Streams come either from the test encoders, for round trips over a
// shared table of inputs, or from bits(), which packs hand-written fields for cases an encoder
// would not produce. The unshrink and unreduce helpers join a chunked source to a sink that
// collects the output in a Decoded. The decoders stop at the declared size, so each call has to
// pass one along with the stream.
struct Decoded {
  DecodeResult result;
  // Filled while the decoder runs, so after a failure it holds whatever was delivered up to that
  // point.
  std::string data;
};

using test_support::source_of;

archive::ByteSink sink_into(std::string& data) {
  // The lambda keeps a reference to the string, which must outlive the decoding. It always returns
  // true, so a decoder using it can end early only for reasons of its own.
  return [&data](const std::uint8_t* bytes, std::size_t n) {
    data.append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
}

Decoded unshrink(const std::string& compressed, std::uint64_t size, std::size_t chunk = 4096) {
  Decoded d;
  // The read position is local, so each decoding starts at the first byte of the stream.
  std::size_t at = 0;
  d.result = archive::unshrink(source_of(compressed, at, chunk), size, sink_into(d.data));
  return d;
}

Decoded unreduce(const std::string& compressed, std::uint64_t size, int factor, std::size_t chunk = 4096) {
  Decoded d;
  std::size_t at = 0;
  d.result = archive::unreduce(source_of(compressed, at, chunk), size, factor, sink_into(d.data));
  return d;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so these bytes are the same on
  // every platform and a failure can be repeated.
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Text as an ANSI of the time would have it: escape sequences, blocks,
// words, lines that nearly repeat.
std::string ansi_text(std::size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line) {
    s += "\x1b[" + std::to_string(30 + line % 8) + ";1m";
    // The run grows from 20 to 32 characters with the line number and then starts over, so
    // neighbouring lines share long stretches without being equal.
    for (int i = 0; i < 20 + line % 13; ++i) s += static_cast<char>(i % 3 == 0 ? '\xdb' : '\xb1');
    s += " QUORVANE art pack, line " + std::to_string(line) + " of the old days\r\n";
  }
  // The loop stops at the first whole line that reaches n, and the excess is cut off here. The
  // result has exactly n bytes and may end inside an escape sequence.
  s.resize(n);
  return s;
}

std::string all_bytes() {
  std::string s;
  // The counter is an int because a byte could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

struct Input {
  const char* name;
  std::string data;
};

std::vector<Input> inputs() {
  // A run of 0x90 is the awkward case for Reduce, where that byte introduces a repeat and each
  // literal one has to be written as an escape. The 256 different values offer no repeats at all,
  // and the empty input has to decode to nothing with status ok.
  return {{"empty", ""},
          {"one byte", "Q"},
          {"run", std::string(20000, 'A')},
          {"run of DLE", std::string(3000, '\x90')},
          {"all 256 values", all_bytes()},
          {"all 256 values twice and again", all_bytes() + all_bytes() + all_bytes()},
          {"text", ansi_text(30000)},
          {"random 100 KB", random_bytes(100000, 11)},
          {"long text", ansi_text(300000)}};
}

void expect_round_trip(const std::string& data, const std::string& compressed,
                       const std::function<Decoded(const std::string&, std::uint64_t, std::size_t)>& decode,
                       const std::string& what) {
  for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}, std::size_t{7}}) {
    // Chunks of 1 and 7 bytes make codes straddle the reads. They are tried for inputs up to
    // 40,000 bytes; the 100,000 and 300,000 byte inputs are read in chunks of 4096 alone.
    if (chunk < 4096 && data.size() > 40000) continue;
    const Decoded d = decode(compressed, data.size(), chunk);
    // A failed ASSERT leaves just this helper, so the calling test goes on with its next input.
    ASSERT_EQ(d.result.status, DecodeStatus::ok) << what << ": " << d.result.reason;
    ASSERT_EQ(d.data.size(), data.size()) << what;
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes.
    EXPECT_TRUE(d.data == data) << what;
  }
}

TEST(Unshrink, RoundTripsTheEncodersOutput) {
  for (const auto& in : inputs()) {
    for (const std::size_t clear_every : {std::size_t{0}, std::size_t{40}, std::size_t{1000}}) {
      const std::string what = std::string(in.name) + ", partial clear every " + std::to_string(clear_every);
      expect_round_trip(
          in.data, old_zip::shrink(in.data, clear_every),
          [](const std::string& c, std::uint64_t n, std::size_t chunk) { return unshrink(c, n, chunk); },
          what);
    }
  }
}

TEST(Unreduce, RoundTripsTheEncodersOutputForEachFactor) {
  for (const auto& in : inputs()) {
    for (int factor = 1; factor <= 4; ++factor) {
      for (const std::size_t set_size : {std::size_t{32}, std::size_t{1}, std::size_t{5}}) {
        for (const bool zeros : {true, false}) {
          // Inputs over 40,000 bytes are run with full sets and zeros alone. The seven smaller
          // inputs take all 4 x 3 x 2 = 24 combinations and the two large ones 4 each, 176 streams
          // in total.
          if ((set_size != 32 || !zeros) && in.data.size() > 40000) continue;
          const std::string what = std::string(in.name) + ", factor " + std::to_string(factor) +
                                   ", sets of " + std::to_string(set_size) + (zeros ? ", zeros before" : "");
          expect_round_trip(
              in.data, old_zip::reduce(in.data, factor, set_size, zeros),
              [factor](const std::string& c, std::uint64_t n, std::size_t chunk) {
                // The factor travels in the capture because the decode callback of
                // expect_round_trip has no parameter for it.
                return unreduce(c, n, factor, chunk);
              },
              what);
        }
      }
    }
  }
}

// The Shrink encoder speaks the real format: Info-ZIP unzip unpacks what it
// made (unzip does not read Reduce).
TEST(Unshrink, InfoZipUnzipReadsTheEncodersArchives) {
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  // The archive and the "out" folder are written by relative name and read back below through
  // dir.path(), so the scratch directory has to be the current one while this object lives.
  test_support::ScratchDir dir("old-methods");
  std::vector<old_zip::RawMember> members;
  std::vector<Input> all = inputs();
  for (std::size_t i = 0; i < all.size(); ++i) {
    members.push_back(old_zip::packed("PLAIN" + std::to_string(i) + ".DAT", 1, all[i].data));
    auto cleared = old_zip::packed("CLEAR" + std::to_string(i) + ".DAT", 1, all[i].data);
    // Both members of a pair unpack to the same bytes, so only the compressed stream is exchanged.
    // It has to happen before zip_archive puts the members together.
    cleared.compressed = old_zip::shrink(all[i].data, 40);
    members.push_back(cleared);
  }
  { std::ofstream("SHRUNK.ZIP", std::ios::binary) << old_zip::zip_archive(members); }
  // Testing the archive first has unzip check the CRC-32 of each member; extraction then allows a
  // comparison byte by byte.
  ASSERT_EQ(std::system("unzip -tqq SHRUNK.ZIP >unzip.log 2>&1"), 0);
  ASSERT_EQ(std::system("unzip -qq SHRUNK.ZIP -d out >>unzip.log 2>&1"), 0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const char* kind : {"PLAIN", "CLEAR"}) {
      std::ifstream f(dir.path() / "out" / (kind + std::to_string(i) + ".DAT"), std::ios::binary);
      const std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(got == all[i].data) << kind << " " << all[i].name;
    }
  }
}

// Each pair is a value and its width in bits. Nothing checks a stream's meaning here, which is
// what allows invalid ones to be built.
std::string bits(const std::vector<std::pair<std::uint32_t, int>>& fields) {
  old_zip::BitWriter w;
  for (const auto& [value, n] : fields) w.put(value, n);
  return w.finish();
}

TEST(Unshrink, DamagedStreams) {
  const std::string text = ansi_text(20000);
  const std::string good = old_zip::shrink(text);
  struct Case {
    const char* name;
    std::string stream;
    std::uint64_t size;
    const char* reason;
  };
  // Code 256 announces a control code: 1 widens the codes by one bit, 2 is the partial clear, and
  // 3 is unknown. Starting at 9 bits, four widenings reach 13, and the fifth asks for 14 and must
  // fail. Code 300 is undefined because nothing has been assigned that far, and 257 cannot come
  // first because a new string needs a code before it.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), text.size(), "compressed data ends early"},
      {"declared size larger than the data", good, text.size() + 1, "compressed data ends early"},
      {"undefined code", bits({{'a', 9}, {300, 9}}), 10, "undefined code"},
      {"first code no byte", bits({{257, 9}, {'a', 9}}), 10, "undefined code"},
      {"more than 13 bits",
       bits({{'a', 9},
             {256, 9},
             {1, 9},
             {256, 10},
             {1, 10},
             {256, 11},
             {1, 11},
             {256, 12},
             {1, 12},
             {256, 13},
             {1, 13},
             {'b', 14}}),
       10, "code longer than 13 bits"},
      {"unknown control code", bits({{'a', 9}, {256, 9}, {3, 9}, {'b', 9}}), 10, "unknown control code"},
      // "ab" "c" then 257 ("ab"): 257 to 259 are leaves, cleared; the next
      // code (257) is then given to the previous code 257 plus "x", a
      // string that is its own prefix.
      {"code that leads back to itself",
       bits({{'a', 9}, {'b', 9}, {'c', 9}, {257, 9}, {256, 9}, {2, 9}, {'x', 9}, {257, 9}}), 20,
       "code leads back to itself"},
  };
  for (const Case& c : cases) {
    const Decoded d = unshrink(c.stream, c.size);
    EXPECT_EQ(d.result.status, DecodeStatus::damaged) << c.name;
    EXPECT_EQ(d.result.reason, c.reason) << c.name;
    // Even a damaged stream must not deliver more than the declared size.
    EXPECT_LE(d.data.size(), c.size) << c.name;
  }
  // A declared size smaller than the data: output stops there (the CRC-32
  // of the member is what tells).
  const Decoded shorter = unshrink(good, 1000);
  EXPECT_EQ(shorter.result.status, DecodeStatus::ok);
  EXPECT_EQ(shorter.data, text.substr(0, 1000));
}

TEST(Unshrink, PartialClearFreesOnlyLeavesAndGivesThemAgainLowestFirst) {
  // "a" "b" 257 "c" 259 make 257 "ab", 258 "ba", 259 "abc", 260 "ca". The
  // clear keeps 257 (259 extends it) and frees 258 to 260. Then 257 still
  // reads "ab" and gives 258 = (259, freed) + "a"; "d" gives 259 = "abd",
  // lowest first, and with that 258 reads "abda".
  const std::string stream = bits(
      {{'a', 9}, {'b', 9}, {257, 9}, {'c', 9}, {259, 9}, {256, 9}, {2, 9}, {257, 9}, {'d', 9}, {258, 9}});
  // The 15 bytes are the 8 of "ababcabc" before the clear and the 7 of "ab", "d" and "abda" after
  // it. Code 258 has to refer to 259 by number: a decoder that copied the string of 259 when
  // making 258 would give "abca", from the old "abc".
  const Decoded d = unshrink(stream, 15);
  ASSERT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
  EXPECT_EQ(d.data, std::string("ababcabc") + "ab" + "d" + "abda");
}

TEST(Unreduce, DamagedStreams) {
  const std::string text = ansi_text(20000);
  const std::string good = old_zip::reduce(text, 2);
  // One 6-bit count of zero for each of the 256 byte values, 192 bytes in all. With no followers,
  // each byte after them is a plain 8-bit field.
  std::vector<std::pair<std::uint32_t, int>> empty_sets(256, {0, 6});
  auto sets_then = [&](std::vector<std::pair<std::uint32_t, int>> tail) {
    auto all = empty_sets;
    all.insert(all.end(), tail.begin(), tail.end());
    return bits(all);
  };
  // Byte 0's set (written last) with three bytes: indexes of two bits.
  auto zero_set_then = [&](std::vector<std::pair<std::uint32_t, int>> tail) {
    // The sets are stored from byte 255 down to byte 0, so 255 empty ones come first. Byte 0's set
    // already governs the first output byte, since decoding starts as if a zero had come before.
    std::vector<std::pair<std::uint32_t, int>> all(255, {0, 6});
    // Three followers need a 2-bit index, which can also express 3; that value drives the "index
    // past its set" case.
    all.insert(all.end(), {{3, 6}, {'x', 8}, {'y', 8}, {'z', 8}});
    all.insert(all.end(), tail.begin(), tail.end());
    return bits(all);
  };
  struct Case {
    const char* name;
    std::string stream;
    std::uint64_t size;
    int factor;
    const char* reason;
  };
  // Ten bytes cannot hold the sets, which take 192 bytes even when empty. A count of 33 fits in 6
  // bits but exceeds the limit of 32, and the 40 filler bytes ensure that the count and not a lack
  // of data is at fault. The cut repeat has its length byte but no distance byte.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), text.size(), 2, "compressed data ends early"},
      {"declared size larger than the data", good, text.size() + 1, 2, "compressed data ends early"},
      {"follower sets cut short", good.substr(0, 10), text.size(), 2, "bad follower sets"},
      {"set of 33 bytes", bits({{33, 6}}) + std::string(40, 'x'), 10, 2, "bad follower sets"},
      {"index past its set", zero_set_then({{0, 1}, {3, 2}}), 10, 1, "index past its follower set"},
      {"factor 0", good, text.size(), 0, "unknown compression factor"},
      {"factor 5", good, text.size(), 5, "unknown compression factor"},
      {"repeat cut short", sets_then({{'a', 8}, {144, 8}, {1, 8}}), 5, 1, "compressed data ends early"},
  };
  for (const Case& c : cases) {
    const Decoded d = unreduce(c.stream, c.size, c.factor);
    EXPECT_EQ(d.result.status, DecodeStatus::damaged) << c.name;
    EXPECT_EQ(d.result.reason, c.reason) << c.name;
  }
  // Index 2 of byte 0's set, then (no set after "z") a plain byte, then
  // after "q" a plain byte again; after a byte with a set, bit 1 and a
  // plain byte.
  const Decoded picked = unreduce(zero_set_then({{0, 1}, {2, 2}, {'q', 8}, {0, 8}, {1, 1}, {'r', 8}}), 4, 1);
  ASSERT_EQ(picked.result.status, DecodeStatus::ok) << picked.result.reason;
  EXPECT_EQ(picked.data, std::string("zq\0r", 4));
  const Decoded shorter = unreduce(good, 1000, 2);
  EXPECT_EQ(shorter.result.status, DecodeStatus::ok);
  EXPECT_EQ(shorter.data, text.substr(0, 1000));
}

TEST(Unreduce, RepeatsBeforeTheStartAreZerosAndDle0IsTheByte144) {
  // Factor 1: "A", then DLE V=1 (length 1 + 3) D=9 (distance 10), DLE 0.
  std::vector<std::pair<std::uint32_t, int>> all(256, {0, 6});
  // With factor 1, V=1 has a clear top bit, so the distance is 0 x 256 + 9 + 1 = 10. Just one byte
  // has been written by then, so all four copied bytes lie before the start and read as zero. With
  // "A", the escaped 144 and "B" that makes 7 bytes.
  all.insert(all.end(), {{'A', 8}, {144, 8}, {1, 8}, {9, 8}, {144, 8}, {0, 8}, {'B', 8}});
  const Decoded d = unreduce(bits(all), 7, 1);
  ASSERT_EQ(d.result.status, DecodeStatus::ok) << d.result.reason;
  // The literal is split before B because B is a hex digit and would otherwise be read as part of
  // the \x90 escape. The explicit length keeps the zeros.
  EXPECT_EQ(d.data, std::string("A\0\0\0\0\x90"
                                "B",
                                7));
  // Factor 4, longest distance (4,096) and an extra length byte: V = 0xFF
  // (high bits 15, length 15 -> a length byte of 10 follows: 28 bytes).
  std::string data = random_bytes(4096, 3);
  std::vector<std::pair<std::uint32_t, int>> f4(256, {0, 6});
  for (const char c : data) {
    // The cast matters where char is signed: there the byte is -112 and would never equal 144.
    // Each 144 in the random data needs the escape, or the decoder would take it for a repeat.
    if (static_cast<std::uint8_t>(c) == 144) {
      f4.insert(f4.end(), {{144, 8}, {0, 8}});
    } else {
      f4.push_back({static_cast<std::uint8_t>(c), 8});
    }
  }
  // V=0xFF gives a length of 15 + 10 + 3 = 28 and a distance of 15 x 256 + 255 + 1 = 4096. As
  // exactly 4096 bytes precede it, the repeat starts at the very first byte.
  f4.insert(f4.end(), {{144, 8}, {0xFF, 8}, {10, 8}, {0xFF, 8}});
  const Decoded far = unreduce(bits(f4), 4096 + 28, 4);
  ASSERT_EQ(far.result.status, DecodeStatus::ok) << far.result.reason;
  EXPECT_EQ(far.data, data + data.substr(0, 28));
}

TEST(OldMethods, ASinkThatRefusesStopsTheDecoder) {
  const std::string text = ansi_text(50000);
  // Method 1 is Shrink, and methods 2 to 5 are Reduce with factors 1 to 4, hence method - 1 below.
  for (int method = 1; method <= 5; ++method) {
    const std::string compressed = method == 1 ? old_zip::shrink(text) : old_zip::reduce(text, method - 1);
    std::size_t at = 0, calls = 0;
    // Accepts the first delivery and refuses the second. The text must therefore be long enough to
    // be delivered in at least two pieces.
    const auto refuse = [&calls](const std::uint8_t*, std::size_t) { return ++calls < 2; };
    const auto source = source_of(compressed, at, 4096);
    const DecodeResult r = method == 1 ? archive::unshrink(source, text.size(), refuse)
                                       : archive::unreduce(source, text.size(), method - 1, refuse);
    EXPECT_EQ(r.status, DecodeStatus::sink_failed) << method;
    // Exactly two calls show that the decoder does not use the sink again after a refusal.
    EXPECT_EQ(calls, 2u) << method;
  }
}

}  // namespace
