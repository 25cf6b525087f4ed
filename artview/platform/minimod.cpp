// The kit's four operations: the module file read whole, the mixer loaded,
// and an SDL audio device whose callback plays it.
#include "artview/platform/minimod.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "artview/platform/audio_mixer.h"
#include "artview/platform/dir_search.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"

namespace minimod {

namespace {

// The device format asked for; SDL may give another rate or channel count.
constexpr int wanted_rate_hz = 44100;
constexpr int wanted_channels = 2;
constexpr int wanted_buffer_frames = 512;  // about 12 ms: beeps end close to on time

struct Kit {
  bool sdl_audio = false;  // SDL's audio subsystem is up
  bool silent_driver = false;
  bool playing = false;
  SDL_AudioDeviceID device = 0;
  // The speaker tone as the program thread last set it.
  bool tone_on = false;
  std::uint16_t tone_seq = 0;
  std::uint16_t tone_hz = 0;
  std::int64_t tone_start_ns = 0;
};

Kit kit;
Mixer mixer;

// The sound libraries print to stderr when they probe for hardware (ALSA
// lists every card it cannot find); none of that belongs on the screen or
// after it.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// The audio thread must not take the terminating signals: the program
// thread's waits are what a signal interrupts to end the run.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// ALSA's error handler, as <alsa/error.h> declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
void discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports trouble while it plays (an underrun after a late callback,
// say) by printing to stderr from the audio thread, outside any
// QuietStderr: the terminal's capture would replay it after the exit, and
// an outside program that has the terminal would get it on its screen.
// libasound comes with SDL (linked, or loaded when its ALSA driver
// starts); once it is there, its handler is swapped for one that prints
// nothing. The library is only looked up here, never loaded (RTLD_NOLOAD);
// a build that unloads it with the audio subsystem gets the handler set
// again at the next start.
void quiet_alsa() {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (const auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) {
    set(discard_alsa_error);
  }
  dlclose(lib);  // the reference the look-up took
}

void audio_callback(void*, Uint8* stream, int len) {
  const int frame_bytes = mixer.output_channels * static_cast<int>(sizeof(std::int16_t));
  if (frame_bytes <= 0) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    return;
  }
  mix_output(mixer, reinterpret_cast<std::int16_t*>(stream), len / frame_bytes);
}

bool start_audio_driver(bool dummy) {
  if (dummy) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  kit.sdl_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (kit.sdl_audio) quiet_alsa();
  const char* driver = kit.sdl_audio ? SDL_GetCurrentAudioDriver() : nullptr;
  kit.silent_driver = driver && std::strcmp(driver, "dummy") == 0;
  return kit.sdl_audio;
}

void stop_audio_driver() {
  if (kit.sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  kit.sdl_audio = false;
  kit.silent_driver = false;
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

SDL_AudioDeviceID open_device_on_driver(SDL_AudioSpec& got) {
  SDL_AudioSpec want{};
  want.freq = wanted_rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = wanted_channels;
  want.samples = wanted_buffer_frames;
  want.callback = audio_callback;
  const SignalsBlocked blocked;  // the audio thread starts with this mask
  return SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

// The host's default output; with none that works, SDL's dummy driver,
// which takes the samples in real time and plays nothing.
SDL_AudioDeviceID open_device(SDL_AudioSpec& got) {
  const QuietStderr quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!kit.sdl_audio && !start_audio_driver(false)) start_audio_driver(true);
  if (!kit.sdl_audio) return 0;
  SDL_AudioDeviceID dev = open_device_on_driver(got);
  if (dev == 0 && !kit.silent_driver) {
    stop_audio_driver();
    if (start_audio_driver(true)) dev = open_device_on_driver(got);
  }
  return dev;
}

void close_device() {
  if (kit.device == 0) return;
  {
    const QuietStderr quiet;
    SDL_CloseAudioDevice(kit.device);  // waits for a running callback to return
  }
  kit.device = 0;
  kit.tone_on = false;
  console::set_speaker_output({});
}

// The speaker through the open device. The tone's length is measured on
// the console's clock, so a beep lasts as long as the program let it,
// whatever the device's buffering.
void device_tone(int hz) {
  const auto hz16 = static_cast<std::uint16_t>(std::min(hz, 0xFFFF));
  if (kit.tone_on && kit.tone_hz == hz16) return;
  kit.tone_on = true;
  kit.tone_hz = hz16;
  ++kit.tone_seq;
  kit.tone_start_ns = console::console_backend().now_ns();
  mixer.beep.store(pack_beep({kit.tone_seq, hz16, 0}), std::memory_order_release);
}

void device_tone_off() {
  if (!kit.tone_on) return;
  kit.tone_on = false;
  const std::int64_t elapsed_ns =
      std::max<std::int64_t>(0, console::console_backend().now_ns() - kit.tone_start_ns);
  const auto frames = static_cast<std::uint64_t>(elapsed_ns) *
                      static_cast<std::uint64_t>(mixer.output_rate_hz) / 1'000'000'000u;
  const auto length = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(frames, 1, 0xFFFFFFFFu));
  mixer.beep.store(pack_beep({kit.tone_seq, kit.tone_hz, length}), std::memory_order_release);
}

bool plays_through_device(std::int16_t device) { return device >= 0 && device < device_none; }

// The whole file, or the status that refuses it.
std::int16_t read_module_file(std::string_view file_name, std::vector<std::uint8_t>& image) {
  if (file_name.empty() || file_name == "?") return status_not_a_module;
  const std::string path = artview::dos_host_path(file_name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status_not_a_module;
  struct stat st {};
  std::int16_t status = status_playing;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    status = status_not_a_module;
  } else if (static_cast<std::uint64_t>(st.st_size) > module_size_limit) {
    status = status_out_of_memory;
  } else {
    try {
      image.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      status = status_out_of_memory;
    }
  }
  std::size_t got = 0;
  while (status == status_playing && got < image.size()) {
    const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = status_not_a_module;  // unreadable, or shorter than it said
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return status;
}

}  // namespace

void minimod_init() {
  SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  console::at_cleanup("music", minimod_shutdown);
}

void minimod_set_volumes(std::int16_t channel1, std::int16_t channel2, std::int16_t channel3,
                         std::int16_t channel4) {
  mixer.volumes.store(pack_volumes(channel1, channel2, channel3, channel4), std::memory_order_release);
}

void minimod_play(std::int16_t& status, std::int16_t device, std::int16_t rate, std::int16_t slide_switch,
                  std::int16_t song_end_mode, std::string_view file_name) {
  if (kit.playing) {
    status = status_already_playing;
    return;
  }
  std::vector<std::uint8_t> image;
  status = read_module_file(file_name, image);
  if (status != status_playing) return;
  // libxmp keeps its own copy of what it needs, so the file image goes at
  // the end of this call.
  status = load_module(mixer, image, rate, slide_switch == 1, song_end_mode == song_end_repeat);
  if (status != status_playing) return;
  kit.playing = true;
  if (!plays_through_device(device)) return;

  SDL_AudioSpec got{};
  kit.device = open_device(got);
  if (kit.device == 0) return;  // no output at all: the music plays to nobody
  if (!connect_output(mixer, got.freq, got.channels)) {
    close_device();
    return;
  }
  if (!kit.silent_driver) console::set_speaker_output({device_tone, device_tone_off});
  SDL_PauseAudioDevice(kit.device, 0);
}

void minimod_stop() {
  if (!kit.playing) return;
  close_device();
  unload_module(mixer);
  kit.playing = false;
}

void minimod_shutdown() {
  minimod_stop();
  const QuietStderr quiet;
  stop_audio_driver();
}

KitState minimod_state() {
  KitState s;
  s.playing = kit.playing;
  s.device_open = kit.device != 0;
  s.silent_driver = kit.silent_driver;
  s.beeps_on_device = kit.device != 0 && !kit.silent_driver;
  s.output_rate_hz = kit.device != 0 ? mixer.output_rate_hz : 0;
  s.output_channels = kit.device != 0 ? mixer.output_channels : 0;
  s.frames_mixed = mixer.frames_mixed.load(std::memory_order_relaxed);
  s.volumes = mixer.volumes.load(std::memory_order_relaxed);
  return s;
}

void hold_output() {
  if (kit.device != 0) SDL_LockAudioDevice(kit.device);
}

void release_output() {
  if (kit.device != 0) SDL_UnlockAudioDevice(kit.device);
}

}  // namespace minimod
