// Placeholder kit until the music is built.
#include "artview/platform/minimod.h"

namespace minimod {

void minimod_init() {}
void minimod_set_volumes(int, int, int, int) {}
int minimod_play(int, int, int, int, std::string_view) { return 1; }
void minimod_stop() {}

}  // namespace minimod
