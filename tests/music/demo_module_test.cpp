// The demo gallery's module is the generator's, and a sound one.
#include <gtest/gtest.h>
#include <xmp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "modgen/modgen.h"

namespace {

// Compares the committed demo module byte for byte with a fresh run of the generator, then has
// libxmp load a freshly generated image and report its format, channel count, length and playing
// time. A last test covers the lookup from note names to periods. The tests share no state, and
// only the first reads a file.
TEST(DemoModule, CommittedFileIsWhatTheGeneratorWrites) {
  std::ifstream in(std::filesystem::path(QZ_DEMO_DIR) / "QUORVANE.MOD", std::ios::binary);
  ASSERT_TRUE(in) << "demo/QUORVANE.MOD is missing";
  const std::vector<std::uint8_t> committed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(committed, modgen::write_mod(modgen::quorvane_tune()))
      << "regenerate it with: modgen demo/QUORVANE.MOD";
  EXPECT_LT(committed.size(), 100'000u);
}

TEST(DemoModule, IsAFourChannelProTrackerModuleThatLoops) {
  const auto image = modgen::write_mod(modgen::quorvane_tune());
  xmp_test_info info{};
  ASSERT_EQ(xmp_test_module_from_memory(image.data(), static_cast<long>(image.size()), &info), 0);
  EXPECT_STREQ(info.type, "Amiga Protracker/Compatible");
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, image.data(), static_cast<long>(image.size())), 0);
  xmp_module_info mi{};
  xmp_get_module_info(ctx, &mi);
  EXPECT_EQ(mi.mod->chn, 4);
  EXPECT_EQ(mi.mod->len, 5);
  xmp_start_player(ctx, 8000, XMP_FORMAT_MONO);
  xmp_frame_info fi{};
  xmp_play_frame(ctx);
  xmp_get_frame_info(ctx, &fi);
  // A tick lasts 2.5 s / 125 = 20 ms, so 5 x 64 rows x 6 ticks x 20 ms gives 38400 ms.
  EXPECT_NEAR(fi.total_time, 38400, 500) << "five patterns of 64 rows at speed 6, tempo 125";
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST(DemoModule, PeriodsOfNoteNames) {
  struct Case {
    const char* note;
    int period;
  };
  // Zero marks a name without a period: an octave past B-3, an unknown letter, a missing octave,
  // nothing.
  const Case cases[] = {{"C-1", 856}, {"A-1", 508}, {"C-2", 428}, {"A#2", 240}, {"B-3", 113},
                        {"C-4", 0},   {"H-2", 0},   {"C-", 0},    {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(modgen::period_of(c.note), c.period) << c.note;
}

}  // namespace
