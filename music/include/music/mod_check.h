// Which files are music here: 4-channel MOD modules only, checked byte by
// byte before any player library sees them. Two layouts pass:
//
// - the 31-sample ProTracker layout: a 1084-byte header with the
//   signature "M.K.", "M!K!", "FLT4" or "4CHN" at offset 1080;
// - the 15-sample Soundtracker layout: a 600-byte header without one.
//
// Either way the header's numbers must describe the file: every sample
// with a volume of at most 64 and its loop inside it, a song of 1 to 128
// positions, pattern numbers the layout allows, and a file exactly as long
// as the header, the patterns (1024 bytes each: 64 rows of 4 channels) and
// the sample data, give or take trailing_bytes_allowed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace minimod {

enum class ModuleLayout { none, protracker31, soundtracker15 };

struct ModuleCheck {
  ModuleLayout layout = ModuleLayout::none;
  // Why the file is refused (empty when it passes), for the tests and the
  // docs; the program itself only says "Not a mod".
  std::string_view reason;
  std::size_t patterns = 0;       // pattern count the song refers to
  std::size_t expected_size = 0;  // header + patterns + sample data
};

inline constexpr std::size_t protracker_header_size = 1084;
inline constexpr std::size_t soundtracker_header_size = 600;
inline constexpr std::size_t pattern_size = 1024;
// Trackers and archivers left a little behind a module now and then (a
// saver's padding, a BBS advert); more than this is some other file.
inline constexpr std::size_t trailing_bytes_allowed = 4096;

// Pure: looks at the bytes only.
ModuleCheck check_module(std::span<const std::uint8_t> image);

}  // namespace minimod
