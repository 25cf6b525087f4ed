// The player process: the mixer and an SDL audio device behind a socket,
// and the viewer's side of starting, talking to and ending it.
#include "music/player_process.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "music/audio_mixer.h"
#include "music/minimod.h"

namespace minimod {

namespace {

// The device format asked for; SDL may give another rate or channel count.
constexpr int wanted_rate_hz = 44100;
constexpr int wanted_channels = 2;
constexpr int wanted_buffer_frames = 512;  // about 12 ms: beeps end close to on time

// How long a player that was asked to end may take before it is killed.
constexpr auto end_grace = std::chrono::milliseconds(300);

// What the player may allocate: plenty for an 8 MB module, its mix and a
// sound library, and a bound for a module that makes libxmp ask for more.
// The sanitizers' own mappings count too, so their builds go without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QZ_SANITIZED 1
#endif
#endif
#ifdef QZ_SANITIZED
constexpr rlim_t player_data_limit = RLIM_INFINITY;
#else
constexpr rlim_t player_data_limit = rlim_t{512} << 20;
#endif

// ---- the player's side ----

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
  void start(Mixer& m, int rate_hz, int frames) {
    stopping_.store(false);
    thread_ = std::thread([this, &m, rate_hz, frames] { run(m, rate_hz, frames); });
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
  void run(Mixer& m, int rate_hz, int frames) {
    const int frame_bytes = m.output_channels * static_cast<int>(sizeof(std::int16_t));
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
    p.silence.start(p.mixer, got.freq, got.samples);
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

// The module that follows a play request, loaded and started.
std::int16_t play(int fd, Player& p, const PlayerRequest& r, bool& stream_ok) {
  std::vector<std::uint8_t> image;
  try {
    image.resize(r.module_bytes);
  } catch (const std::bad_alloc&) {
    // The bytes are read and dropped, so the stream stays in step.
    std::uint8_t sink[4096];
    for (std::size_t left = r.module_bytes; left > 0 && stream_ok;) {
      const std::size_t n = std::min(left, sizeof sink);
      stream_ok = read_exact(fd, sink, n);
      left -= n;
    }
    return status_out_of_memory;
  }
  stream_ok = read_exact(fd, image.data(), image.size());
  if (!stream_ok) return status_not_a_module;
  if (p.loaded) return status_already_playing;
  const std::int16_t status = load_module(p.mixer, image, r.rate, r.leave_out_slides, r.repeat);
  if (status != status_playing) return status;
  p.loaded = true;
  if (!plays_through_device(r.device)) return status_playing;
  SDL_AudioSpec got{};
  open_device(p, got);
  if (!output_open(p)) return status_playing;  // no output at all: the music plays to nobody
  if (!connect_output(p.mixer, got.freq, got.channels)) {
    close_device(p);
    return status_playing;
  }
  start_output(p, got);
  return status_playing;
}

// The tone's length in output frames, from how long it sounded.
std::uint32_t tone_frames(std::uint64_t ns, int rate_hz) {
  const auto rate = static_cast<std::uint64_t>(std::max(rate_hz, 0));
  const std::uint64_t frames = ns / 1'000'000'000u * rate + ns % 1'000'000'000u * rate / 1'000'000'000u;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(frames, 1, 0xFFFFFFFFu));
}

// ---- the viewer's side ----

int ms_left(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

// Waits until fd is ready for `events`; false at the deadline or when the
// other end is gone.
bool wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int n = ::poll(&pfd, 1, ms_left(deadline));
    if (n < 0 && errno == EINTR) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      continue;
    }
    if (n <= 0) return false;
    if ((pfd.revents & events) != 0) return true;
    return false;  // POLLERR, POLLHUP, POLLNVAL alone
  }
}

bool send_bytes(int fd, const std::uint8_t* at, std::size_t n, Deadline deadline) {
  while (n > 0) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    const ssize_t put = ::send(fd, at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Everything the player process must not keep from the viewer.
void become_player(int& sock, pid_t viewer) {
  // Killed when the viewer ends, whichever way it ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != viewer) _exit(0);
  // Out of the terminal's process group: Ctrl+C and Ctrl+\ are the viewer's.
  setpgid(0, 0);
  for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) signal(sig, SIG_IGN);
  for (const int sig : {SIGTERM, SIGWINCH, SIGCHLD}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A crash leaves no core file in the gallery, and ends only the player:
  // the viewer's clean-ups (its terminal, its scratch files) are not this
  // process's to run.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  std::set_terminate([] { _exit(70); });
  if (player_data_limit != RLIM_INFINITY) {
    const rlimit data{player_data_limit, player_data_limit};
    setrlimit(RLIMIT_DATA, &data);
  }
  // The socket and /dev/null on 0, 1 and 2; no other file.
  if (sock <= STDERR_FILENO) sock = fcntl(sock, F_DUPFD, STDERR_FILENO + 1);
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    if (null_fd >= 0)
      dup2(null_fd, fd);
    else
      close(fd);
  }
  if (sock > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, static_cast<unsigned>(sock) - 1, 0);
  close_range(static_cast<unsigned>(sock) + 1, ~0u, 0);
}

}  // namespace

void serve_player(int fd) {
  Player p;
  for (bool stream_ok = true; stream_ok;) {
    RequestBytes b{};
    if (!read_exact(fd, b.data(), b.size())) break;
    const std::optional<PlayerRequest> r = decode_request(b);
    if (!r) break;
    switch (r->op) {
      case PlayerOp::play: {
        const std::int16_t status = play(fd, p, *r, stream_ok);
        if (stream_ok) stream_ok = answer(fd, p, status);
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

std::optional<PlayerProcess> start_player_process() {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  const pid_t viewer = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(sv[0]);
    close(sv[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    int sock = sv[1];
    close(sv[0]);
    become_player(sock, viewer);
    serve_player(sock);
    _exit(0);  // never the viewer's clean-ups: they are not this process's
  }
  close(sv[1]);
  return PlayerProcess{pid, sv[0]};
}

void end_player_process(PlayerProcess& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  if (p.pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + end_grace;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(p.pid, &status, WNOHANG);
    if (got == p.pid || (got < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(p.pid, SIGKILL);
      while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  p.pid = -1;
}

bool player_gone(PlayerProcess& p) {
  if (p.pid <= 0) return true;
  int status = 0;
  const pid_t got = waitpid(p.pid, &status, WNOHANG);
  if (got == 0) return false;
  p.pid = -1;  // reaped (or not ours to reap any more)
  return true;
}

bool send_request(const PlayerProcess& p, const PlayerRequest& r, std::span<const std::uint8_t> payload,
                  Deadline deadline) {
  if (p.fd < 0) return false;
  const RequestBytes b = encode_request(r);
  return send_bytes(p.fd, b.data(), b.size(), deadline) &&
         send_bytes(p.fd, payload.data(), payload.size(), deadline);
}

std::optional<PlayerReport> read_report(const PlayerProcess& p, Deadline deadline) {
  if (p.fd < 0) return std::nullopt;
  ReportBytes b{};
  std::size_t got = 0;
  while (got < b.size()) {
    if (!wait_ready(p.fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(p.fd, b.data() + got, b.size() - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return decode_report(b);
}

}  // namespace minimod
