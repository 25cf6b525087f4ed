// What the viewer and its helper process say to each other over their
// socket: fixed-size records, little-endian, one request at a time. The
// kit's four operations become requests; a play request is followed by the
// module's bytes. A render request is followed by them too and answered
// like a play; then the helper sends the module as PCM in chunks, each a
// 32-bit little-endian sample count and that many 16-bit samples (44,100 Hz
// interleaved stereo, the machine's own order), a count of 0 at the end. The viewer reads every answer as it
// would read a file: a record that makes no sense ends the player.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace minimod {

// Four 8-bit channel volumes in one word, channel 1 in the low byte.
std::uint32_t pack_volumes(std::int16_t v1, std::int16_t v2, std::int16_t v3, std::int16_t v4);
inline constexpr std::uint32_t full_volumes = 0xFFFFFFFFu;

enum class PlayerOp : std::uint8_t {
  play = 1,      // load the module that follows and start it; answered
  volumes = 2,   // the four channel volumes
  tone = 3,      // the speaker starts a tone (a new one each time)
  tone_off = 4,  // the tone stops after sounding tone_ns
  hold = 5,      // hold the audio callback; answered once it is held
  release = 6,   // let it run again
  report = 7,    // answered with what the player holds now
  probe = 8,     // open and close the output for a device; answered
  render = 9,    // load the module that follows and send it back as PCM; answered
  picture = 10,  // open the picture the path that follows names, decode and draw it; answered
  zip = 11,      // a question about the archive on descriptor 4 (zip_job.h); answered
};

// A picture request's payload: the target (picture_target_size bytes:
// columns, rows, a cell's width and height in pixels as 16-bit numbers,
// the graphics mode and the colour mode as bytes) and then the file's path.
// The answer: a byte (1 drawn, 0 refused), a 32-bit length, and that many
// bytes: what to write to the terminal, or the one-line reason.
inline constexpr std::size_t picture_target_size = 10;
inline constexpr std::uint32_t picture_path_limit = 4096;
inline constexpr std::uint32_t picture_answer_limit = 64u << 20;
// A picture file larger than this is refused unread.
inline constexpr std::uint64_t picture_file_limit = 64u << 20;

// A ZIP request's payload: the question (a byte, ZipQuestion), the
// member's index (64 bits), the largest member a tail is read of (64
// bits) and the tail's length (32 bits). The archive is the helper's
// descriptor 4, an unpacked member's output its descriptor 5.
enum class ZipQuestion : std::uint8_t { list = 1, check = 2, unpack = 3, tail = 4 };
inline constexpr std::size_t zip_request_payload = 21;
inline constexpr int zip_archive_fd = 4;
inline constexpr int zip_output_fd = 5;

// A render's chunks hold at most this many samples; the whole render at
// most render_frame_limit frames (an hour), however the module loops.
inline constexpr std::uint32_t pcm_chunk_samples_limit = 1u << 16;
inline constexpr std::uint64_t render_frame_limit = std::uint64_t{44100} * 3600;
inline constexpr int render_rate_hz = 44100;

struct PlayerRequest {
  PlayerOp op = PlayerOp::report;
  std::int16_t device = 0;         // play, probe
  std::int16_t rate = 0;           // play: the mixing rate in Hz
  bool leave_out_slides = false;   // play
  bool repeat = true;              // play
  bool mod_name = false;           // play, render: the file's name ends in .MOD, so libxmp must see a MOD
  std::uint32_t module_bytes = 0;  // play: this many bytes follow
  std::uint32_t volumes = 0;       // volumes: channel 1 in the low byte
  std::uint16_t tone_hz = 0;       // tone
  std::uint64_t tone_ns = 0;       // tone_off
};

struct PlayerReport {
  std::int16_t status = 0;          // play: the play status
  bool device_open = false;         // an audio device is open
  bool silent_driver = false;       // it is silence (SDL's dummy driver or our own): no usable output
  bool fell_back = false;           // ... taken because the host's output did not open
  std::int32_t output_rate_hz = 0;  // the open device's format
  std::int32_t output_channels = 0;
  std::uint64_t frames_mixed = 0;  // module frames rendered at the mixing rate
  std::uint64_t frames_out = 0;    // output frames given to the device
  // The volumes the module is rendered at (channel 1 in the low byte) and
  // the module frame from which it is.
  std::uint32_t volumes_in_effect = 0;
  std::uint64_t volumes_from_frame = 0;
};

inline constexpr std::size_t request_size = 24;
inline constexpr std::size_t report_size = 40;
using RequestBytes = std::array<std::uint8_t, request_size>;
using ReportBytes = std::array<std::uint8_t, report_size>;

RequestBytes encode_request(const PlayerRequest& r);
// Empty for an unknown operation or a module larger than the kit takes.
std::optional<PlayerRequest> decode_request(const RequestBytes& b);

ReportBytes encode_report(const PlayerReport& r);
// Empty for a status, rate or channel count no player gives.
std::optional<PlayerReport> decode_report(const ReportBytes& b);

}  // namespace minimod
