// The sound output menu and the music commands.
#pragma once

namespace artview {

void choose_sound_output();
void play_module();
void ask_volume();

}  // namespace artview
