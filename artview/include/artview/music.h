// The sound output menu at start-up and the music commands of the menu:
// 1 plays a module, 2 is minimod::minimod_stop itself, 3 sets the volume.
#pragma once

#include <cstdint>
#include <string_view>

namespace artview {

// The arguments and the answer of the last play request.
struct PlayRequest {
  std::int16_t mixing_rate = 8000;
  std::int16_t slide_switch = 0;
  std::int16_t song_end_mode = 4;
  std::int16_t play_status = 0;
};
extern PlayRequest last_play;

// An entry of the sound output menu.
struct SoundOutput {
  std::uint8_t key;
  std::string_view text;
  std::int16_t device;
};

// Sets viewer.sound_device from the menu and starts the kit.
void choose_sound_output();
void play_module();
void ask_volume();

}  // namespace artview
