// The kit through a real SDL audio device: SDL's disk driver writes the
// samples the program would have played to a file, as fast as it can.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "dos/command_line.h"
#include "music/audio_mixer.h"
#include "music/minimod.h"
#include "music_support.h"

namespace {

namespace fs = std::filesystem;
using music_test::first_channel;
using music_test::peak;
using music_test::rms;

// The mixing rate the tests play at.
constexpr std::int16_t mixing_rate_hz = 8000;

// What of the old volumes may still come out after the module frame that
// took the new ones, in output frames: libxmp takes them from the next
// tick it mixes (20 ms in the test modules) and ramps to them, and the
// resampler's filter reaches a few module frames on.
constexpr std::uint64_t slack_frames = 4096;

class DiskKit : public ::testing::Test {
 protected:
  void SetUp() override {
    console::start_console(hb);
    ansi::reset_interpreter();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    use_output("out.raw");
    minimod::minimod_init();
    music_test::write_file("STEADY.MOD", modgen::write_mod(music_test::steady_module()));
  }
  void TearDown() override { minimod::minimod_shutdown(); }

  void use_output(const char* name) {
    out.file = scratch.path() / name;
    setenv("SDL_DISKAUDIOFILE", out.file.c_str(), 1);
    music_start.reset();
  }

  std::int16_t play(std::string_view name, std::int16_t device = minimod::device_sound_blaster) {
    std::int16_t status = -1;
    music_start.reset();  // a device that opens writes its file anew
    minimod::minimod_play(status, device, mixing_rate_hz, 0, minimod::song_end_repeat, name);
    const minimod::KitState s = minimod::minimod_state();
    if (s.device_open) out.channels = s.output_channels;
    return status;
  }

  int rate() const { return minimod::minimod_state().output_rate_hz; }

  // Where the player's output frame `frame` is in the file, at the latest.
  // The device writes silence of its own from its opening until the player
  // starts it, for however long the player takes to, and the player's
  // output follows: the file's first sound is at or after its start.
  std::uint64_t file_frame_of(std::uint64_t frame) {
    if (!music_start) {
      std::uint64_t at = 0;
      EXPECT_TRUE(out.wait_for_sound(at)) << "the device stayed silent";
      music_start = at;
    }
    return *music_start + frame;
  }

  // The kit's state once the player has taken the volumes last asked for
  // (the callback takes them before the next chunk it mixes).
  minimod::KitState state_with_volumes_taken() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    minimod::KitState s = minimod::minimod_state();
    while (s.playing && s.volumes_in_effect != s.volumes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
      s = minimod::minimod_state();
    }
    EXPECT_EQ(s.volumes_in_effect, s.volumes) << "the player did not take the volumes";
    return s;
  }

  // The first output frame in the file after everything the device was
  // given before this call, and after what was mixed at the volumes before
  // the last ones asked for.
  std::uint64_t next_window_start() {
    const minimod::KitState s = state_with_volumes_taken();
    // Silent from the module's first frame: so is every window, the
    // device's own silence too.
    if (s.volumes_from_frame == 0 && s.volumes_in_effect == 0) return out.frames();
    std::uint64_t after = s.frames_out;
    if (s.volumes_from_frame > 0) {
      // A module frame comes out no later than its time at the output
      // rate: the converter holds frames back, it never adds any.
      const auto rate = static_cast<std::uint64_t>(s.output_rate_hz);
      const auto mixing = static_cast<std::uint64_t>(mixing_rate_hz);
      const std::uint64_t at = (s.volumes_from_frame * rate + mixing - 1) / mixing;
      after = std::max(after, at + slack_frames);
    }
    return file_frame_of(after);
  }

  // The first channel of `seconds` of output from next_window_start().
  std::vector<std::int16_t> next_window(double seconds) {
    const std::uint64_t from = next_window_start();
    const auto count = static_cast<std::uint64_t>(seconds * rate());
    EXPECT_TRUE(out.wait_for_frames(from + count)) << "the device stopped writing";
    return first_channel(out.read(from, count), out.channels);
  }

  void set_all_volumes(std::int16_t v) { minimod::minimod_set_volumes(v, v, v, v); }

  // After a stop: nothing plays, the device is closed, and while a second
  // device writes for `seconds` the first one gives nothing more.
  void expect_stopped_for_good(double seconds) {
    const minimod::KitState s = minimod::minimod_state();
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.device_open);
    const auto size_at_stop = out.size_bytes();
    const fs::path first = out.file;
    use_output("second.raw");
    ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
    next_window(seconds);
    EXPECT_EQ(fs::file_size(first), size_at_stop);
  }

  console::HeadlessBackend hb;
  music_test::ScratchDir scratch;
  music_test::DiskOutput out;
  std::optional<std::uint64_t> music_start;  // the file's first sound, once seen
};

TEST_F(DiskKit, DemoModulePlaysAudibly) {
  fs::copy_file(fs::path(QZ_DEMO_DIR) / "QUORVANE.MOD", "QUORVANE.MOD");
  ASSERT_EQ(play("QUORVANE.MOD"), minimod::status_playing);
  const minimod::KitState s = minimod::minimod_state();
  EXPECT_TRUE(s.playing);
  EXPECT_TRUE(s.device_open);
  EXPECT_FALSE(s.silent_driver);
  EXPECT_GT(rms(next_window(1.0)), 500.0);
}

TEST_F(DiskKit, VolumeZeroSilencesTheModuleWhileItRuns) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  const double loud = rms(next_window(0.2));
  ASSERT_GT(loud, 1000.0);

  set_all_volumes(0);
  const std::uint64_t mixed_before = minimod::minimod_state().frames_mixed;
  EXPECT_LE(peak(next_window(0.3)), 1);
  // The module went on: a third of a second of it was mixed meanwhile.
  EXPECT_GT(minimod::minimod_state().frames_mixed, mixed_before + 2400);
  EXPECT_TRUE(minimod::minimod_state().playing);

  set_all_volumes(255);
  EXPECT_NEAR(rms(next_window(0.2)), loud, loud * 0.05);
}

TEST_F(DiskKit, NewPlayStartsAtFullVolume) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  const double loud = rms(next_window(0.2));
  set_all_volumes(0);
  minimod::minimod_stop();
  set_all_volumes(0);  // even a volume set while idle does not carry over
  use_output("second.raw");
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  EXPECT_NEAR(rms(next_window(0.2)), loud, loud * 0.05);
}

TEST_F(DiskKit, OnlyTheLowEightBitsOfAVolumeCount) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  struct Case {
    std::int16_t given;
    std::int16_t same_as;
  };
  const Case cases[] = {{300, 44}, {-1, 255}, {256, 0}, {-200, 56}};
  for (const Case& c : cases) {
    set_all_volumes(c.same_as);
    const double expected = rms(next_window(0.1));
    set_all_volumes(c.given);
    const double got = rms(next_window(0.1));
    EXPECT_NEAR(got, expected, expected * 0.03 + 1.0) << "volume " << c.given;
  }
  set_all_volumes(44);
  const double quiet = rms(next_window(0.1));
  set_all_volumes(255);
  EXPECT_GT(rms(next_window(0.1)), 4 * quiet) << "44 must be much softer than 255";
}

TEST_F(DiskKit, StopClosesTheDevice) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  next_window(0.1);
  minimod::minimod_stop();
  expect_stopped_for_good(0.3);
}

TEST_F(DiskKit, NoSoundOpensNoDeviceAndBeepsOnTheTerminal) {
  ASSERT_EQ(play("STEADY.MOD", minimod::device_none), minimod::status_playing);
  const minimod::KitState s = minimod::minimod_state();
  EXPECT_TRUE(s.playing);
  EXPECT_FALSE(s.device_open);
  EXPECT_FALSE(s.beeps_on_device);
  EXPECT_FALSE(fs::exists(out.file));
  // Still playing: a second module is refused, as on any device.
  EXPECT_EQ(play("STEADY.MOD", minimod::device_none), minimod::status_already_playing);

  hb.tones.clear();
  ansi::interpret_byte(console::ascii::bel);
  EXPECT_NE(std::find(hb.tones.begin(), hb.tones.end(), 500), hb.tones.end());
}

TEST_F(DiskKit, BelSoundsThroughTheDeviceAsA500HzTone) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  set_all_volumes(0);
  ASSERT_LE(peak(next_window(0.05)), 1);
  hb.tones.clear();

  minimod::hold_output();
  const std::uint64_t from = out.frames();
  ansi::interpret_byte(console::ascii::bel);
  minimod::release_output();
  EXPECT_TRUE(hb.tones.empty()) << "the beep went to the terminal instead";

  const int r = rate();
  ASSERT_TRUE(out.wait_for_frames(from + static_cast<std::uint64_t>(r) / 2));
  const auto tone = first_channel(out.read(from, static_cast<std::uint64_t>(r) / 2), out.channels);
  const int loud = minimod::beep_amplitude / 2;
  const auto start =
      std::find_if(tone.begin(), tone.end(), [&](std::int16_t v) { return std::abs(v) > loud; });
  ASSERT_NE(start, tone.end()) << "no beep in the output";
  const auto end = std::find_if(start, tone.end(), [&](std::int16_t v) { return std::abs(v) <= loud; });
  EXPECT_EQ(end - start, r * 50 / 1000) << "the beep lasts 50 ms";
  int sign_changes = 0;
  for (auto it = start + 1; it < end; ++it) sign_changes += (*it > 0) != (*(it - 1) > 0);
  EXPECT_EQ(sign_changes, 49) << "25 periods of 500 Hz";
  EXPECT_LE(peak(std::vector<std::int16_t>(end, tone.end())), 1) << "quiet after the beep";
}

TEST_F(DiskKit, SecondPlayIsRefusedWhileOnePlays) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  EXPECT_EQ(play("STEADY.MOD"), minimod::status_already_playing);
  EXPECT_EQ(play("MISSING.MOD"), minimod::status_already_playing);
  EXPECT_TRUE(minimod::minimod_state().device_open);
  EXPECT_GT(rms(next_window(0.1)), 1000.0) << "the first module plays on";
}

TEST_F(DiskKit, StopIsSafeWhenIdleAndTwice) {
  minimod::minimod_stop();
  minimod::minimod_stop();
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  minimod::minimod_stop();
  minimod::minimod_stop();
  EXPECT_FALSE(minimod::minimod_state().playing);
  use_output("again.raw");
  EXPECT_EQ(play("STEADY.MOD"), minimod::status_playing);
}

TEST_F(DiskKit, RefusedFilesGiveTheirStatus) {
  const auto module = modgen::write_mod(music_test::steady_module());
  std::vector<std::uint8_t> noise(4096);
  std::mt19937 gen(7);
  for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
  music_test::write_file("TEXT.MOD", std::string("This is not music at all.\r\n").append(2000, 'x'));
  music_test::write_file("RANDOM.MOD", noise);
  music_test::write_file("HEADER.MOD", std::vector<std::uint8_t>(module.begin(), module.begin() + 600));
  music_test::write_file("PATTERN.MOD", std::vector<std::uint8_t>(module.begin(), module.begin() + 1200));
  music_test::write_file("EMPTY.MOD", std::vector<std::uint8_t>{});
  fs::create_directory("FOLDER.MOD");
  {
    music_test::write_file("HUGE.MOD", module);
    fs::resize_file("HUGE.MOD", minimod::module_size_limit + 1);  // sparse: costs no disk
  }
  struct Case {
    const char* name;
    std::int16_t status;
  };
  const Case cases[] = {
      {"TEXT.MOD", minimod::status_not_a_module},
      {"RANDOM.MOD", minimod::status_not_a_module},
      {"HEADER.MOD", minimod::status_not_a_module},
      {"PATTERN.MOD", minimod::status_not_a_module},
      {"EMPTY.MOD", minimod::status_not_a_module},
      {"FOLDER.MOD", minimod::status_not_a_module},
      {"MISSING.MOD", minimod::status_not_a_module},
      {"?", minimod::status_not_a_module},
      {"", minimod::status_not_a_module},
      {"HUGE.MOD", minimod::status_out_of_memory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play(c.name), c.status) << c.name;
    EXPECT_FALSE(minimod::minimod_state().playing) << c.name;
    EXPECT_FALSE(minimod::minimod_state().device_open) << c.name;
  }
  EXPECT_FALSE(fs::exists(out.file)) << "a refused module opened the device";
}

TEST_F(DiskKit, NoUsableAudioPlaysSilentlyAndQuietly) {
  minimod::minimod_shutdown();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  const std::int16_t status = play("STEADY.MOD");
  const minimod::KitState s = minimod::minimod_state();
  minimod::minimod_shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, minimod::status_playing);
  EXPECT_TRUE(s.device_open);
  EXPECT_TRUE(s.silent_driver);
  EXPECT_FALSE(s.beeps_on_device) << "a silent device would swallow the beeps";
}

// A driver that starts but has no device that opens (here the disk driver
// with nowhere to write): silence of the player's own stands in at once,
// taking the samples in real time as a device would.
TEST_F(DiskKit, ADriverWithoutADevicePlaysSilently) {
  use_output("no-such-folder/out.raw");
  EXPECT_TRUE(minimod::output_falls_back_to_silence(minimod::device_sound_blaster));
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  minimod::KitState s = minimod::minimod_state();
  EXPECT_TRUE(s.playing);
  EXPECT_TRUE(s.device_open);
  EXPECT_TRUE(s.silent_driver);
  EXPECT_FALSE(s.beeps_on_device) << "a silent device would swallow the beeps";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.playing && s.frames_out == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    s = minimod::minimod_state();
  }
  EXPECT_GT(s.frames_out, 0u) << "the mixer runs";
  minimod::hold_output();
  const std::uint64_t held = minimod::minimod_state().frames_out;
  EXPECT_EQ(minimod::minimod_state().frames_out, held) << "held";
  minimod::release_output();
  EXPECT_TRUE(minimod::minimod_state().playing);
  EXPECT_FALSE(fs::exists(out.file));
}

TEST_F(DiskKit, EveryOutputButNoSoundPlaysThroughTheDefaultDevice) {
  struct Case {
    std::int16_t device;
    bool heard;
  };
  const Case cases[] = {{minimod::device_pc_speaker, true},
                        {minimod::device_sound_blaster, true},
                        {minimod::device_sound_source, true},
                        {minimod::device_dac_lpt1, true},
                        {minimod::device_none, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = "device" + std::to_string(n++) + ".raw";
    use_output(file.c_str());
    ASSERT_EQ(play("STEADY.MOD", c.device), minimod::status_playing) << c.device;
    const minimod::KitState s = minimod::minimod_state();
    EXPECT_TRUE(s.playing) << c.device;
    EXPECT_EQ(s.device_open, c.heard) << c.device;
    EXPECT_EQ(s.beeps_on_device, c.heard) << c.device;
    if (c.heard) {
      EXPECT_GT(rms(next_window(0.1)), 1000.0) << c.device;
    } else {
      EXPECT_FALSE(fs::exists(out.file)) << c.device;
    }
    minimod::minimod_stop();
  }
}

TEST_F(DiskKit, TheCleanUpPathStopsTheMusic) {
  // Every way out of the program (exit, run-time error, Ctrl+Break, a
  // signal) ends in the registered clean-ups.
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  next_window(0.05);
  console::run_cleanups();
  expect_stopped_for_good(0.2);
}

TEST_F(DiskKit, MusicPlaysOnWhileAnOutsideProgramRuns) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  next_window(0.05);
  // The program watches the device's file grow by a second of music while
  // the viewer waits for it; it gives up after a generous time.
  const std::uint64_t second_bytes =
      static_cast<std::uint64_t>(rate()) * 2 * static_cast<unsigned>(out.channels);
  const std::string file = "'" + out.file.string() + "'";
  const std::string script =
      "#!/bin/sh\n"
      "start=$(wc -c <" +
      file +
      ")\n"
      "for i in $(seq 1 400); do\n"
      "  now=$(wc -c <" +
      file +
      ")\n"
      "  if [ $((now - start)) -ge " +
      std::to_string(second_bytes) +
      " ]; then\n"
      "    echo playing >HEARD.TXT; exit 0\n"
      "  fi\n"
      "  sleep 0.05\n"
      "done\n"
      "echo silent >HEARD.TXT\n";
  music_test::write_file("WATCHER.EXE", script);
  fs::permissions("WATCHER.EXE", fs::perms::owner_all, fs::perm_options::add);
  unsetenv("COMSPEC");
  artview::run_through_shell("WATCHER.EXE");
  std::ifstream in("HEARD.TXT");
  std::string heard;
  in >> heard;
  EXPECT_EQ(heard, "playing");
  EXPECT_EQ(hb.suspends, 1) << "the program had the terminal";
  EXPECT_TRUE(minimod::minimod_state().playing);
  EXPECT_GT(rms(next_window(0.1)), 1000.0) << "and it plays on afterwards";
}

// The sound libraries run in the player, whose standard error is
// /dev/null: whatever they print (ALSA lists every card it cannot find)
// never reaches the program's terminal.
TEST_F(DiskKit, TheSoundLibrariesPrintNothingWhereTheProgramCanSeeIt) {
  minimod::minimod_shutdown();
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  testing::internal::CaptureStderr();
  const std::int16_t status = play("STEADY.MOD");  // no card here: silence takes over
  const minimod::KitState s = minimod::minimod_state();
  minimod::minimod_stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, minimod::status_playing);
  EXPECT_TRUE(s.playing);
}

// ---- the player process ----

// No child process is left: nothing was started, or it has been reaped.
bool no_player_left() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST_F(DiskKit, FilesOfOtherFormatsAreNotAModAndStartNoPlayer) {
  for (const music_test::CraftedFile& f : music_test::hostile_modules()) {
    music_test::write_file(f.name, f.bytes);
    EXPECT_EQ(play(f.name), minimod::status_not_a_module) << f.name;
    EXPECT_FALSE(minimod::minimod_state().playing) << f.name;
    EXPECT_TRUE(no_player_left()) << f.name;
  }
  EXPECT_FALSE(fs::exists(out.file));
  // The old 15-sample layout is music.
  music_test::write_file("OLD.MOD", music_test::soundtracker_image(music_test::steady_module()));
  ASSERT_EQ(play("OLD.MOD"), minimod::status_playing);
  EXPECT_GT(rms(next_window(0.1)), 1000.0);
}

TEST_F(DiskKit, APlayerKilledMidSongStopsTheMusicAndTheNextPlayStartsAnother) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  next_window(0.1);
  const int pid = minimod::minimod_state().player_pid;
  ASSERT_GT(pid, 0);
  // Its end is an event: the process descriptor turns readable.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(pidfd, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  pollfd ended{pidfd, POLLIN, 0};
  ASSERT_EQ(poll(&ended, 1, 60'000), 1) << "the player outlived SIGKILL";
  close(pidfd);
  // The kit notices at its next request; the program goes on meanwhile.
  ASSERT_FALSE(minimod::minimod_state().playing) << "the kit did not notice";
  EXPECT_TRUE(no_player_left()) << "the dead player was not reaped";
  const auto size = out.size_bytes();
  // A beep goes to the terminal again, a stop is as safe as ever.
  hb.tones.clear();
  ansi::interpret_byte(console::ascii::bel);
  EXPECT_NE(std::find(hb.tones.begin(), hb.tones.end(), 500), hb.tones.end());
  minimod::minimod_stop();

  // While a second player writes a tenth of a second, the first file
  // gets nothing more.
  const fs::path first = out.file;
  use_output("second.raw");
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  EXPECT_NE(minimod::minimod_state().player_pid, pid);
  EXPECT_GT(rms(next_window(0.1)), 1000.0);
  EXPECT_EQ(fs::file_size(first), size) << "music after the player died";
}

TEST_F(DiskKit, APlayerThatStopsAnsweringIsEnded) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  const int pid = minimod::minimod_state().player_pid;
  ASSERT_GT(pid, 0);  // kill(0 or -1, ...) would stop far more than the player
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  minimod::minimod_set_volumes(10, 10, 10, 10);  // taken into the socket: no answer is awaited
  EXPECT_FALSE(minimod::minimod_state().playing) << "a report that never came";
  EXPECT_EQ(kill(pid, 0), -1) << "the hanging player was left running";
  EXPECT_TRUE(no_player_left());
  EXPECT_EQ(play("STEADY.MOD"), minimod::status_playing);
}

TEST_F(DiskKit, ThePlayerSharesNothingButItsSocket) {
  ASSERT_EQ(play("STEADY.MOD"), minimod::status_playing);
  const int pid = minimod::minimod_state().player_pid;
  std::vector<std::string> others;
  int sockets = 0;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    const std::string fd = e.path().filename();
    const std::string target = fs::read_symlink(e.path());
    if (fd == "0" || fd == "1" || fd == "2") {
      EXPECT_EQ(target, "/dev/null") << "fd " << fd;
    } else if (target.rfind("socket:", 0) == 0) {
      ++sockets;
    } else if (target != out.file) {  // the disk driver's output: the player's own device
      others.push_back(fd + " -> " + target);
    }
  }
  EXPECT_EQ(sockets, 1);
  EXPECT_TRUE(others.empty()) << others.front();
  EXPECT_EQ(getpgid(pid), pid) << "the player takes no terminal signals: a process group of its own";
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  bool no_core = false;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) == 0) no_core = line.find(" 0 ") != std::string::npos;
  }
  EXPECT_TRUE(no_core) << "a crashing player would leave a core file";
}

}  // namespace
