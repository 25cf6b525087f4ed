// The first gate of a file named .MOD, checked byte by byte in the viewer
// before a helper is started for it (the helper then asks libxmp too, see
// music/player/module_gate.h). Two layouts pass:
//
// - the 31-sample ProTracker layout: a 1084-byte header with a signature
//   at offset 1080 that names the channel count: "M.K.", "M!K!", "M&K!",
//   "N.T.", "FLT4" and "4CHN" four, "FLT8", "OKTA", "OCTA", "CD81" eight,
//   "nCHN" 1 to 9, "nnCH" and "nnCN" 10 to 32, "TDZn" 1 to 3;
// - the 15-sample Soundtracker layout: a 600-byte header without one
//   (four channels).
//
// Either way the header's numbers must describe the file: every sample
// with a volume of at most 64 and its loop inside it, a song of 1 to 128
// positions, pattern numbers the layout allows, and a file exactly as long
// as the header, the patterns (64 rows of 4 bytes a channel each) and the
// sample data, give or take trailing_bytes_allowed at the end.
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
  int channels = 0;               // as the signature says
  std::size_t patterns = 0;       // pattern count the song refers to
  std::size_t expected_size = 0;  // header + patterns + sample data
};

inline constexpr std::size_t protracker_header_size = 1084;
inline constexpr std::size_t soundtracker_header_size = 600;
inline constexpr std::size_t pattern_size = 1024;  // of a 4-channel pattern
inline constexpr std::size_t row_bytes_per_channel = 4;
inline constexpr std::size_t pattern_rows = 64;
// Trackers and archivers left a little behind a module now and then (a
// saver's padding, a BBS advert); more than this is some other file.
inline constexpr std::size_t trailing_bytes_allowed = 4096;

// The channel count a signature at offset 1080 names; 0 for none.
int signature_channels(std::string_view signature);

// Pure: looks at the bytes only.
ModuleCheck check_module(std::span<const std::uint8_t> image);

}  // namespace minimod
