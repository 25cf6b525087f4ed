// Which modules the helper hands to libxmp's player: the ones libxmp
// itself recognises, and of a file named .MOD only what libxmp takes for
// a MOD (a ProTracker-shaped file that begins with another tracker's
// signature goes to that tracker's loader otherwise) and what our own
// check of the MOD layout lets through. Runs in the sandbox: libxmp's
// recognisers read the module's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace minimod {

// The format libxmp's loaders see in the image ("Amiga Protracker/
// Compatible", "Scream Tracker 3", ...); empty when none takes it.
std::string xmp_format_of(std::span<const std::uint8_t> image);

// Whether libxmp's format name is the MOD loader's (31 or 15 samples).
bool is_mod_format(std::string_view format);

// status_playing when the module may be loaded, status_not_a_module when
// not. mod_name: the file is named .MOD.
std::int16_t gate_module(std::span<const std::uint8_t> image, bool mod_name);

}  // namespace minimod
