// The mixer without a device: what the audio callback renders, frame by
// frame, for the play arguments.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "music/audio_mixer.h"
#include "music/minimod.h"
#include "music_support.h"

namespace {

using music_test::peak;
using music_test::rms;

class MixerTest : public ::testing::Test {
 protected:
  ~MixerTest() override { minimod::unload_module(mixer); }

  void load(const modgen::Module& module, int rate_hz, bool leave_out_slides, bool repeat,
            int out_rate_hz = 8000, int out_channels = 1) {
    const auto image = modgen::write_mod(module);
    ASSERT_EQ(minimod::load_module(mixer, image, rate_hz, leave_out_slides, repeat), minimod::status_playing);
    ASSERT_TRUE(minimod::connect_output(mixer, out_rate_hz, out_channels));
  }

  // Renders in callback-sized pieces, as the device asks for them.
  std::vector<std::int16_t> render(double seconds) {
    const int frames = static_cast<int>(seconds * mixer.output_rate_hz);
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * mixer.output_channels));
    for (int done = 0; done < frames; done += 512) {
      const int n = std::min(512, frames - done);
      minimod::mix_output(mixer, out.data() + done * mixer.output_channels, n);
    }
    return out;
  }

  static std::vector<std::int16_t> tail(const std::vector<std::int16_t>& v, std::size_t n) {
    return {v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()};
  }

  minimod::Mixer mixer;
};

TEST_F(MixerTest, SlideSwitchOneLeavesOutVolumeSlides) {
  load(music_test::sliding_module(), 8000, false, true);
  EXPECT_LE(peak(tail(render(1.0), 2000)), 1) << "effect A faded the note out";
  minimod::unload_module(mixer);

  load(music_test::sliding_module(), 8000, true, true);
  EXPECT_GT(rms(tail(render(1.0), 2000)), 1000.0) << "the note keeps its volume without effect A";
}

TEST_F(MixerTest, RepeatModeStartsTheSongAgain) {
  // The short song ends after about 1.3 s.
  load(music_test::short_module(), 8000, false, true);
  EXPECT_GT(rms(tail(render(3.0), 4000)), 1000.0);
  minimod::unload_module(mixer);

  load(music_test::short_module(), 8000, false, false);
  EXPECT_LE(peak(tail(render(3.0), 4000)), 1) << "played once, then silent";
}

TEST_F(MixerTest, MixingRateIsHonoured) {
  // The module is rendered at the mixing rate and converted to the
  // device's rate: its pitch stays (C-2 of a 32-byte cycle, about 259 Hz)
  // and a second of output takes a second of the module.
  for (int rate : {8000, 22050, 44100}) {
    minimod::unload_module(mixer);
    load(music_test::steady_module(), rate, false, true, 44100, 2);
    render(0.1);  // past what the converter holds back at the start
    const std::uint64_t before = mixer.frames_mixed.load();
    const auto out = music_test::first_channel(render(1.0), 2);
    EXPECT_NEAR(static_cast<double>(mixer.frames_mixed.load() - before), rate, rate * 0.02) << rate;
    int rises = 0;
    for (std::size_t i = 1; i < out.size(); ++i) rises += out[i - 1] <= 0 && out[i] > 0;
    EXPECT_NEAR(rises, 259, 5) << "pitch at mixing rate " << rate;
  }
}

TEST_F(MixerTest, RatesBeyondTheLibraryAreClamped) {
  const auto image = modgen::write_mod(music_test::steady_module());
  EXPECT_EQ(minimod::load_module(mixer, image, 100, false, true), minimod::status_playing);
  EXPECT_EQ(mixer.mixing_rate_hz, XMP_MIN_SRATE);
  EXPECT_EQ(minimod::load_module(mixer, image, 32767, false, true), minimod::status_playing);
  EXPECT_EQ(mixer.mixing_rate_hz, 32767);
}

TEST_F(MixerTest, EachChannelTakesItsOwnVolume) {
  load(music_test::steady_module(), 8000, false, true);
  const double all = rms(render(0.2));
  // The four channels play the same note in step: one alone is a quarter.
  for (int ch = 0; ch < 4; ++ch) {
    std::int16_t v[4] = {0, 0, 0, 0};
    v[ch] = 255;
    mixer.volumes.store(minimod::pack_volumes(v[0], v[1], v[2], v[3]));
    render(0.05);  // what the stream still held at the old volumes
    EXPECT_NEAR(rms(render(0.2)), all / 4, all * 0.02) << "channel " << ch + 1;
  }
}

TEST_F(MixerTest, VolumesCountFromTheModuleFrameOfTheChunkThatTookThem) {
  load(music_test::steady_module(), 8000, false, true, 44100, 2);
  EXPECT_EQ(mixer.volumes_in_effect.load(), minimod::full_volumes);
  EXPECT_EQ(mixer.volumes_from_frame.load(), 0u);
  render(0.1);
  EXPECT_EQ(mixer.frames_out.load(), 4410u);
  const std::uint64_t mixed = mixer.frames_mixed.load();
  mixer.volumes.store(minimod::pack_volumes(0, 0, 0, 0));
  EXPECT_EQ(mixer.volumes_in_effect.load(), minimod::full_volumes) << "taken only by the callback";

  const auto out = music_test::first_channel(render(0.5), 2);
  EXPECT_EQ(mixer.frames_out.load(), 4410u + 22050u);
  EXPECT_EQ(mixer.volumes_in_effect.load(), 0u);
  EXPECT_EQ(mixer.volumes_from_frame.load(), mixed);
  // What the converter held at the old volumes still came out after the
  // change; none of it later than the frame's time at the output rate and
  // two ticks of libxmp's (20 ms each), which take and ramp to a volume.
  EXPECT_GT(peak({out.begin(), out.begin() + 100}), 1000);
  const std::uint64_t silent_from = (mixed * 44100 + 7999) / 8000 + 2 * 44100 / 50;
  ASSERT_LT(silent_from, 4410u + out.size());
  EXPECT_LE(peak({out.begin() + static_cast<std::ptrdiff_t>(silent_from - 4410), out.end()}), 1);
}

TEST_F(MixerTest, OnlyVolumeZeroIsSilence) {
  EXPECT_EQ(minimod::xmp_channel_volume(0), 0);
  EXPECT_EQ(minimod::xmp_channel_volume(1), 1);
  EXPECT_EQ(minimod::xmp_channel_volume(255), 100);
}

TEST_F(MixerTest, BeepIsASquareWaveOfTheAskedLength) {
  load(music_test::steady_module(), 8000, false, true, 8000, 1);
  mixer.volumes.store(0);
  render(0.1);
  // 1000 Hz at 8000 frames a second: 4 frames high, 4 low, for 20 frames.
  mixer.beep.store(minimod::pack_beep({1, 1000, 20}));
  std::vector<std::int16_t> out(40);
  minimod::mix_output(mixer, out.data(), 40);
  const std::int16_t hi = minimod::beep_amplitude;
  const std::int16_t lo = -minimod::beep_amplitude;
  const std::vector<std::int16_t> expected = {hi, hi, hi, hi, lo, lo, lo, lo, hi, hi, hi, hi, lo, lo,
                                              lo, lo, hi, hi, hi, hi, 0,  0,  0,  0,  0,  0,  0,  0,
                                              0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  EXPECT_EQ(out, expected);
  // The same request again is the same tone, already over; a new sequence
  // number is a new tone.
  minimod::mix_output(mixer, out.data(), 40);
  EXPECT_EQ(peak(out), 0);
  mixer.beep.store(minimod::pack_beep({2, 1000, 0}));
  minimod::mix_output(mixer, out.data(), 40);
  EXPECT_EQ(out[39], lo) << "a tone without a length goes on";
}

}  // namespace
