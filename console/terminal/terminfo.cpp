#include "console/terminfo.h"

#include <curses.h>  // OK, ERR
#include <term.h>

#include <string_view>

namespace console::terminfo {

namespace {

const char* lookup(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

}  // namespace

bool load(int fd) {
  int err = 0;
  return setupterm(nullptr, fd, &err) == OK;
}

std::string string_cap(const char* name) {
  const char* s = lookup(name);
  return s ? std::string(s) : std::string();
}

bool expands_to(const char* name, int arg, std::string_view expected) {
  const char* s = lookup(name);
  if (!s) return false;
  const char* expanded = tiparm(s, arg);
  return expanded != nullptr && expected == expanded;
}

bool expands_to(const char* name, int arg1, int arg2, std::string_view expected) {
  const char* s = lookup(name);
  if (!s) return false;
  const char* expanded = tiparm(s, arg1, arg2);
  return expanded != nullptr && expected == expanded;
}

bool repeat_is_ecma48() {
  const char* s = lookup("rep");
  if (!s) return false;
  const char* expanded = tiparm(s, 'x', 5);
  return expanded != nullptr && std::string_view(expanded) == "x\x1b[4b";
}

bool flag_cap(const char* name) { return tigetflag(name) > 0; }

int number_cap(const char* name) {
  const int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

}  // namespace console::terminfo
