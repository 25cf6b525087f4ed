// Which files are music: the check every module passes before libxmp
// sees it.
#include "music/mod_check.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <functional>
#include <string>
#include <vector>

#include "music_support.h"

namespace {

using minimod::check_module;
using minimod::ModuleLayout;
using Bytes = std::vector<std::uint8_t>;

// Each call builds a new image, so a test may change its bytes without touching another case.
Bytes steady() { return modgen::write_mod(music_test::steady_module()); }

// Writes v as the big-endian 16-bit word that module headers use, high byte first: 100 becomes
// 0x00 0x64. Bits above the low 16 are dropped, and `at + 1` must lie inside the image, as the
// indexing isn't checked.
void put_word(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// Sample header n (0-based) of the 31-sample layout.
constexpr std::size_t sample_at(std::size_t n) { return 20 + n * 30; }

// Asks libxmp's own test, which returns 0 for a module it recognises. It gives the tests a second
// opinion, independent of check_module.
bool libxmp_takes(const Bytes& b) {
  xmp_test_info info{};
  return xmp_test_module_from_memory(b.data(), static_cast<long>(b.size()), &info) == 0;
}

TEST(ModCheck, FourChannelLayoutsPass) {
  struct Case {
    const char* what;
    Bytes bytes;
    ModuleLayout layout;
  };
  std::vector<Case> cases;
  cases.push_back({"demo tune", modgen::write_mod(modgen::quorvane_tune()), ModuleLayout::protracker31});
  for (const char* sig : {"M.K.", "M!K!", "FLT4", "4CHN"}) {
    Bytes b = steady();
    // The signature is at 1080, after the title (20 bytes), 31 sample headers (930), the song
    // length and the byte after it (2) and 128 orders. Only its four characters are copied,
    // without the terminating null.
    std::copy(sig, sig + 4, b.begin() + 1080);
    cases.push_back({sig, b, ModuleLayout::protracker31});
  }
  cases.push_back({"Soundtracker", music_test::soundtracker_image(music_test::steady_module()),
                   ModuleLayout::soundtracker15});
  Bytes padded = steady();
  // Exactly the allowed surplus, the largest that passes; one byte more is the "oversized" case of
  // the next test.
  padded.resize(padded.size() + minimod::trailing_bytes_allowed, 0);
  cases.push_back({"a saver's padding", padded, ModuleLayout::protracker31});
  for (const Case& c : cases) {
    const minimod::ModuleCheck got = check_module(c.bytes);
    EXPECT_EQ(got.layout, c.layout) << c.what << ": " << got.reason;
    EXPECT_TRUE(got.reason.empty()) << c.what;
    EXPECT_TRUE(libxmp_takes(c.bytes)) << c.what << " must be a module to libxmp too";
  }
  const minimod::ModuleCheck demo = check_module(modgen::write_mod(modgen::quorvane_tune()));
  // The pattern count must match the tune's own, and the expected size the whole file, since this
  // image has no padding.
  EXPECT_EQ(demo.patterns, modgen::quorvane_tune().patterns.size());
  EXPECT_EQ(demo.expected_size, modgen::write_mod(modgen::quorvane_tune()).size());
}

TEST(ModCheck, OtherFilesAreNoModule) {
  // Each a small change to a good module, or another format's file.
  using Change = std::function<void(Bytes&)>;
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    const char* reason;  // nullptr: refused for whichever reason comes first
  };
  // Wraps a change as a maker: the good image is built and altered only when the loop calls it, so
  // no case sees another's change.
  const auto changed = [](Change change) {
    return [change] {
      Bytes b = steady();
      change(b);
      return b;
    };
  };
  // Offsets in the 31-sample layout: song length at 950, orders from 952 to 1079, header end at
  // 1084. Within a sample header the length is at 22, finetune at 24, volume at 25 and loop start
  // at 26. Raising an order to 1 calls for a second pattern, so the file becomes too short without
  // losing a byte.
  const Case cases[] = {
      {"empty", [] { return Bytes{}; }, "shorter than a module header"},
      {"header only", changed([](Bytes& b) { b.resize(1084); }), "shorter than its patterns and samples"},
      {"truncated in the samples", changed([](Bytes& b) { b.pop_back(); }),
       "shorter than its patterns and samples"},
      {"oversized", changed([](Bytes& b) { b.resize(b.size() + minimod::trailing_bytes_allowed + 1, 0); }),
       "longer than its patterns and samples"},
      {"sample longer than the file", changed([](Bytes& b) { put_word(b, sample_at(0) + 22, 0xFFFF); }),
       "shorter than its patterns and samples"},
      {"a second sample the file lacks", changed([](Bytes& b) { put_word(b, sample_at(5) + 22, 100); }),
       "shorter than its patterns and samples"},
      {"pattern the file lacks", changed([](Bytes& b) { b[952 + 1] = 1; }),
       "shorter than its patterns and samples"},
      {"pattern number 128", changed([](Bytes& b) { b[952 + 127] = 128; }), "pattern number out of range"},
      {"song length 0", changed([](Bytes& b) { b[950] = 0; }), "bad song length"},
      {"song length 129", changed([](Bytes& b) { b[950] = 129; }), "bad song length"},
      {"volume 65", changed([](Bytes& b) { b[sample_at(0) + 25] = 65; }), "sample volume above 64"},
      {"finetune 0x10", changed([](Bytes& b) { b[sample_at(0) + 24] = 0x10; }), "bad finetune"},
      {"loop past the end", changed([](Bytes& b) { put_word(b, sample_at(0) + 26, 1); }),
       "sample loop outside its sample"},
      {"6 channels", changed([](Bytes& b) { std::copy_n("6CHN", 4, b.begin() + 1080); }), nullptr},
      {"8 channels", changed([](Bytes& b) { std::copy_n("FLT8", 4, b.begin() + 1080); }), nullptr},
      {"DIGI Booster", music_test::digi_booster_like, "sample name is not text"},
      {"ASYLUM", music_test::asylum_like, "sample name is not text"},
      {"text",
       [] {
         const std::string t = std::string(4000, 'x');
         return Bytes(t.begin(), t.end());
       },
       nullptr},
      {"zeros", [] { return Bytes(5000, 0); }, "bad song length"},
  };
  for (const Case& c : cases) {
    const minimod::ModuleCheck got = check_module(c.make());
    EXPECT_EQ(got.layout, ModuleLayout::none) << c.what;
    EXPECT_FALSE(got.reason.empty()) << c.what;
    // Where no reason is given, the case still demands a refusal with some reason, but doesn't fix
    // which rule fires first.
    if (c.reason) {
      EXPECT_EQ(got.reason, std::string_view(c.reason)) << c.what;
    }
  }
  // The other formats are what libxmp would have loaded without the check.
  EXPECT_TRUE(libxmp_takes(music_test::digi_booster_like()));
  // Without this the two refusals above would prove little: these images must be ones that libxmp
  // itself accepts.
  EXPECT_TRUE(libxmp_takes(music_test::asylum_like()));
}

TEST(ModCheck, SoundtrackerRulesDiffer) {
  const Bytes good = music_test::soundtracker_image(music_test::steady_module());
  struct Case {
    const char* what;
    // One byte is changed per case. sample_at serves here too, since both layouts begin with a
    // 20-byte title and 30-byte sample headers; 15 of them end at 470.
    std::size_t at;
    std::uint8_t value;
    const char* reason;
  };
  // 15-sample layout: the song length at 470, the orders at 472.
  const Case cases[] = {
      {"control character in the title", 3, 0x07, "title is not text"},
      {"control character in a name", sample_at(2) + 1, 0x1B, "sample name is not text"},
      {"finetune", sample_at(0) + 24, 0x01, "bad finetune"},
      {"pattern 64", 472 + 100, 64, "pattern number out of range"},
      {"sample of 64 KB", sample_at(1) + 22, 0x80, "sample too long"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so exactly one byte differs from the good image.
    Bytes b = good;
    b[c.at] = c.value;
    const minimod::ModuleCheck got = check_module(b);
    EXPECT_EQ(got.layout, ModuleLayout::none) << c.what;
    EXPECT_EQ(got.reason, std::string_view(c.reason)) << c.what;
  }
  // Its loop start counts bytes: a loop start of 16 bytes with a loop of
  // 8 words fits the 32-byte sample; read as words it would not.
  Bytes loop = good;
  // The loop ends at 16 + 8 * 2 = 32, exactly the sample's end. With the start taken as words it
  // would end at 32 + 16 = 48.
  put_word(loop, sample_at(0) + 26, 16);
  put_word(loop, sample_at(0) + 28, 8);
  EXPECT_EQ(check_module(loop).layout, ModuleLayout::soundtracker15) << check_module(loop).reason;
  // Two bytes further on, the loop ends at 18 + 16 = 34, past the 32 bytes of the sample.
  put_word(loop, sample_at(0) + 26, 18);
  EXPECT_EQ(check_module(loop).reason, "sample loop outside its sample");
}

}  // namespace
