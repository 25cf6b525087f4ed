/*
 * Turns libxmp's recognition of an image into a load status: gate_module asks xmp_format_of for
 * the format name and, for a file named .MOD, also needs is_mod_format and check_module to agree.
 */
#include "music/module_gate.h"

#include <xmp.h>

#include <array>

#include "music/minimod.h"
#include "music/mod_check.h"

namespace minimod {

namespace {

// libxmp's names for its MOD loaders.
constexpr std::array<std::string_view, 2> mod_formats = {"Amiga Protracker/Compatible", "Soundtracker"};

}  // namespace

std::string xmp_format_of(std::span<const std::uint8_t> image) {
  if (image.empty()) return {};
  xmp_test_info info{};
  if (xmp_test_module_from_memory(image.data(), static_cast<long>(image.size()), &info) != 0) return {};
  // The conversion to std::string below reads up to the first zero byte, so one is forced at the
  // end.
  info.type[sizeof info.type - 1] = '\0';
  return info.type;
}

bool is_mod_format(std::string_view format) {
  for (const std::string_view f : mod_formats) {
    if (format == f) return true;
  }
  return false;
}

std::int16_t gate_module(std::span<const std::uint8_t> image, bool mod_name) {
  const std::string format = xmp_format_of(image);
  if (format.empty()) return status_not_a_module;
  // The layout is checked only once the format name has matched.
  if (mod_name && (!is_mod_format(format) || check_module(image).layout == ModuleLayout::none))
    return status_not_a_module;
  return status_playing;
}

}  // namespace minimod
