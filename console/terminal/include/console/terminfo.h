// terminfo, behind names of our own (term.h's macros stay in terminfo.cpp).
#pragma once

#include <string>
#include <string_view>

namespace console::terminfo {

// Loads the description of $TERM for the terminal on fd; false when there
// is none.
bool load(int fd);
// A terminfo string without its padding ($<5>, $<2*/>): what tputs would
// send, with the pauses left out. Every capability below is stripped so.
std::string strip_padding(std::string_view s);
// A string capability ("" when the terminal has none).
std::string string_cap(const char* name);
// The capability's expansion for one argument is exactly `expected`.
bool expands_to(const char* name, int arg, std::string_view expected);
// The same for a capability of two arguments (cup: row, column).
bool expands_to(const char* name, int arg1, int arg2, std::string_view expected);
bool flag_cap(const char* name);
// rep (character, count) expands to the character and CSI count-1 b.
bool repeat_is_ecma48();
int number_cap(const char* name);  // -1 when absent

}  // namespace console::terminfo
