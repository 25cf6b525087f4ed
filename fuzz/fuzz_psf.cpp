// Any bytes as a PSF1 font: refused with a reason or taken, never read
// beyond the input (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "artview/vga_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = artview::parse_psf1(std::span(data, size));
  if (const auto* refusal = std::get_if<artview::FontRefusal>(&parsed)) {
    if (refusal->reason.empty()) std::abort();
  } else if (size < 4 + 256 * 16) {
    std::abort();  // taken with fewer bytes than its glyphs
  }
  return 0;
}
