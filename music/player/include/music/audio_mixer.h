// The kit's mixer: a loaded module rendered by libxmp at the mixing rate,
// converted to the device's format by an SDL audio stream, with the
// speaker's square wave added on top.
//
// Threads: the program thread loads and frees the module while no
// callback can run (before the device starts, after it is closed); in
// between, mix_output runs only in the audio callback and is the only code
// that touches the player. The program thread talks to it through the two
// atomic requests alone.
#pragma once

#include <SDL2/SDL_audio.h>
#include <xmp.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "music/player_protocol.h"

namespace minimod {

// 0..255 -> libxmp's 0..100; only 0 is silence.
int xmp_channel_volume(int volume8);

// A beep request: a sequence number (a new one starts a new tone), the
// frequency, and the tone's length in output frames (0 while it lasts
// until further notice).
struct BeepRequest {
  std::uint16_t seq = 0;
  std::uint16_t hz = 0;
  std::uint32_t length_frames = 0;
};
std::uint64_t pack_beep(BeepRequest r);
BeepRequest unpack_beep(std::uint64_t packed);

inline constexpr int beep_amplitude = 8000;

struct Mixer {
  // Requests from the program thread.
  std::atomic<std::uint32_t> volumes{full_volumes};
  std::atomic<std::uint64_t> beep{0};
  // Progress, read by the program thread.
  std::atomic<std::uint64_t> frames_mixed{0};  // module frames rendered, at the mixing rate
  std::atomic<std::uint64_t> frames_out{0};    // output frames given to the device
  // The volumes the module is rendered at, and the module frame they
  // were first rendered from (the frame is written first).
  std::atomic<std::uint64_t> volumes_from_frame{0};
  std::atomic<std::uint32_t> volumes_in_effect{full_volumes};
  std::atomic<bool> callback_ran{false};  // the device has called back at least once

  // The player and its output; set up and torn down by the program thread.
  xmp_context xmp = nullptr;
  SDL_AudioStream* stream = nullptr;
  int mixing_rate_hz = 8000;
  int module_channels = 4;
  bool repeat = true;
  int output_rate_hz = 0;
  int output_channels = 0;

  // The callback's own state.
  bool ended = false;
  std::uint32_t applied_volumes = full_volumes;
  BeepRequest tone{};
  std::uint32_t tone_pos = 0;
  std::vector<std::int16_t> render_buffer;
};

// Loads a module image into the mixer and starts the player at the mixing
// rate: status_playing, status_not_a_module or status_out_of_memory.
std::int16_t load_module(Mixer& m, std::span<const std::uint8_t> image, int mixing_rate_hz,
                         bool leave_out_volume_slides, bool repeat);
// The device format the mixed samples go to (signed 16-bit, native order).
bool connect_output(Mixer& m, int rate_hz, int channels);
// Frees the module and the stream; the mixer can load again.
void unload_module(Mixer& m);

// Fills frames output frames (output_channels samples each): the module
// at the requested volumes, then the beep.
void mix_output(Mixer& m, std::int16_t* out, int frames);

}  // namespace minimod
