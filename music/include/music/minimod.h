// The module player kit: four operations that play a music module in the
// background, our own layer over libxmp (reading and mixing the module)
// and SDL2 (the audio output), both of which only the helper program
// links. A module plays in a helper process of its own
// (player_process.h), sandboxed, whose SDL audio callback stands in for
// the kit's timer interrupt: the music goes on while the program waits
// for keys, draws, or runs an outside program, until minimod_stop.
// Whatever a module does to the helper, the program goes on; a helper
// that dies has stopped the music.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace minimod {

// The module picker's mask: the formats libxmp reads that packs carry
// (libxmp takes other formats too, under any name but .MOD).
inline constexpr std::string_view module_mask = "*.MOD;*.S3M;*.XM;*.IT;*.MTM;*.669;*.MED";

// Output device numbers (the kit numbers its outputs 0 to 15). Every
// number but device_none plays through the host's default audio output.
inline constexpr std::int16_t device_pc_speaker = 0;
inline constexpr std::int16_t device_dac_lpt1 = 1;
inline constexpr std::int16_t device_sound_blaster = 7;
inline constexpr std::int16_t device_sound_source = 11;
inline constexpr std::int16_t device_none = 15;

// What minimod_play writes into its status.
inline constexpr std::int16_t status_playing = 0;
inline constexpr std::int16_t status_not_a_module = 1;
inline constexpr std::int16_t status_already_playing = 2;
inline constexpr std::int16_t status_out_of_memory = 4;

// The song_end_mode that starts the song again from its first position.
inline constexpr std::int16_t song_end_repeat = 4;

// A module file larger than this is refused with status_out_of_memory
// (a 31-sample ProTracker module is at most about 4 MB).
inline constexpr std::size_t module_size_limit = 8u << 20;

// Prepares the kit: the clean-up that stops the music at every way out of
// the program, and the pause of the music while the job is stopped
// (Ctrl+Z stops the helper, fg lets it go on where it was). Called once
// after the device choice, before the other operations.
void minimod_init();

// Whether music on the device would fall back to silence: it is one that
// plays through the host's audio output, that output cannot be opened (a
// player process tries) and silence would take its place. False
// for device_none, which asks for no output, and when the environment asks
// for the dummy driver itself (SDL_AUDIODRIVER=dummy).
bool output_falls_back_to_silence(std::int16_t device);

// The volumes of channels 1 to 4 (channel n + 4 follows channel n in
// modules with more). The low 8 bits of each count: 0 silence, 255 the
// loudest. A playing module takes them at once.
void minimod_set_volumes(std::int16_t channel1, std::int16_t channel2, std::int16_t channel3,
                         std::int16_t channel4);

// Reads the whole module file (a name relative to the current directory,
// CP437), checks a .MOD (check_module), starts a helper process with it,
// which asks libxmp for its format (a .MOD must be libxmp's MOD), which
// starts it playing in the background on the device and returns
// at once. status: status_playing, status_not_a_module (also for "?" and
// the empty name), status_already_playing, status_out_of_memory. rate is
// the mixing rate in Hz; slide_switch 1 leaves out the volume slides
// (effect A); song_end_mode song_end_repeat repeats the song until
// stopped, any other mode plays it once and then stays silent. Every new
// module starts at volume 255 on all channels.
void minimod_play(std::int16_t& status, std::int16_t device, std::int16_t rate, std::int16_t slide_switch,
                  std::int16_t song_end_mode, std::string_view file_name);

// Stops the music and ends the player process with its device and
// module; does nothing when no module plays.
void minimod_stop();

// Stops the music; the next play starts a new player. The clean-up
// minimod_init registers.
void minimod_shutdown();

// What the kit holds at the moment, for the tests and the benchmarks (the
// player process is asked).
struct KitState {
  bool playing = false;          // a play succeeded, no stop followed, the player lives
  bool device_open = false;      // an audio device is open for the music
  bool silent_driver = false;    // no usable audio output: silence takes the samples
  bool beeps_on_device = false;  // speaker_tone sounds through the device
  int output_rate_hz = 0;        // the open device's format (16-bit samples)
  int output_channels = 0;
  std::uint64_t frames_mixed = 0;  // module frames rendered, at the mixing rate
  std::uint64_t frames_out = 0;    // output frames given to the device
  // The volumes the module is rendered at, once the player has taken the
  // last ones asked for, and the module frame from which it is.
  std::uint32_t volumes_in_effect = 0;
  std::uint64_t volumes_from_frame = 0;
  std::uint32_t volumes = 0;  // the channel volumes asked for, channel 1 in the low byte
  int player_pid = -1;        // the player process, while there is one
};
KitState minimod_state();

// Holds the audio callback until release_output, so that requests posted
// meanwhile (volumes, a whole beep) reach it together. For tests that
// compare the device's samples with what was asked.
void hold_output();
void release_output();

}  // namespace minimod
