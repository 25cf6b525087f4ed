// The single-line editor every form field is typed into.
#pragma once

#include <string>

namespace joinform {

// Edits `initial` at the cursor in white on the caller's background until
// Enter and returns the text. Keys wait through the animated key wait; only
// bytes 32-255 are inserted, at most max_length of them; Backspace removes
// the last one. An extended key reads as two keys: the 0 is ignored and the
// scan code types its byte (Up types "H").
std::string edit_field(std::string initial, int max_length);

}  // namespace joinform
