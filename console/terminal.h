// The terminal backend, on ncursesw.
#pragma once

#include <memory>

#include "console/backend.h"

namespace console {

// Takes over the terminal (and keeps stderr off it until the clean-up
// path gives it back); the restore is registered as a clean-up.
std::unique_ptr<Backend> start_terminal();

}  // namespace console
