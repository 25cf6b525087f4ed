// The kit's four operations on the program's side: the module file read
// whole and checked, then handed to a player process that loads, mixes and
// plays it. The program keeps only the process, the socket and what it
// asked for.
#include "music/minimod.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"
#include "dos/dos_names.h"
#include "module_file.h"
#include "music/mod_check.h"
#include "music/player_process.h"
#include "music/player_protocol.h"

namespace minimod {

namespace {

using Clock = std::chrono::steady_clock;

// How long the player may take: to load a module and open the device
// (a sound server can be slow to answer), and for anything else.
constexpr auto start_timeout = std::chrono::seconds(10);
constexpr auto request_timeout = std::chrono::seconds(2);

struct Kit {
  std::optional<PlayerProcess> player;  // while a module plays
  bool playing = false;
  bool stopped_with_job = false;         // the helper was stopped with the job, and not yet let go on
  std::uint32_t volumes = full_volumes;  // as last asked
  bool speaker_on_device = false;
  // The speaker tone as the program thread last set it.
  bool tone_on = false;
  std::uint16_t tone_hz = 0;
  std::int64_t tone_start_ns = 0;
};

Kit kit;

// The player is ended (or found gone): the music has stopped.
void forget_player() {
  if (kit.speaker_on_device) console::set_speaker_output({});
  kit.speaker_on_device = false;
  kit.tone_on = false;
  if (kit.player && kit.stopped_with_job && kit.player->pid > 0) ::kill(kit.player->pid, SIGCONT);
  kit.stopped_with_job = false;
  if (kit.player) end_player_process(*kit.player);
  kit.player.reset();
  kit.playing = false;
}

// A player that has died since it was last asked is forgotten.
void notice_a_dead_player() {
  if (kit.player && player_gone(*kit.player)) forget_player();
}

bool tell(const PlayerRequest& r) {
  if (!kit.player) return false;
  if (send_request(*kit.player, r, {}, Clock::now() + request_timeout)) return true;
  forget_player();
  return false;
}

std::optional<PlayerReport> ask(const PlayerRequest& r) {
  if (!tell(r)) return std::nullopt;
  std::optional<PlayerReport> got = read_report(*kit.player, Clock::now() + request_timeout);
  if (!got) forget_player();
  return got;
}

// The speaker through the player's device. The tone's length is measured
// on the console's clock, so a beep lasts as long as the program let it,
// whatever the device's buffering.
void device_tone(int hz) {
  const auto hz16 = static_cast<std::uint16_t>(std::min(hz, 0xFFFF));
  if (kit.tone_on && kit.tone_hz == hz16) return;
  PlayerRequest r;
  r.op = PlayerOp::tone;
  r.tone_hz = hz16;
  if (!tell(r)) {
    console::speaker_tone(hz);  // the player is gone: the terminal's bell again
    return;
  }
  kit.tone_on = true;
  kit.tone_hz = hz16;
  kit.tone_start_ns = console::console_backend().now_ns();
}

void device_tone_off() {
  if (!kit.tone_on) return;
  kit.tone_on = false;
  PlayerRequest r;
  r.op = PlayerOp::tone_off;
  r.tone_ns = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, console::console_backend().now_ns() - kit.tone_start_ns));
  tell(r);
}

// The music stops with the job and goes on with it: the helper is in a
// process group of its own, out of the terminal's reach.
void stop_with_job() {
  if (!kit.player || kit.player->pid <= 0) return;
  kit.stopped_with_job = ::kill(kit.player->pid, SIGSTOP) == 0;
}

void go_on_with_job() {
  if (!kit.stopped_with_job) return;
  kit.stopped_with_job = false;
  if (kit.player && kit.player->pid > 0) ::kill(kit.player->pid, SIGCONT);
}

}  // namespace

// The whole file, or the status that refuses it. Opened without waiting
// (a FIFO of that name gives no module) and checked to be a regular file.
std::int16_t read_module_at(const std::string& path, std::vector<std::uint8_t>& image) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

bool is_mod_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'o' && (ext[3] | 0x20) == 'd';
}

std::int16_t read_module_file(std::string_view file_name, std::vector<std::uint8_t>& image) {
  if (file_name.empty() || file_name == "?") return status_not_a_module;
  return read_module_at(artview::dos_host_path(file_name), image);
}

void minimod_init() {
  console::at_cleanup("music", minimod_shutdown);
  console::at_job_stop("music", stop_with_job, go_on_with_job);
}

bool output_falls_back_to_silence(std::int16_t device) {
  if (device < 0 || device >= device_none) return false;
  std::optional<PlayerProcess> p = start_player_process();
  if (!p) return true;
  PlayerRequest r;
  r.op = PlayerOp::probe;
  r.device = device;
  std::optional<PlayerReport> got;
  if (send_request(*p, r, {}, Clock::now() + start_timeout))
    got = read_report(*p, Clock::now() + start_timeout);
  end_player_process(*p);
  return !got || !got->device_open || got->fell_back;
}

void minimod_set_volumes(std::int16_t channel1, std::int16_t channel2, std::int16_t channel3,
                         std::int16_t channel4) {
  kit.volumes = pack_volumes(channel1, channel2, channel3, channel4);
  PlayerRequest r;
  r.op = PlayerOp::volumes;
  r.volumes = kit.volumes;
  if (kit.player) tell(r);
}

void minimod_play(std::int16_t& status, std::int16_t device, std::int16_t rate, std::int16_t slide_switch,
                  std::int16_t song_end_mode, std::string_view file_name) {
  notice_a_dead_player();
  if (kit.playing) {
    status = status_already_playing;
    return;
  }
  std::vector<std::uint8_t> image;
  status = read_module_file(file_name, image);
  if (status != status_playing) return;
  // A .MOD must look like one before a helper is started; the helper asks
  // libxmp about every module.
  const bool mod_name = is_mod_name(file_name);
  if (mod_name && check_module(image).layout == ModuleLayout::none) {
    status = status_not_a_module;
    return;
  }
  kit.player = start_player_process();
  if (!kit.player) {
    status = status_out_of_memory;  // no process to play it in
    return;
  }
  kit.volumes = full_volumes;
  PlayerRequest r;
  r.op = PlayerOp::play;
  r.device = device;
  r.rate = rate;
  r.leave_out_slides = slide_switch == 1;
  r.repeat = song_end_mode == song_end_repeat;
  r.mod_name = mod_name;
  r.module_bytes = static_cast<std::uint32_t>(image.size());
  std::optional<PlayerReport> got;
  if (send_request(*kit.player, r, image, Clock::now() + start_timeout))
    got = read_report(*kit.player, Clock::now() + start_timeout);
  // A player that died or hung on the module could not play it.
  status = got ? got->status : status_not_a_module;
  if (status != status_playing) {
    forget_player();
    return;
  }
  kit.playing = true;
  if (got->device_open && !got->silent_driver) {
    console::set_speaker_output({device_tone, device_tone_off});
    kit.speaker_on_device = true;
  }
}

void minimod_stop() {
  if (!kit.playing && !kit.player) return;
  forget_player();
}

void minimod_shutdown() { minimod_stop(); }

KitState minimod_state() {
  notice_a_dead_player();
  KitState s;
  s.volumes = kit.volumes;
  if (!kit.playing) return s;
  PlayerRequest r;
  r.op = PlayerOp::report;
  const std::optional<PlayerReport> got = ask(r);
  if (!got) return s;
  s.playing = true;
  s.device_open = got->device_open;
  s.silent_driver = got->silent_driver;
  s.beeps_on_device = kit.speaker_on_device;
  s.output_rate_hz = got->output_rate_hz;
  s.output_channels = got->output_channels;
  s.frames_mixed = got->frames_mixed;
  s.frames_out = got->frames_out;
  s.volumes_in_effect = got->volumes_in_effect;
  s.volumes_from_frame = got->volumes_from_frame;
  s.player_pid = kit.player ? kit.player->pid : -1;
  return s;
}

void hold_output() {
  PlayerRequest r;
  r.op = PlayerOp::hold;
  ask(r);
}

void release_output() {
  PlayerRequest r;
  r.op = PlayerOp::release;
  tell(r);
}

}  // namespace minimod
