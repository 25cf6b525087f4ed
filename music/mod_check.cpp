#include "music/mod_check.h"

#include <algorithm>
#include <array>

namespace minimod {

namespace {

constexpr std::size_t title_size = 20;
constexpr std::size_t sample_header_size = 30;
constexpr std::size_t sample_name_size = 22;
constexpr std::size_t order_entries = 128;
constexpr std::size_t signature_offset = 1080;

constexpr std::array<std::string_view, 4> four_channel_signatures = {"M.K.", "M!K!", "FLT4", "4CHN"};

struct Layout {
  std::size_t samples;
  std::size_t header_size;
  unsigned highest_pattern;  // a pattern number above this is refused
  unsigned longest_sample_words;
  bool loop_start_in_bytes;  // Soundtracker counted the loop start in bytes
  bool plain_names;          // no control characters in the title and names
};

// ProTracker numbers up to 128 patterns ("M!K!" for more than 64); the
// Soundtracker had 64, with samples of up to 32 KB.
constexpr Layout protracker{31, protracker_header_size, 127, 0xFFFF, false, false};
constexpr Layout soundtracker{15, soundtracker_header_size, 63, 0x4000, true, true};

unsigned word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<unsigned>(b[at]) << 8 | b[at + 1];
}

bool plain_text(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n),
                     [](std::uint8_t c) { return c == 0 || c >= 32; });
}

ModuleCheck refuse(std::string_view reason) { return ModuleCheck{ModuleLayout::none, reason, 0, 0}; }

ModuleCheck check_layout(std::span<const std::uint8_t> b, const Layout& l, ModuleLayout kind) {
  if (b.size() < l.header_size) return refuse("shorter than a module header");
  if (l.plain_names && !plain_text(b, 0, title_size)) return refuse("title is not text");
  std::size_t sample_bytes = 0;
  for (std::size_t s = 0; s < l.samples; ++s) {
    const std::size_t at = title_size + s * sample_header_size;
    if (l.plain_names && !plain_text(b, at, sample_name_size)) return refuse("sample name is not text");
    const unsigned length = word_at(b, at + 22);
    const unsigned finetune = b[at + 24];
    const unsigned volume = b[at + 25];
    const unsigned loop_start = word_at(b, at + 26);
    const unsigned loop_length = word_at(b, at + 28);
    if (length > l.longest_sample_words) return refuse("sample too long");
    if (finetune > 0x0F || (l.loop_start_in_bytes && finetune != 0)) return refuse("bad finetune");
    if (volume > 64) return refuse("sample volume above 64");
    // A loop of one word (or none) is no loop; a longer one lies inside
    // its sample.
    if (loop_length > 1) {
      const std::size_t start_bytes = l.loop_start_in_bytes ? loop_start : 2u * loop_start;
      if (start_bytes + 2u * loop_length > 2u * length) return refuse("sample loop outside its sample");
    }
    sample_bytes += 2u * length;
  }
  const std::size_t song_at = title_size + l.samples * sample_header_size;
  const unsigned song_length = b[song_at];
  if (song_length < 1 || song_length > order_entries) return refuse("bad song length");
  unsigned highest = 0;
  for (std::size_t i = 0; i < order_entries; ++i) highest = std::max<unsigned>(highest, b[song_at + 2 + i]);
  if (highest > l.highest_pattern) return refuse("pattern number out of range");

  ModuleCheck c;
  c.patterns = highest + 1u;
  c.expected_size = l.header_size + c.patterns * pattern_size + sample_bytes;
  if (b.size() < c.expected_size) return refuse("shorter than its patterns and samples");
  if (b.size() - c.expected_size > trailing_bytes_allowed)
    return refuse("longer than its patterns and samples");
  c.layout = kind;
  return c;
}

}  // namespace

ModuleCheck check_module(std::span<const std::uint8_t> image) {
  if (image.size() >= signature_offset + 4) {
    const std::string_view signature(reinterpret_cast<const char*>(image.data() + signature_offset), 4);
    if (std::find(four_channel_signatures.begin(), four_channel_signatures.end(), signature) !=
        four_channel_signatures.end()) {
      return check_layout(image, protracker, ModuleLayout::protracker31);
    }
  }
  // No signature: a Soundtracker module, or no module we play (other
  // signatures such as "6CHN" or "FLT8" are more channels than four).
  return check_layout(image, soundtracker, ModuleLayout::soundtracker15);
}

}  // namespace minimod
