// Terminal input bytes -> the codes a PC keyboard gives.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace console {

// Takes the complete keys at the front of buffer and removes their bytes.
// An incomplete escape sequence or UTF-8 character at the end stays in the
// buffer unless timed_out says no more bytes came within the escape delay,
// in which case a lone ESC is the Esc key (and a broken sequence yields
// what its bytes mean on their own).
std::vector<Key> decode_keys(std::string& buffer, bool timed_out);

// The terminal's answer to DECRQM for a private mode (CSI ? mode ; state $
// y), taken out of the input wherever it stands: its state (0 not known,
// 1 set, 2 reset, 3 permanently set, 4 permanently reset), or -1 when the
// buffer holds no complete answer for that mode.
int take_mode_report(std::string& buffer, int mode);

}  // namespace console
