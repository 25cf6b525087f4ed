// The ANSI interpreter: bytes with ANSI escape sequences -> console output.
#pragma once

#include <cstdint>

namespace ansi {

void start_ansi_engine();
void interpret_byte(std::uint8_t b);

}  // namespace ansi
