// The viewer's side of a render: one helper, its socket, and the samples
// of the chunk read last that the caller has not taken yet.
#include "music/pcm_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "module_file.h"
#include "music/minimod.h"
#include "music/mod_check.h"
#include "music/player_process.h"
#include "music/player_protocol.h"

namespace minimod {

struct PcmStream {
  PlayerProcess helper;
  std::vector<std::int16_t> chunk;
  std::size_t taken = 0;  // samples of chunk already given out
  bool ended = false;
};

namespace {

using Clock = std::chrono::steady_clock;

// A render's start (loading the module) and each chunk: the helper renders
// far faster than real time, so a helper this slow is hanging.
constexpr auto start_timeout = std::chrono::seconds(10);
constexpr auto chunk_timeout = std::chrono::seconds(10);

std::string status_reason(std::int16_t status) {
  return status == status_out_of_memory ? "Out of memory" : "Not a mod";
}

// The next chunk into s.chunk; false at the end or when the helper fails.
bool next_chunk(PcmStream& s) {
  std::uint8_t count_bytes[4];
  if (!receive_bytes(s.helper.fd, count_bytes, sizeof count_bytes, Clock::now() + chunk_timeout))
    return false;
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(count_bytes[i]) << (8 * i);
  // A chunk is whole frames; a count no helper sends ends the stream.
  if (count == 0 || count > pcm_chunk_samples_limit || count % 2 != 0) return false;
  s.chunk.resize(count);
  s.taken = 0;
  return receive_bytes(s.helper.fd, reinterpret_cast<std::uint8_t*>(s.chunk.data()),
                       count * sizeof(std::int16_t), Clock::now() + chunk_timeout);
}

}  // namespace

void PcmStreamDeleter::operator()(PcmStream* s) const {
  if (!s) return;
  end_player_process(s->helper);
  delete s;
}

std::unique_ptr<PcmStream, PcmStreamDeleter> open_pcm_stream(const std::string& module_path,
                                                             std::string& error) {
  std::vector<std::uint8_t> image;
  const std::int16_t read = read_module_at(module_path, image);
  if (read != status_playing) {
    error = status_reason(read);
    return nullptr;
  }
  const bool mod_name = is_mod_name(module_path);
  if (mod_name && check_module(image).layout == ModuleLayout::none) {
    error = status_reason(status_not_a_module);
    return nullptr;
  }
  std::optional<PlayerProcess> helper = start_player_process();
  if (!helper) {
    error = "no helper program";
    return nullptr;
  }
  std::unique_ptr<PcmStream, PcmStreamDeleter> s(new PcmStream{*helper, {}, 0, false});
  PlayerRequest r;
  r.op = PlayerOp::render;
  r.mod_name = mod_name;
  r.module_bytes = static_cast<std::uint32_t>(image.size());
  std::optional<PlayerReport> got;
  if (send_request(s->helper, r, image, Clock::now() + start_timeout))
    got = read_report(s->helper, Clock::now() + start_timeout);
  const std::int16_t status = got ? got->status : status_not_a_module;
  if (status != status_playing) {
    error = status_reason(status);
    return nullptr;
  }
  error.clear();
  return s;
}

std::size_t read_pcm(PcmStream& s, std::span<std::int16_t> interleaved) {
  const std::size_t wanted = interleaved.size() / 2 * 2;
  std::size_t filled = 0;
  while (filled < wanted && !s.ended) {
    if (s.taken == s.chunk.size() && !next_chunk(s)) {
      s.ended = true;
      end_player_process(s.helper);
      break;
    }
    const std::size_t n = std::min(wanted - filled, s.chunk.size() - s.taken);
    std::memcpy(interleaved.data() + filled, s.chunk.data() + s.taken, n * sizeof(std::int16_t));
    s.taken += n;
    filled += n;
  }
  return filled;
}

}  // namespace minimod
