/*
 * Has a picture decoded and drawn by a helper process started for that one call. The target and
 * path are packed into a payload and sent behind a request, then a five-byte head and the body it
 * announces are read back. The result is either the bytes to write to the terminal or a short
 * reason.
 */
#include "music/picture_job.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "music/player_process.h"
#include "music/player_protocol.h"

namespace minimod {

namespace {

using Clock = std::chrono::steady_clock;

// Decoding and drawing the largest picture the limit allows takes a few
// seconds; a helper slower than this is hanging.
constexpr auto picture_timeout = std::chrono::seconds(30);

constexpr const char* helper_failed = "the picture could not be decoded";

// Low byte first, clamped to 16 bits: 300 goes out as 2C 01, and a negative value as 0.
void put16(std::vector<std::uint8_t>& b, int v) {
  const auto u = static_cast<unsigned>(std::clamp(v, 0, 0xFFFF));
  b.push_back(static_cast<std::uint8_t>(u & 0xFF));
  b.push_back(static_cast<std::uint8_t>(u >> 8));
}

PictureOutcome failed(std::string why) { return PictureOutcome{false, {}, std::move(why)}; }

}  // namespace

PictureOutcome draw_picture_in_helper(const std::string& path, const PictureJob& job) {
  // The limit also keeps the payload's size well within the 32-bit module_bytes.
  if (path.empty() || path.size() > picture_path_limit) return failed("the picture's name is too long");
  std::vector<std::uint8_t> payload;
  put16(payload, job.columns);
  put16(payload, job.rows);
  put16(payload, job.cell_width_px);
  put16(payload, job.cell_height_px);
  payload.push_back(static_cast<std::uint8_t>(job.graphics));
  payload.push_back(static_cast<std::uint8_t>(job.colours));
  payload.insert(payload.end(), path.begin(), path.end());
  std::optional<PlayerProcess> helper = start_player_process();
  if (!helper) return failed("no helper program to decode the picture");
  PlayerRequest r;
  r.op = PlayerOp::picture;
  r.module_bytes = static_cast<std::uint32_t>(payload.size());
  // One deadline covers the sending and both reads, so a slow helper cannot gain time with each
  // step.
  const Deadline deadline = Clock::now() + picture_timeout;
  // Stays the result unless a complete, well-formed answer replaces it.
  PictureOutcome out = failed(helper_failed);
  std::uint8_t head[5];
  if (send_request(*helper, r, payload, deadline) && receive_bytes(helper->fd, head, sizeof head, deadline)) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(head[1 + i]) << (8 * i);
    // An oversized length allocates nothing here and is refused by the next test.
    std::string bytes(length <= picture_answer_limit ? length : 0, '\0');
    if (length <= picture_answer_limit && head[0] <= 1 &&
        receive_bytes(helper->fd, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), deadline)) {
      if (head[0] == 1) {
        out = PictureOutcome{true, std::move(bytes), {}};
      } else {
        // One line, at most a line's width, whatever the helper sent.
        bytes = bytes.substr(0, std::min(bytes.find('\n'), std::size_t{200}));
        // A reason that is empty, or starts with a line break, gives the general message instead.
        out = failed(bytes.empty() ? std::string(helper_failed) : bytes);
      }
    }
  }
  // Reached after success and failure alike, so a started helper is ended before the return.
  end_player_process(*helper);
  return out;
}

}  // namespace minimod
