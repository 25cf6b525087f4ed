// The helper's player: the mixer and an SDL audio device behind a socket,
// and the renderer of a module to PCM.
#include "music/player_serve.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/zip_reader.h"
#include "music/audio_mixer.h"
#include "music/minimod.h"
#include "music/module_gate.h"
#include "music/player_protocol.h"
#include "music/sandbox.h"
#include "music/zip_job.h"
#include "pictures/pictures.h"

namespace minimod {

namespace {

// The device format asked for; SDL may give another rate or channel count.
constexpr int wanted_rate_hz = 44100;
constexpr int wanted_channels = 2;
constexpr int wanted_buffer_frames = 512;  // about 12 ms: beeps end close to on time
// How long the device's thread may take to call back for the first time.
constexpr auto device_start_timeout = std::chrono::seconds(2);

// Reads exactly n bytes; false at the end of the stream or on an error.
bool read_exact(int fd, std::uint8_t* at, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, at, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Into a file (or pipe): write, not send.
bool write_exact_file(int fd, const std::uint8_t* at, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, at, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool write_exact(int fd, const std::uint8_t* at, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::send(fd, at, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}

void audio_callback(void* user, Uint8* stream, int len);

// Silence in real time: the mixer called at a device's pace on a thread of
// the player's own, its samples going nowhere. It stands in for a host
// output that has no device. SDL's dummy driver does the same, but
// switching to it ends the host's driver first, which waits for that
// driver's device watcher: a thread SDL runs at the lowest priority, which
// on a busy machine can take longer than the viewer waits for a play.
class SilentOutput {
 public:
  ~SilentOutput() { stop(); }
  bool running() const { return thread_.joinable(); }
  void start(Mixer& m, int rate_hz, int frames, int channels) {
    stopping_.store(false);
    thread_ = std::thread([this, &m, rate_hz, frames, channels] { run(m, rate_hz, frames, channels); });
  }
  void stop() {
    if (!running()) return;
    stopping_.store(true);
    thread_.join();
  }
  // Holds the callback as SDL_LockAudioDevice does.
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

 private:
  // The buffer has the device's format from the start: the mixer is
  // connected to it later, while the thread runs.
  void run(Mixer& m, int rate_hz, int frames, int channels) {
    const int frame_bytes = channels * static_cast<int>(sizeof(std::int16_t));
    std::vector<Uint8> buffer(static_cast<std::size_t>(frames * frame_bytes));
    const auto period = std::chrono::nanoseconds(std::int64_t{1'000'000'000} * frames / rate_hz);
    auto next = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
      {
        const std::lock_guard<std::mutex> held(lock_);
        audio_callback(&m, buffer.data(), static_cast<int>(buffer.size()));
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  std::thread thread_;
  std::mutex lock_;
  std::atomic<bool> stopping_{false};
};

struct Player {
  Mixer mixer;
  bool sdl_audio = false;  // SDL's audio subsystem is up
  bool silent_driver = false;
  bool fell_back = false;  // the dummy driver stands in for an output that did not open
  bool loaded = false;
  bool held = false;
  SDL_AudioDeviceID device = 0;
  bool own_silence = false;  // silence stands in for the host driver's device that did not open
  SilentOutput silence;
  std::uint16_t tone_seq = 0;
  std::uint16_t tone_hz = 0;
};

bool output_open(const Player& p) { return p.device != 0 || p.own_silence; }

void audio_callback(void* user, Uint8* stream, int len) {
  Mixer& m = *static_cast<Mixer*>(user);
  m.callback_ran.store(true, std::memory_order_release);
  const int frame_bytes = m.output_channels * static_cast<int>(sizeof(std::int16_t));
  if (frame_bytes <= 0) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    return;
  }
  mix_output(m, reinterpret_cast<std::int16_t*>(stream), len / frame_bytes);
}

bool start_audio_driver(Player& p, bool dummy) {
  if (dummy) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  p.sdl_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  const char* driver = p.sdl_audio ? SDL_GetCurrentAudioDriver() : nullptr;
  p.silent_driver = driver && std::strcmp(driver, "dummy") == 0;
  return p.sdl_audio;
}

void stop_audio_driver(Player& p) {
  if (p.sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  p.sdl_audio = false;
  p.silent_driver = false;
  p.fell_back = false;
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

SDL_AudioDeviceID open_device_on_driver(Player& p, SDL_AudioSpec& got) {
  SDL_AudioSpec want{};
  want.freq = wanted_rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = wanted_channels;
  want.samples = wanted_buffer_frames;
  want.callback = audio_callback;
  want.userdata = &p.mixer;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

// The host's default output; with no driver that starts, SDL's dummy
// driver, which takes the samples in real time and plays nothing, and
// with a driver but no device, silence of our own that does the same.
void open_device(Player& p, SDL_AudioSpec& got) {
  SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!p.sdl_audio && !start_audio_driver(p, false)) p.fell_back = start_audio_driver(p, true);
  if (!p.sdl_audio) return;
  p.device = open_device_on_driver(p, got);
  if (p.device == 0 && !p.silent_driver) {
    p.own_silence = true;
    got = SDL_AudioSpec{};
    got.freq = wanted_rate_hz;
    got.channels = wanted_channels;
    got.samples = wanted_buffer_frames;
  }
}

// Starts the callback on the open output.
void start_output(Player& p, const SDL_AudioSpec& got) {
  if (p.own_silence)
    p.silence.start(p.mixer, got.freq, got.samples, got.channels);
  else
    SDL_PauseAudioDevice(p.device, 0);
}

void hold_output(Player& p) {
  if (!output_open(p) || p.held) return;
  if (p.own_silence)
    p.silence.lock();
  else
    SDL_LockAudioDevice(p.device);
  p.held = true;
}

void release_output(Player& p) {
  if (!p.held) return;
  if (p.own_silence)
    p.silence.unlock();
  else
    SDL_UnlockAudioDevice(p.device);
  p.held = false;
}

void close_device(Player& p) {
  release_output(p);
  if (p.own_silence) {
    p.silence.stop();
    p.own_silence = false;
  }
  if (p.device == 0) return;
  SDL_CloseAudioDevice(p.device);  // waits for a running callback to return
  p.device = 0;
}

bool plays_through_device(std::int16_t device) { return device >= 0 && device < device_none; }

PlayerReport report_of(const Player& p, std::int16_t status) {
  PlayerReport r;
  r.status = status;
  const bool is_open = output_open(p);
  r.device_open = is_open;
  r.silent_driver = is_open && (p.silent_driver || p.own_silence);
  r.fell_back = is_open && (p.fell_back || p.own_silence);
  r.output_rate_hz = is_open ? p.mixer.output_rate_hz : 0;
  r.output_channels = is_open ? p.mixer.output_channels : 0;
  // Read in the order opposite to the callback's writes: the frame is the
  // one these volumes count from (or a later change's), and no later than
  // the frames mixed.
  r.volumes_in_effect = p.mixer.volumes_in_effect.load(std::memory_order_acquire);
  r.volumes_from_frame = p.mixer.volumes_from_frame.load(std::memory_order_acquire);
  r.frames_mixed = p.mixer.frames_mixed.load(std::memory_order_relaxed);
  r.frames_out = p.mixer.frames_out.load(std::memory_order_relaxed);
  return r;
}

bool answer(int fd, const Player& p, std::int16_t status) {
  const ReportBytes b = encode_report(report_of(p, status));
  return write_exact(fd, b.data(), b.size());
}

// The module's bytes that follow a request. A module too large to hold is
// read and dropped, so the stream stays in step.
std::int16_t receive_module(int fd, const PlayerRequest& r, std::vector<std::uint8_t>& image,
                            bool& stream_ok) {
  try {
    image.resize(r.module_bytes);
  } catch (const std::bad_alloc&) {
    std::uint8_t sink[4096];
    for (std::size_t left = r.module_bytes; left > 0 && stream_ok;) {
      const std::size_t n = std::min(left, sizeof sink);
      stream_ok = read_exact(fd, sink, n);
      left -= n;
    }
    return status_out_of_memory;
  }
  stream_ok = read_exact(fd, image.data(), image.size());
  return stream_ok ? status_playing : status_not_a_module;
}

// The sandbox's test: what a module that took over the helper would try,
// as the environment asks (see player_serve.h); each is one system call
// the filter does not allow, and none does harm where it is let through.
void try_when_asked() {
  const char* asked = std::getenv(try_variable);
  if (asked == nullptr) return;
  const std::string_view what = asked;
  if (what == "open") {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  } else if (what == "socket") {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) ::close(fd);
  } else if (what == "fork") {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(0);
  } else if (what == "exec") {
    char* const argv[] = {const_cast<char*>("true"), nullptr};
    ::execv("/bin/true", argv);
  } else if (what == "limits") {
    const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_DATA, &more);
  }
}

// The module that follows a play request, loaded and started. The device
// is opened first, then the filter goes on, and only then does libxmp
// read a byte of the module.
std::int16_t play(int fd, Player& p, const PlayerRequest& r, Sandbox sandbox, bool& stream_ok) {
  std::vector<std::uint8_t> image;
  const std::int16_t received = receive_module(fd, r, image, stream_ok);
  if (received != status_playing) return received;
  if (p.loaded) return status_already_playing;
  SDL_AudioSpec got{};
  if (plays_through_device(r.device) && !output_open(p)) open_device(p, got);
  const auto refuse = [&p](std::int16_t status) {
    close_device(p);
    return status;
  };
  // The device's thread runs (silence: nothing is connected yet) before
  // the filter goes on, so that what it does once at its start (its
  // priority, its sound server's set-up, the thread itself) is done.
  if (output_open(p)) {
    start_output(p, got);
    const auto deadline = std::chrono::steady_clock::now() + device_start_timeout;
    while (!p.mixer.callback_ran.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (sandbox == Sandbox::enter && !enter_sandbox()) return refuse(status_not_a_module);
  const std::int16_t gate = gate_module(image, r.mod_name);
  if (gate != status_playing) return refuse(gate);
  // The running callback waits while the mixer is set up.
  hold_output(p);
  const std::int16_t status = load_module(p.mixer, image, r.rate, r.leave_out_slides, r.repeat);
  const bool connected =
      status == status_playing && output_open(p) && connect_output(p.mixer, got.freq, got.channels);
  release_output(p);
  if (status != status_playing) return refuse(status);
  p.loaded = true;
  if (!output_open(p)) return status_playing;  // no output at all: the music plays to nobody
  if (!connected) close_device(p);
  return status_playing;
}

// The module that follows a render request, sent back as PCM until its
// end (or the render's limit, or the viewer's leaving).
void render(int fd, const PlayerRequest& r, Sandbox sandbox, bool& stream_ok) {
  std::vector<std::uint8_t> image;
  std::int16_t status = receive_module(fd, r, image, stream_ok);
  if (!stream_ok) return;
  if (status == status_playing && sandbox == Sandbox::enter && !enter_sandbox()) status = status_not_a_module;
  if (status == status_playing) status = gate_module(image, r.mod_name);
  xmp_context xmp = nullptr;
  if (status == status_playing) {
    xmp = xmp_create_context();
    if (!xmp) status = status_out_of_memory;
  }
  if (xmp && xmp_load_module_from_memory(xmp, image.data(), static_cast<long>(image.size())) != 0) {
    xmp_free_context(xmp);
    xmp = nullptr;
    status = status_not_a_module;
  }
  if (xmp && xmp_start_player(xmp, render_rate_hz, 0) != 0) {
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    xmp = nullptr;
    status = status_out_of_memory;
  }
  PlayerReport rep;
  rep.status = status;
  const ReportBytes b = encode_report(rep);
  stream_ok = write_exact(fd, b.data(), b.size());
  if (!xmp) return;
  image = {};
  try_when_asked();
  std::uint64_t frames = 0;
  while (stream_ok && frames < render_frame_limit) {
    if (xmp_play_frame(xmp) != 0) break;
    xmp_frame_info info{};
    xmp_get_frame_info(xmp, &info);
    if (info.loop_count > 0) break;  // the song has come round to its start
    const auto samples = static_cast<std::uint32_t>(
        std::min<int>(std::max(info.buffer_size, 0) / static_cast<int>(sizeof(std::int16_t)),
                      static_cast<int>(pcm_chunk_samples_limit)));
    std::uint8_t count[4];
    for (int i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(samples >> (8 * i));
    stream_ok =
        write_exact(fd, count, sizeof count) &&
        write_exact(fd, static_cast<const std::uint8_t*>(info.buffer), samples * sizeof(std::int16_t));
    frames += samples / 2;
  }
  const std::uint8_t end[4] = {0, 0, 0, 0};
  if (stream_ok) stream_ok = write_exact(fd, end, sizeof end);
  xmp_end_player(xmp);
  xmp_release_module(xmp);
  xmp_free_context(xmp);
  stream_ok = false;  // one render a helper
}

// The picture a picture request names: opened and read before the filter
// goes on (never through a link, a regular file within the limit), then
// decoded and drawn in the sandbox, and the bytes (or the refusal) sent.
void show_picture(int fd, const PlayerRequest& r, Sandbox sandbox, bool& stream_ok) {
  std::vector<std::uint8_t> payload(r.module_bytes);
  stream_ok = read_exact(fd, payload.data(), payload.size());
  if (!stream_ok) return;
  const auto u16 = [&payload](std::size_t at) { return payload[at] | payload[at + 1] << 8; };
  pictures::DrawTarget target{};
  target.columns = u16(0);
  target.rows = u16(2);
  target.cell_width_px = u16(4);
  target.cell_height_px = u16(6);
  target.graphics = static_cast<pictures::Graphics>(std::min<int>(payload[8], 3));
  target.colours = static_cast<console::ColourMode>(
      std::min<int>(payload[9], static_cast<int>(console::ColourMode::mono)));
  const std::string path(payload.begin() + picture_target_size, payload.end());
  std::string refusal;
  std::vector<std::uint8_t> bytes;
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (file < 0) {
    refusal = std::string("cannot open the picture: ") + std::strerror(errno);
  } else if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = "not a picture file";
  } else if (static_cast<std::uint64_t>(st.st_size) > picture_file_limit) {
    refusal = "the picture file is too large";
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  if (file >= 0) ::close(file);
  if (sandbox == Sandbox::enter && !enter_sandbox()) refusal = "the picture's sandbox could not be set up";
  std::string drawn;
  if (refusal.empty()) {
    try_when_asked();
    const pictures::Decoded d = pictures::decode_picture(bytes);
    bytes = {};
    if (!d.picture)
      refusal = d.refusal.empty() ? std::string("not a picture") : d.refusal;
    else
      drawn = pictures::draw_picture(*d.picture, target);
    if (d.picture && drawn.empty()) refusal = "the picture is empty";
  }
  const std::string& answer = refusal.empty() ? drawn : refusal;
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(answer.size(), picture_answer_limit));
  std::uint8_t head[5] = {static_cast<std::uint8_t>(refusal.empty() ? 1 : 0)};
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  stream_ok = write_exact(fd, head, sizeof head) &&
              write_exact(fd, reinterpret_cast<const std::uint8_t*>(answer.data()), length);
  stream_ok = false;  // one picture a helper
}

// A question about the archive on descriptor 4: the filter goes on
// before libzip reads a byte of it, and the answer goes back as a length
// and its bytes. One question a helper.
void zip_job(int fd, const PlayerRequest& r, Sandbox sandbox, bool& stream_ok) {
  std::array<std::uint8_t, zip_request_payload> payload{};
  stream_ok = r.module_bytes == payload.size() && read_exact(fd, payload.data(), payload.size());
  if (!stream_ok) return;
  const auto field = [&payload](std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{payload[at + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  };
  const auto question = static_cast<ZipQuestion>(payload[0]);
  const std::uint64_t index = field(1, 8), largest = field(9, 8);
  const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(field(17, 4), zip_answer_limit / 2));
  std::string answer;
  // libzip turns the members' DOS times into time_t with mktime, and the
  // C library looks at the zone's file again for each: here the zone is
  // UTC, which needs no file, and the viewer reads the times back in its
  // own zone (zip_job.cpp).
  setenv("TZ", "UTC0", 1);
  tzset();
  if (sandbox != Sandbox::enter || enter_sandbox()) {
    try_when_asked();
    archive::ZipOpenError error = archive::ZipOpenError::none;
    auto zip = archive::open_zip_fd(zip_archive_fd, error);
    if (question == ZipQuestion::list) {
      ZipListing l;
      l.error = error;
      if (zip) {
        l.entries = archive::zip_entry_count(*zip);
        for (std::uint64_t i = 0; i < l.entries && l.error == archive::ZipOpenError::none; ++i) {
          auto m = archive::zip_member(*zip, i);
          if (!m) continue;
          if (l.members.size() == zip_member_limit) {
            l = {archive::ZipOpenError::not_a_zip, 0, {}};  // more than a listing carries
            break;
          }
          const bool read = archive::method_supported(m->method);
          l.members.push_back({*std::move(m), read});
        }
      }
      answer = encode_listing(l);
      if (answer.size() > zip_answer_limit)
        answer = encode_listing({archive::ZipOpenError::not_a_zip, 0, {}});
    } else {
      ZipAnswer a{{archive::MemberFailure::damaged, ""}, {}};
      const auto m = zip ? archive::zip_member(*zip, index) : std::nullopt;
      archive::MemberFailure failure = archive::MemberFailure::damaged;
      auto reader = m ? archive::open_member(*zip, *m, failure) : std::nullopt;
      a.decoding.failure = failure;
      if (reader && question == ZipQuestion::unpack) {
        a.decoding = archive::decode_member(*reader, [](const std::uint8_t* data, std::size_t n) {
          return write_exact_file(zip_output_fd, data, n);
        });
      } else if (reader && question == ZipQuestion::tail) {
        if (m->size > largest) {
          a.decoding = {archive::MemberFailure::damaged, "larger than asked for"};
        } else {
          a.decoding = archive::decode_member(*reader, [&a, tail](const std::uint8_t* data, std::size_t n) {
            a.tail.insert(a.tail.end(), data, data + n);
            if (a.tail.size() > 2 * tail)
              a.tail.erase(a.tail.begin(), a.tail.end() - static_cast<std::ptrdiff_t>(tail));
            return true;
          });
          if (a.tail.size() > tail)
            a.tail.erase(a.tail.begin(), a.tail.end() - static_cast<std::ptrdiff_t>(tail));
          if (a.decoding.failure != archive::MemberFailure::none) a.tail.clear();
        }
      }
      answer = encode_answer(a);
    }
  }
  // No answer at all when the sandbox could not be set up: the viewer
  // takes that as a damaged archive.
  if (!answer.empty()) {
    const auto length = static_cast<std::uint32_t>(answer.size());
    std::uint8_t head[4];
    for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (write_exact(fd, head, sizeof head))
      write_exact(fd, reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  }
  stream_ok = false;
}

// The tone's length in output frames, from how long it sounded.
std::uint32_t tone_frames(std::uint64_t ns, int rate_hz) {
  const auto rate = static_cast<std::uint64_t>(std::max(rate_hz, 0));
  const std::uint64_t frames = ns / 1'000'000'000u * rate + ns % 1'000'000'000u * rate / 1'000'000'000u;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(frames, 1, 0xFFFFFFFFu));
}
}  // namespace

void serve_player(int fd, Sandbox sandbox) {
  Player p;
  for (bool stream_ok = true; stream_ok;) {
    RequestBytes b{};
    if (!read_exact(fd, b.data(), b.size())) break;
    const std::optional<PlayerRequest> r = decode_request(b);
    if (!r) break;
    switch (r->op) {
      case PlayerOp::play: {
        const std::int16_t status = play(fd, p, *r, sandbox, stream_ok);
        if (stream_ok) stream_ok = answer(fd, p, status);
        if (status == status_playing) try_when_asked();
        break;
      }
      case PlayerOp::volumes: p.mixer.volumes.store(r->volumes, std::memory_order_release); break;
      case PlayerOp::tone:
        p.tone_hz = r->tone_hz;
        ++p.tone_seq;
        p.mixer.beep.store(pack_beep({p.tone_seq, p.tone_hz, 0}), std::memory_order_release);
        break;
      case PlayerOp::tone_off:
        p.mixer.beep.store(
            pack_beep({p.tone_seq, p.tone_hz, tone_frames(r->tone_ns, p.mixer.output_rate_hz)}),
            std::memory_order_release);
        break;
      case PlayerOp::hold:
        hold_output(p);
        stream_ok = answer(fd, p, status_playing);
        break;
      case PlayerOp::release: release_output(p); break;
      case PlayerOp::report: stream_ok = answer(fd, p, status_playing); break;
      case PlayerOp::render: render(fd, *r, sandbox, stream_ok); break;
      case PlayerOp::picture: show_picture(fd, *r, sandbox, stream_ok); break;
      case PlayerOp::zip: zip_job(fd, *r, sandbox, stream_ok); break;
      case PlayerOp::probe: {
        // Only an idle player opens a device to try it.
        const bool try_it = !p.loaded && !output_open(p) && plays_through_device(r->device);
        SDL_AudioSpec got{};
        if (try_it) open_device(p, got);
        PlayerReport rep = report_of(p, status_playing);
        if (try_it && rep.device_open) {
          rep.output_rate_hz = got.freq;
          rep.output_channels = got.channels;
        }
        if (try_it) close_device(p);
        const ReportBytes out = encode_report(rep);
        stream_ok = write_exact(fd, out.data(), out.size());
        break;
      }
    }
  }
  close_device(p);
  unload_module(p.mixer);
  stop_audio_driver(p);
}

}  // namespace minimod
