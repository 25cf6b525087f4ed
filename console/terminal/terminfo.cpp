#include "console/terminfo.h"

#include <curses.h>  // OK, ERR
#include <term.h>

#include <optional>
#include <string_view>

namespace console::terminfo {

namespace {

// The capability without its padding, or nullopt when the terminal has
// none. Padding only asks tputs for a pause; the bytes we compare and send
// are the rest.
std::optional<std::string> lookup(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::nullopt;
  return strip_padding(s);
}

}  // namespace

std::string strip_padding(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // $<delay> with delay digits, an optional .digit, then * and / in
    // either order; anything else is kept as it is.
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      std::size_t j = i + 2;
      const std::size_t digits_start = j;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      bool ok = j > digits_start;
      if (ok && j < s.size() && s[j] == '.') {
        ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      }
      bool star = false, slash = false;
      while (j < s.size() && ((s[j] == '*' && !star) || (s[j] == '/' && !slash))) {
        (s[j] == '*' ? star : slash) = true;
        ++j;
      }
      if (ok && j < s.size() && s[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

bool load(int fd) {
  int err = 0;
  return setupterm(nullptr, fd, &err) == OK;
}

std::string string_cap(const char* name) { return lookup(name).value_or(std::string()); }

bool expands_to(const char* name, int arg, std::string_view expected) {
  const auto s = lookup(name);
  if (!s) return false;
  const char* expanded = tiparm(s->c_str(), arg);
  return expanded != nullptr && expected == expanded;
}

bool expands_to(const char* name, int arg1, int arg2, std::string_view expected) {
  const auto s = lookup(name);
  if (!s) return false;
  const char* expanded = tiparm(s->c_str(), arg1, arg2);
  return expanded != nullptr && expected == expanded;
}

bool repeat_is_ecma48() {
  const auto s = lookup("rep");
  if (!s) return false;
  const char* expanded = tiparm(s->c_str(), 'x', 5);
  return expanded != nullptr && std::string_view(expanded) == "x\x1b[4b";
}

bool flag_cap(const char* name) { return tigetflag(name) > 0; }

int number_cap(const char* name) {
  const int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

}  // namespace console::terminfo
