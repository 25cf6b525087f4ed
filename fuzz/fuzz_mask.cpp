// The directory mask matching from arbitrary bytes (the first byte splits
// the rest into pattern and name): "*.*" takes every name, a name is taken
// by itself as a pattern, a "?" in place of any character still takes it,
// and the answer does not depend on case.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_names.h"

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = artview::dos_upper(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string_view pattern = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut);

  const bool match = artview::dos_wildcard_match(pattern, name);
  if (artview::dos_wildcard_match(upper(pattern), name) != match) std::abort();
  if (artview::dos_wildcard_match(pattern, upper(name)) != match) std::abort();
  if (!artview::dos_wildcard_match("*.*", name)) std::abort();
  if (!artview::dos_wildcard_match(name, name)) std::abort();
  if (!name.empty()) {
    std::string blurred(name);
    blurred[data[0] % name.size()] = '?';
    // A "?" standing for a dot moves the split between name and extension.
    if (name[data[0] % name.size()] != '.' && !artview::dos_wildcard_match(blurred, name)) std::abort();
  }
  return 0;
}
