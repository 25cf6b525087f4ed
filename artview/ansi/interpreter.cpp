#include "artview/ansi/interpreter.h"

namespace ansi {

void start_ansi_engine() {}
void interpret_byte(std::uint8_t) {}

}  // namespace ansi
