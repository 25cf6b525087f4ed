// The player's side of the socket, run on a thread of the test: its
// answers, and the audio callback thread mixing while requests arrive (the
// part the ThreadSanitizer preset watches).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "music/audio_mixer.h"
#include "music/minimod.h"
#include "music/player_process.h"
#include "music/player_protocol.h"
#include "music/player_serve.h"
#include "music_support.h"

namespace {

using minimod::PlayerOp;
using minimod::PlayerReport;
using minimod::PlayerRequest;

// The values are chosen to show a loss on the way: a negative device, four different volume bytes,
// and a tone length that needs more than 32 bits (50,000,000,000 against 4,294,967,295).
TEST(PlayerProtocol, RecordsSurviveTheirBytes) {
  PlayerRequest r;
  r.op = PlayerOp::play;
  r.device = -2;
  r.rate = 8000;
  r.leave_out_slides = true;
  r.repeat = false;
  r.module_bytes = 123456;
  r.volumes = 0x01020304u;
  r.tone_hz = 500;
  r.tone_ns = 50'000'000'000ull;
  const auto back = minimod::decode_request(minimod::encode_request(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->op, r.op);
  EXPECT_EQ(back->device, r.device);
  EXPECT_EQ(back->rate, r.rate);
  EXPECT_EQ(back->leave_out_slides, r.leave_out_slides);
  EXPECT_EQ(back->repeat, r.repeat);
  EXPECT_EQ(back->module_bytes, r.module_bytes);
  EXPECT_EQ(back->volumes, r.volumes);
  EXPECT_EQ(back->tone_hz, r.tone_hz);
  EXPECT_EQ(back->tone_ns, r.tone_ns);

  PlayerReport rep;
  rep.status = minimod::status_out_of_memory;
  rep.device_open = true;
  rep.silent_driver = true;
  rep.fell_back = true;
  // decode_report refuses an open device without a format, so rate and channels have to be set for
  // the round trip to succeed.
  rep.output_rate_hz = 48000;
  rep.output_channels = 2;
  rep.frames_mixed = 1ull << 40;
  rep.frames_out = (1ull << 42) + 3;
  rep.volumes_in_effect = 0x80FF0001u;
  // Needs more than 32 bits, yet stays below frames_mixed, because a report whose volumes start
  // beyond that count is refused.
  rep.volumes_from_frame = (1ull << 40) - 7;
  const auto rep_back = minimod::decode_report(minimod::encode_report(rep));
  ASSERT_TRUE(rep_back);
  EXPECT_EQ(rep_back->status, rep.status);
  EXPECT_TRUE(rep_back->device_open && rep_back->silent_driver && rep_back->fell_back);
  EXPECT_EQ(rep_back->output_rate_hz, 48000);
  EXPECT_EQ(rep_back->output_channels, 2);
  EXPECT_EQ(rep_back->frames_mixed, rep.frames_mixed);
  EXPECT_EQ(rep_back->frames_out, rep.frames_out);
  EXPECT_EQ(rep_back->volumes_in_effect, rep.volumes_in_effect);
  EXPECT_EQ(rep_back->volumes_from_frame, rep.volumes_from_frame);
}

// The oversized request and the bad reports are built with the encoders, so the refusal has to
// come from the decoding side.
TEST(PlayerProtocol, NonsenseIsRefused) {
  minimod::RequestBytes unknown{};
  unknown[0] = 0;
  EXPECT_FALSE(minimod::decode_request(unknown));
  // One past render: an op added after render would make this a known value.
  unknown[0] = static_cast<std::uint8_t>(PlayerOp::render) + 1;
  EXPECT_FALSE(minimod::decode_request(unknown));
  PlayerRequest big;
  big.op = PlayerOp::play;
  big.module_bytes = static_cast<std::uint32_t>(minimod::module_size_limit + 1);
  EXPECT_FALSE(minimod::decode_request(minimod::encode_request(big)));

  // What the viewer reads from a player it cannot trust.
  struct Case {
    const char* what;
    PlayerReport r;
  };
  // Starts from a default report, so a case departs from the defaults just in the fields it sets.
  const auto with = [](auto change) {
    PlayerReport r;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"status 3", with([](PlayerReport& r) { r.status = 3; })},
      {"negative rate", with([](PlayerReport& r) { r.output_rate_hz = -1; })},
      {"rate far too high", with([](PlayerReport& r) { r.output_rate_hz = 1'000'000; })},
      {"nine channels", with([](PlayerReport& r) { r.output_channels = 9; })},
      {"open device without a format", with([](PlayerReport& r) { r.device_open = true; })},
      {"volumes from a frame not yet mixed", with([](PlayerReport& r) {
         r.frames_mixed = 100;
         r.volumes_from_frame = 101;
       })},
  };
  for (const Case& c : cases) EXPECT_FALSE(minimod::decode_report(minimod::encode_report(c.r))) << c.what;
}

// Runs serve_player on a thread, tied to the test by a socket pair: viewer holds one end,
// player_fd the other. SDL's disk driver writes the mixed sound to out.file, where a test can
// count it. A test that ends the player itself joins the thread and sets the descriptor it closed
// to -1, so that TearDown skips what is already done.
class PlayerOnAThread : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // Without a pause between buffers the file grows as fast as the player mixes, not in real
    // time.
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    out.file = scratch.path() / "out.raw";
    setenv("SDL_DISKAUDIOFILE", out.file.c_str(), 1);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    viewer.fd = sv[0];
    player_fd = sv[1];
    player = std::thread([fd = player_fd] {
      minimod::serve_player(fd, minimod::Sandbox::leave_out);
      SDL_TLSCleanup();  // SDL's per-thread data, which it frees only on threads of its own
    });
  }
  void TearDown() override {
    // The order matters: closing the viewer's end is what makes serve_player return, so joining
    // first would wait for ever. The player's end is closed last because the thread uses it until
    // it is joined.
    if (viewer.fd >= 0) close(viewer.fd);
    if (player.joinable()) player.join();
    if (player_fd >= 0) close(player_fd);
  }

  static minimod::Deadline soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }

  bool send(const PlayerRequest& r, std::span<const std::uint8_t> payload = {}) {
    return minimod::send_request(viewer, r, payload, soon());
  }
  // For requests that are answered with a report, such as hold and report. Volumes, tones and
  // release go through send alone; a reply to one of them would be taken for the answer to the
  // next ask.
  std::optional<PlayerReport> ask(PlayerOp op) {
    PlayerRequest r;
    r.op = op;
    if (!send(r)) return std::nullopt;
    return minimod::read_report(viewer, soon());
  }
  std::optional<PlayerReport> play(const std::vector<std::uint8_t>& image) {
    PlayerRequest r;
    r.op = PlayerOp::play;
    r.device = minimod::device_sound_blaster;
    r.rate = 8000;
    // A stream socket keeps no message bounds, so the request announces how many bytes of module
    // follow it.
    r.module_bytes = static_cast<std::uint32_t>(image.size());
    if (!send(r, image)) return std::nullopt;
    return minimod::read_report(viewer, soon());
  }

  music_test::ScratchDir scratch;
  music_test::DiskOutput out;
  minimod::PlayerProcess viewer;  // no process: the player is the thread
  int player_fd = -1;
  std::thread player;
};

// Three stages: requests during mixing, a second module refused, and the player ended through its
// socket. The last stage starts a new player to show that the old device writes no more.
TEST_F(PlayerOnAThread, PlaysTakesRequestsWhileItMixesAndEndsWithTheSocket) {
  const auto started = play(modgen::write_mod(music_test::steady_module()));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status, minimod::status_playing);
  ASSERT_TRUE(started->device_open);
  EXPECT_FALSE(started->fell_back);
  // DiskOutput divides by the channels to count frames, so it needs the number the device really
  // got.
  out.channels = started->output_channels;

  // Requests arrive while the callback thread mixes: volumes, beeps,
  // reports, a hold and its release.
  std::uint64_t frames = 0;
  std::uint64_t out_frames = 0;
  std::uint64_t mixed_before_last = 0;  // reported before the last volumes were sent
  for (int i = 0; i < 200; ++i) {
    // frames still holds the answer of the round before, read before this round's volumes go out,
    // so it is a lower bound for the frame where they can take effect.
    mixed_before_last = frames;
    PlayerRequest r;
    r.op = PlayerOp::volumes;
    // The first volume is the round number, so the 199 waited for below can come from the last
    // round alone.
    r.volumes = minimod::pack_volumes(static_cast<std::int16_t>(i), 255, 0, 128);
    ASSERT_TRUE(send(r));
    r.op = i % 2 ? PlayerOp::tone_off : PlayerOp::tone;
    r.tone_hz = 500;
    r.tone_ns = 1'000'000;
    ASSERT_TRUE(send(r));
    // Rounds 0, 50, 100 and 150. The hold's report has to be read here, or the next ask would get
    // it instead of its own.
    if (i % 50 == 0) {
      ASSERT_TRUE(ask(PlayerOp::hold));
      r.op = PlayerOp::release;
      ASSERT_TRUE(send(r));
    }
    const auto now = ask(PlayerOp::report);
    ASSERT_TRUE(now);
    EXPECT_GE(now->frames_mixed, frames);
    EXPECT_GE(now->frames_out, out_frames);
    frames = now->frames_mixed;
    out_frames = now->frames_out;
  }
  // The last volumes are taken at the next chunk the callback mixes.
  const std::uint32_t last = minimod::pack_volumes(199, 255, 0, 128);
  // Asks until the last volumes are in effect; a request that gets no answer ends the loop too and
  // fails the check after it.
  std::optional<PlayerReport> now = ask(PlayerOp::report);
  while (now && now->volumes_in_effect != last) now = ask(PlayerOp::report);
  ASSERT_TRUE(now);
  EXPECT_GE(now->volumes_from_frame, mixed_before_last) << "a chunk mixed after they were sent";
  EXPECT_LE(now->volumes_from_frame, now->frames_mixed);
  ASSERT_TRUE(out.wait_for_frames(44100 / 10));
  EXPECT_GT(frames, 0u);

  // A second module in the same player is refused.
  const auto again = play(modgen::write_mod(music_test::steady_module()));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, minimod::status_already_playing);

  close(viewer.fd);
  // Keeps TearDown from closing the same number again, which could by then belong to another
  // descriptor.
  viewer.fd = -1;
  player.join();  // the closed socket ends the player, device closed
  // Taken after the join, since until then the callback could still add to the file.
  const auto size = out.size_bytes();
  // While a second player writes a tenth of a second to a file of its
  // own, the first file gets nothing more.
  music_test::DiskOutput second{scratch.path() / "second.raw", out.channels};
  setenv("SDL_DISKAUDIOFILE", second.file.c_str(), 1);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // player_fd is about to be replaced, and TearDown closes just the descriptor it holds at the
  // end.
  close(player_fd);
  viewer.fd = sv[0];
  player_fd = sv[1];
  player = std::thread([fd = player_fd] {
    minimod::serve_player(fd, minimod::Sandbox::leave_out);
    SDL_TLSCleanup();
  });
  const auto restarted = play(modgen::write_mod(music_test::steady_module()));
  ASSERT_TRUE(restarted);
  ASSERT_EQ(restarted->status, minimod::status_playing);
  second.channels = restarted->output_channels;
  ASSERT_TRUE(second.wait_for_frames(static_cast<std::uint64_t>(restarted->output_rate_hz) / 10));
  EXPECT_EQ(out.size_bytes(), size) << "the first device wrote after the player ended";
}

TEST_F(PlayerOnAThread, SilenceStandsInForADeviceThatDoesNotOpenAndTakesRequestsWhileItMixes) {
  // The folder does not exist, so the disk driver cannot create its file and the device does not
  // open. The path is changed before play, the request that makes the player open it.
  setenv("SDL_DISKAUDIOFILE", (scratch.path() / "no-such-folder" / "out.raw").c_str(), 1);
  const auto started = play(modgen::write_mod(music_test::steady_module()));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status, minimod::status_playing);
  EXPECT_TRUE(started->device_open);
  EXPECT_TRUE(started->silent_driver);
  EXPECT_TRUE(started->fell_back);
  std::uint64_t out_frames = 0;
  for (int i = 0; i < 100; ++i) {
    PlayerRequest r;
    r.op = PlayerOp::volumes;
    r.volumes = minimod::pack_volumes(static_cast<std::int16_t>(i), 255, 0, 128);
    ASSERT_TRUE(send(r));
    if (i % 10 == 0) {
      // The hold's own report gives the count at which output stopped; the next report must show
      // the same one.
      const auto held = ask(PlayerOp::hold);
      ASSERT_TRUE(held);
      const auto still = ask(PlayerOp::report);
      ASSERT_TRUE(still);
      EXPECT_EQ(still->frames_out, held->frames_out) << "held";
      r.op = PlayerOp::release;
      ASSERT_TRUE(send(r));
    }
    const auto now = ask(PlayerOp::report);
    ASSERT_TRUE(now);
    EXPECT_GE(now->frames_out, out_frames);
    out_frames = now->frames_out;
  }
  // The silence takes the samples in real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The hundred rounds may be over before any samples have been taken, so this asks on until the
  // count moves or 20 seconds are gone.
  while (out_frames == 0 && std::chrono::steady_clock::now() < deadline) {
    const auto now = ask(PlayerOp::report);
    ASSERT_TRUE(now);
    out_frames = now->frames_out;
  }
  EXPECT_GT(out_frames, 0u);
  close(viewer.fd);
  viewer.fd = -1;
  player.join();
}

TEST_F(PlayerOnAThread, AModuleLibxmpRefusesIsNotAMod) {
  // The program's own check would have refused it: a player asked anyway
  // answers for itself and takes the next request.
  const std::string text(3000, 'x');
  const auto got = play(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, minimod::status_not_a_module);
  EXPECT_FALSE(got->device_open);
  EXPECT_TRUE(ask(PlayerOp::report));
}

TEST_F(PlayerOnAThread, ARequestNoViewerSendsEndsThePlayer) {
  ASSERT_TRUE(play(modgen::write_mod(music_test::steady_module())));
  const minimod::RequestBytes nonsense{0xEE};
  // The global send, as the fixture's own builds a proper request. MSG_NOSIGNAL turns a closed
  // peer into an error return instead of a signal that would end the test program.
  ASSERT_EQ(::send(viewer.fd, nonsense.data(), nonsense.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(nonsense.size()));
  // The viewer's end is still open, so a player that went on waiting for requests would hang here.
  player.join();  // it returned by itself: its process would end now
  // With the player's end closed, read_report meets the end of the stream instead of waiting out
  // its deadline.
  close(player_fd);
  player_fd = -1;
  EXPECT_FALSE(minimod::read_report(viewer, soon())) << "no answer to that";
}

}  // namespace
