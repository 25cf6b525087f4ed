// The module check on any bytes: it never reads outside them, and what it
// lets through is consistent with the file's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/mod_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const minimod::ModuleCheck c = minimod::check_module(bytes);
  if (c.layout != minimod::ModuleLayout::none) {
    if (!c.reason.empty() || c.patterns < 1 || c.expected_size > size ||
        size - c.expected_size > minimod::trailing_bytes_allowed)
      std::abort();
  } else if (c.reason.empty()) {
    std::abort();
  }
  return 0;
}
