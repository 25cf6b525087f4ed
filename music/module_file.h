// Reading a module file for the helper: the kit's and the PCM stream's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace minimod {

// The whole file at a host path, or the status that refuses it
// (status_not_a_module, status_out_of_memory). Opened without waiting (a
// FIFO of that name gives no module) and checked to be a regular file of
// at most module_size_limit bytes.
std::int16_t read_module_at(const std::string& path, std::vector<std::uint8_t>& image);
// The same for a DOS name relative to the current folder (CP437).
std::int16_t read_module_file(std::string_view file_name, std::vector<std::uint8_t>& image);

// Whether a name ends in .MOD (any case): then libxmp must take it for a MOD.
bool is_mod_name(std::string_view name);

}  // namespace minimod
