// The helper program as the viewer starts it: modules of four formats
// rendered to PCM through it, the files it refuses, and its filter, which
// kills a helper that opens a file once its job is under way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modgen/modgen.h"
#include "music/minimod.h"
#include "music/module_gate.h"
#include "music/pcm_stream.h"
#include "music/picture_job.h"
#include "music/player_process.h"
#include "music/player_protocol.h"
#include "music/player_serve.h"
#include "music_support.h"
#include "picgen/picgen.h"
#include "tracker_formats.h"

namespace {

using music_test::rms;

// Drives the helper process from outside and judges it by the PCM, picture bytes, error texts and
// wait status that come back. Music goes through the pull-style PCM stream, through the playing
// kit, or through a raw request that leaves the test holding the socket and pid. Pictures go
// through one call per drawing. The tests that provoke the filter pass their attempt in an
// environment variable, which has to be set before the helper starts and cleared afterwards so
// that later helpers behave normally.
struct Format {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* libxmp_format;
};

std::vector<Format> four_formats() {
  return {
      {"STEADY.MOD", modgen::write_mod(music_test::steady_module()), "Amiga Protracker/Compatible"},
      {"SQUARE.S3M", music_test::s3m_module(), "Scream Tracker 3"},
      {"SQUARE.XM", music_test::xm_module(), "Fast Tracker II"},
      {"SQUARE.IT", music_test::it_module(), "Impulse Tracker"},
  };
}

class Helper : public ::testing::Test {
 protected:
  // Returns the full path, so callers that pass it on do not depend on the current directory.
  std::string write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const auto path = scratch.path() / name;
    music_test::write_file(path, bytes);
    return path.string();
  }
  music_test::ScratchDir scratch;
};

TEST_F(Helper, ModulesOfEachFormatRenderToPcmUntilTheirEnd) {
  for (const Format& f : four_formats()) {
    EXPECT_EQ(minimod::xmp_format_of(f.bytes), f.libxmp_format) << f.name;
    std::string error = "unset";
    auto stream = minimod::open_pcm_stream(write(f.name, f.bytes), error);
    ASSERT_TRUE(stream) << f.name << ": " << error;
    EXPECT_TRUE(error.empty()) << f.name;
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(4095);  // odd: only whole frames are filled
    for (;;) {
      const std::size_t got = minimod::read_pcm(*stream, buffer);
      ASSERT_EQ(got % 2, 0u) << f.name;
      if (got == 0) break;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
      // Bounds the loop should a stream never report its end. The limit counts frames and the
      // vector counts samples, two per frame, hence the factor 2.
      ASSERT_LT(all.size(), 2 * minimod::render_frame_limit) << f.name;
    }
    // One pattern of 64 rows at speed 6 and 125 BPM: 7.68 s.
    const double seconds = static_cast<double>(all.size()) / 2 / minimod::render_rate_hz;
    EXPECT_NEAR(seconds, 7.68, 0.5) << f.name;
    // Half a second of stereo: 2 samples per frame x rate / 2 frames, which is render_rate_hz
    // samples.
    const std::vector<std::int16_t> first(all.begin(), all.begin() + 2 * minimod::render_rate_hz / 2);
    EXPECT_GT(rms(first), 500.0) << f.name << " is silent";
    EXPECT_EQ(minimod::read_pcm(*stream, buffer), 0u) << f.name << ": the end stays the end";
  }
}

// Command 1's kit plays each format: the helper's mixer runs on SDL's
// dummy driver (real time, no sound card) until it has mixed a second.
TEST_F(Helper, ModulesOfEachFormatPlayThroughTheKit) {
  // Set before the first play, because the process that opens the audio device takes its driver
  // from the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path before = std::filesystem::current_path();
  // The loop below writes and plays each module by its bare name, so both must resolve in the
  // scratch directory.
  std::filesystem::current_path(scratch.path());
  minimod::minimod_init();
  for (const Format& f : four_formats()) {
    music_test::write_file(f.name, f.bytes);
    std::int16_t status = -1;
    minimod::minimod_play(status, minimod::device_sound_blaster, 8000, 0, minimod::song_end_repeat, f.name);
    EXPECT_EQ(status, minimod::status_playing) << f.name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    minimod::KitState s = minimod::minimod_state();
    // Ends on whichever comes first: the music stopping, 8000 frames mixed (one second at the 8000
    // Hz asked for), or the deadline. The checks after it tell these cases apart.
    while (s.playing && s.frames_mixed < 8000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a poll's interval, not a wait
      s = minimod::minimod_state();
    }
    EXPECT_TRUE(s.playing) << f.name;
    EXPECT_GE(s.frames_mixed, 8000u) << f.name;
    // Needed before the next format: a play during another one is refused with
    // status_already_playing.
    minimod::minimod_stop();
  }
  std::filesystem::current_path(before);
  unsetenv("SDL_AUDIODRIVER");
}

// Each file is judged twice, by the gate on its bytes and by opening a stream on the written file,
// and both verdicts must agree. A refusal has to carry the exact text "Not a mod", whether the
// content is foreign, plain text or empty.
TEST_F(Helper, WhatLibxmpTakesForAnotherFormatOrNoneIsNotAMod) {
  const std::vector<std::uint8_t> text = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool plays;
  };
  const Case cases[] = {
      {"ASYLUM.MOD", music_test::asylum_like(), false},  // passes our MOD check, libxmp sees Asylum
      {"DIGI.MOD", music_test::digi_booster_like(), false},
      {"NOTES.S3M", text, false},
      {"EMPTY.XM", {}, false},
      {"S3M.MOD", music_test::s3m_module(), false},  // a Scream Tracker module named .MOD
      {"STEADY.MOD", modgen::write_mod(music_test::steady_module()), true},
      {"RENAMED.IT", music_test::s3m_module(), true},  // libxmp reads it whatever its name
  };
  for (const Case& c : cases) {
    // The gate sees only bytes, so it is told separately whether the name claims a MOD. That flag
    // is what separates S3M.MOD, refused, from RENAMED.IT, accepted with the same bytes.
    const bool mod_name = std::string_view(c.name).ends_with(".MOD");
    EXPECT_EQ(minimod::gate_module(c.bytes, mod_name) == minimod::status_playing, c.plays) << c.name;
    std::string error;
    auto stream = minimod::open_pcm_stream(write(c.name, c.bytes), error);
    EXPECT_EQ(stream != nullptr, c.plays) << c.name;
    if (!c.plays) {
      EXPECT_EQ(error, "Not a mod") << c.name;
    }
  }
}

// A helper with a module playing; `attempt` is what it tries then (none
// when empty).
struct PlayingHelper {
  // The variable is set only around the start, so this helper inherits it and the next one does
  // not. If the start or the exchange fails, helper or answer stays empty, and the test must check
  // both before using them.
  PlayingHelper(const char* attempt, const std::vector<std::uint8_t>& module) {
    if (*attempt != '\0')
      setenv(minimod::try_variable, attempt, 1);
    else
      unsetenv(minimod::try_variable);
    helper = minimod::start_player_process();
    unsetenv(minimod::try_variable);
    if (!helper) return;
    minimod::PlayerRequest r;
    r.op = minimod::PlayerOp::play;
    // No audio device is involved, so the outcome depends on the helper and its filter alone.
    r.device = minimod::device_none;
    r.rate = 8000;
    r.mod_name = true;
    r.module_bytes = static_cast<std::uint32_t>(module.size());
    // One deadline covers both sending the module and waiting for the report, 10 seconds in total.
    const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (minimod::send_request(*helper, r, module, soon)) answer = minimod::read_report(*helper, soon);
  }
  // How the helper ended once its socket is closed: its wait status.
  int end_status() {
    // Closing this end is the signal to finish: a helper that was not killed sees its socket end
    // and exits by itself, which lets the wait below return.
    close(helper->fd);
    helper->fd = -1;
    int status = 0;
    // A signal arriving in the test process can interrupt the wait; only that error is retried.
    while (waitpid(helper->pid, &status, 0) < 0 && errno == EINTR) {
    }
    helper->pid = -1;
    return status;
  }
  std::optional<minimod::PlayerProcess> helper;
  std::optional<minimod::PlayerReport> answer;
};

// The playing status is checked first, which shows that the module was accepted before the attempt
// ended the helper. SIGSYS is the signal a seccomp filter kills with, so a crash or another signal
// does not count. The empty attempt is the control: the same job without a forbidden call must
// exit with 0.
TEST_F(Helper, TheFilterKillsAHelperThatReachesOutOnceItsJobIsUnderWay) {
  const std::vector<std::uint8_t> module = modgen::write_mod(music_test::steady_module());
  struct Case {
    const char* what;
    bool killed;
  };
  const Case cases[] = {{"open", true}, {"socket", true}, {"fork", true},
                        {"exec", true}, {"limits", true}, {"", false}};
  for (const Case& c : cases) {
    PlayingHelper h(c.what, module);
    ASSERT_TRUE(h.helper) << c.what;
    ASSERT_TRUE(h.answer) << c.what;
    EXPECT_EQ(h.answer->status, minimod::status_playing) << c.what;
    const int status = h.end_status();
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS, c.killed) << c.what << ", status " << status;
    if (!c.killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    }
  }
}

// Sixteen distinct colours: red climbs from 0 to 240 while green falls from 255 to 15, and blue
// stays at 128.
picgen::Indexed small_card() {
  std::vector<picgen::Rgb> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16), 128});
  return picgen::test_card(32, 20, 4, palette);
}

// The modes are plain integers here, so these numbers must stay in step with the enumerations
// named beside them.
minimod::PictureJob job(int graphics) {
  minimod::PictureJob j;
  j.columns = 40;
  j.rows = 12;
  j.graphics = graphics;  // pictures::Graphics: kitty 0, sixel 1, iterm 2, symbols 3
  j.colours = 3;          // console::ColourMode::ansi16
  return j;
}

constexpr int symbols = 3;

TEST_F(Helper, PicturesOfEachFormatAreDrawnByTheHelper) {
  for (const picgen::FormatName& f : picgen::formats) {
    const std::string name = std::string(f.name) + "." + f.extension;
    const std::string path = write(name.c_str(), picgen::write(f.format, small_card()));
    const minimod::PictureOutcome out = minimod::draw_picture_in_helper(path, job(symbols));
    EXPECT_TRUE(out.drawn) << name << ": " << out.refusal;
    // Block symbols in 16 colours: SGR colours and at least one block glyph.
    EXPECT_NE(out.bytes.find("\x1b["), std::string::npos) << name;
    // These are the first two UTF-8 bytes of U+2580 to U+25BF, a range that holds the block
    // elements; the full block U+2588, for one, is e2 96 88.
    EXPECT_NE(out.bytes.find("\xe2\x96"), std::string::npos) << name << " has no block symbol";
  }
  // Each graphics mode, by the sequence it begins its image with.
  struct Mode {
    int graphics;
    std::string_view introducer;
  };
  // Kitty images open with an APC sequence, sixels with a DCS and iTerm images with OSC 1337, so
  // finding the introducer shows which encoder ran.
  const Mode modes[] = {{0, "\x1b_G"}, {1, "\x1bP"}, {2, "\x1b]1337;File="}};
  // A VGA picture of 256 colours: sixels sort its palette (the C library's
  // qsort asks for the machine's memory, which the filter must allow).
  std::vector<picgen::Rgb> palette;
  // Red equals the index, so all 256 entries differ even though blue wraps: index 37 gives 259,
  // stored as 3.
  for (int i = 0; i < 256; ++i)
    palette.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  const std::string path =
      write("VGA.GIF", picgen::write(picgen::Format::gif, picgen::test_card(320, 200, 8, palette)));
  for (const Mode& m : modes) {
    minimod::PictureJob j = job(m.graphics);
    j.colours = 1;  // console::ColourMode::indexed256
    const minimod::PictureOutcome out = minimod::draw_picture_in_helper(path, j);
    ASSERT_TRUE(out.drawn) << m.graphics << ": " << out.refusal;
    EXPECT_NE(out.bytes.find(m.introducer), std::string::npos) << "mode " << m.graphics;
  }
}

TEST_F(Helper, PicturesItCannotShowAreRefusedInOneLine) {
  std::vector<std::uint8_t> png = picgen::write(picgen::Format::png, small_card());
  // Half the file keeps the PNG signature and header, so the picture is recognisable but its data
  // breaks off.
  png.resize(png.size() / 2);
  write("CUT.PNG", png);
  // 20000 x 20000 is 400 million pixels, a size to be refused rather than decoded.
  write("HUGE.BMP", picgen::write_claiming(picgen::Format::bmp8, 20000, 20000));
  write("CARD.GIF", picgen::write(picgen::Format::gif, small_card()));
  // The target is a picture that can be drawn, so a refusal here can only come from the link
  // itself.
  std::filesystem::create_symlink(scratch.path() / "CARD.GIF", scratch.path() / "LINK.GIF");
  std::filesystem::create_directory(scratch.path() / "DIR.GIF");
  // NONE.GIF is never created and stands for the missing file.
  const char* const names[] = {"CUT.PNG", "HUGE.BMP", "LINK.GIF", "DIR.GIF", "NONE.GIF"};
  for (const char* name : names) {
    const minimod::PictureOutcome out =
        minimod::draw_picture_in_helper((scratch.path() / name).string(), job(symbols));
    EXPECT_FALSE(out.drawn) << name;
    EXPECT_TRUE(out.bytes.empty()) << name;
    EXPECT_FALSE(out.refusal.empty()) << name;
    EXPECT_EQ(out.refusal.find('\n'), std::string::npos) << name << ": " << out.refusal;
  }
}

TEST_F(Helper, AHelperKilledMidPictureDrawsNothing) {
  const std::string path = write("CARD.GIF", picgen::write(picgen::Format::gif, small_card()));
  // The helper is started inside the drawing call, so the variable must surround that whole call.
  setenv(minimod::try_variable, "open", 1);
  const minimod::PictureOutcome out = minimod::draw_picture_in_helper(path, job(symbols));
  unsetenv(minimod::try_variable);
  EXPECT_FALSE(out.drawn);
  // The helper dies without sending a reason, so the caller has to supply this text itself.
  EXPECT_EQ(out.refusal, "the picture could not be decoded");
  EXPECT_TRUE(minimod::draw_picture_in_helper(path, job(symbols)).drawn) << "the next helper draws it";
}

TEST(HelperProgram, IsFoundAndRefusesToRunWithoutItsSocket) {
  const std::string program = minimod::helper_program();
  ASSERT_FALSE(program.empty());
  // Started by hand: no socket on descriptor 3, no job.
  const std::string command = "'" + program + "' 3</dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, hence the macros. Exit code 2 also differs from the shell's
  // own 126 and 127 for a program it cannot run or find.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

}  // namespace
