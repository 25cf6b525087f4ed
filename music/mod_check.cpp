/*
 * Decides from the bytes alone whether an image is a module, and with how many channels.
 * check_module looks for a signature, signature_channels turns it into a channel count, and
 * check_layout then walks the header under the limits of one Layout. That walk adds up the sample
 * lengths and finds the highest pattern, and the size they imply must agree with the image's real
 * size. The first test that fails ends the check with its reason; no state is kept between calls.
 */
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

struct Signature {
  std::string_view text;
  int channels;
};
constexpr std::array<Signature, 10> fixed_signatures = {{{"M.K.", 4},
                                                         {"M!K!", 4},
                                                         {"M&K!", 4},
                                                         {"N.T.", 4},
                                                         {"FLT4", 4},
                                                         {"4CHN", 4},
                                                         {"FLT8", 8},
                                                         {"OKTA", 8},
                                                         {"OCTA", 8},
                                                         {"CD81", 8}}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// Big-endian: bytes 01 2C give 300. The caller must know that at + 1 lies inside b, since nothing
// is checked here.
unsigned word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<unsigned>(b[at]) << 8 | b[at + 1];
}

// Zero bytes pass as padding, and so do bytes from 128 up, so accented names are not refused.
bool plain_text(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n),
                     [](std::uint8_t c) { return c == 0 || c >= 32; });
}

ModuleCheck refuse(std::string_view reason) { return ModuleCheck{ModuleLayout::none, reason, 0, 0}; }

ModuleCheck check_layout(std::span<const std::uint8_t> b, const Layout& l, ModuleLayout kind, int channels) {
  // Must come first: the header reads below index b without a check of their own.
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
      // Lengths count 16-bit words, so they are doubled. With a start of 10 and a loop length of
      // 20, the loop ends at byte 60 when the start is in words, but at byte 50 when it is in
      // bytes.
      const std::size_t start_bytes = l.loop_start_in_bytes ? loop_start : 2u * loop_start;
      if (start_bytes + 2u * loop_length > 2u * length) return refuse("sample loop outside its sample");
    }
    sample_bytes += 2u * length;
  }
  // With 31 samples this is 950, so the order table fills bytes 952 to 1079, just before the
  // signature; with 15 samples it is 470.
  const std::size_t song_at = title_size + l.samples * sample_header_size;
  const unsigned song_length = b[song_at];
  if (song_length < 1 || song_length > order_entries) return refuse("bad song length");
  unsigned highest = 0;
  // Scans all 128 entries, not just the first song_length, so a pattern named only past the song's
  // end still counts towards the expected size.
  for (std::size_t i = 0; i < order_entries; ++i) highest = std::max<unsigned>(highest, b[song_at + 2 + i]);
  if (highest > l.highest_pattern) return refuse("pattern number out of range");

  ModuleCheck c;
  c.channels = channels;
  // Patterns are numbered from 0, so a highest number of 3 means 4 stored patterns.
  c.patterns = highest + 1u;
  c.expected_size = l.header_size +
                    c.patterns * pattern_rows * row_bytes_per_channel * static_cast<std::size_t>(channels) +
                    sample_bytes;
  if (b.size() < c.expected_size) return refuse("shorter than its patterns and samples");
  // The subtraction cannot wrap, because a smaller image was refused just above.
  if (b.size() - c.expected_size > trailing_bytes_allowed)
    return refuse("longer than its patterns and samples");
  c.layout = kind;
  return c;
}

}  // namespace

// Returns 0 for text that is no known signature; "0CHN" also gives 0.
int signature_channels(std::string_view s) {
  if (s.size() != 4) return 0;
  for (const Signature& f : fixed_signatures) {
    if (s == f.text) return f.channels;
  }
  if (is_digit(s[0]) && s.substr(1) == "CHN") return s[0] - '0';
  if (is_digit(s[0]) && is_digit(s[1]) && (s.substr(2) == "CH" || s.substr(2) == "CN")) {
    // "12CH" gives 12, while "08CH" and "33CN" fall outside 10 to 32 and give 0.
    const int n = (s[0] - '0') * 10 + (s[1] - '0');
    return n >= 10 && n <= 32 ? n : 0;
  }
  if (s.substr(0, 3) == "TDZ" && s[3] >= '1' && s[3] <= '3') return s[3] - '0';
  return 0;
}

ModuleCheck check_module(std::span<const std::uint8_t> image) {
  if (image.size() >= signature_offset + 4) {
    const std::string_view signature(reinterpret_cast<const char*>(image.data() + signature_offset), 4);
    const int channels = signature_channels(signature);
    // A known signature settles the layout: if the checks then fail, the image is not tried again
    // as a Soundtracker module.
    if (channels > 0) return check_layout(image, protracker, ModuleLayout::protracker31, channels);
  }
  // No signature: a Soundtracker module, or no module at all.
  return check_layout(image, soundtracker, ModuleLayout::soundtracker15, 4);
}

}  // namespace minimod
