// The module player kit: our own layer over libxmp and SDL2 audio.
#pragma once

#include <string_view>

namespace minimod {

void minimod_init();
void minimod_set_volumes(int v1, int v2, int v3, int v4);
int minimod_play(int device, int mixing_rate, int slide_switch, int song_end_mode,
                 std::string_view module_name);
void minimod_stop();

}  // namespace minimod
