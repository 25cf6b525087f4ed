// Linked into the test and benchmark binaries that start helpers: they run
// from their own folders, so the kit is told where the build put the helper
// program before any test starts one.
#include "music/player_process.h"

namespace {

const bool helper_set = [] {
  minimod::set_helper_program(QZ_HELPER_PATH);
  return true;
}();

}  // namespace
