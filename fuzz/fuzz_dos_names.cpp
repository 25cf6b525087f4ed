// DOS names for the host names of one directory, from arbitrary bytes (the
// names split at NUL, as no host name holds one): every name gets a DOS name
// that fits 8.3, the aliases are distinct from each other and from the 8.3
// names (case-blind), an 8.3 name stays as it is, and a long name whose
// alias basis no other name shares has the alias it has alone.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "dos/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::set<std::string> seen;  // a directory holds each name once
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      std::string name(text.substr(start, i - start));
      if (!name.empty() && seen.insert(name).second) names.push_back(name);
      start = i + 1;
    }
  }
  const std::vector<std::string> dos = artview::dos_names(names);
  if (dos.size() != names.size()) std::abort();
  const auto upper = [](std::string s) {
    for (char& c : s) c = artview::dos_upper(c);
    return s;
  };
  std::set<std::string> taken;  // the 8.3 names in capitals (two may differ in case only)
  std::vector<bool> fits(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!artview::fits_dos_name(dos[i])) std::abort();
    const auto as_cp437 = cp437::from_utf8(names[i]);
    fits[i] = as_cp437 && artview::fits_dos_name(*as_cp437);
    if (fits[i] && dos[i] != *as_cp437) std::abort();
    if (!fits[i] && dos[i].find('~') == std::string::npos) std::abort();
    if (fits[i]) taken.insert(upper(dos[i]));
  }
  // An alias never meets another name.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!fits[i] && !taken.insert(upper(dos[i])).second) std::abort();
  }
  // The alias depends on the name alone unless its basis is shared (or an
  // 8.3 name holds a "~" that could be one).
  std::map<std::pair<std::string, std::string>, int> bases;
  bool tilde_names = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (fits[i]) {
      tilde_names = tilde_names || dos[i].find('~') != std::string::npos;
    } else {
      const auto b = artview::alias_basis(names[i]);
      ++bases[{b.stem, b.ext}];
    }
  }
  if (!tilde_names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (fits[i]) continue;
      const auto b = artview::alias_basis(names[i]);
      if (bases[{b.stem, b.ext}] == 1 && dos[i] != artview::dos_names({names[i]})[0]) std::abort();
    }
  }
  return 0;
}
