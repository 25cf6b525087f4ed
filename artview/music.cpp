// Placeholder commands until the music is built.
#include "artview/music.h"

namespace artview {

void choose_sound_output() {}
void play_module() {}
void ask_volume() {}

}  // namespace artview
