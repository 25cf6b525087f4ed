// SAUCE records from arbitrary file tails: the parser answers without
// reading outside the bytes, and what it gives stays within the record's
// field sizes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "artview/sauce.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sauce = artview::parse_sauce(std::span<const std::uint8_t>(data, size));
  if (!sauce) return 0;
  if (size < artview::sauce_record_size) std::abort();
  if (sauce->title.size() > 35 || sauce->author.size() > 20 || sauce->group.size() > 20 ||
      sauce->date.size() > 8 || sauce->font_name.size() > 22)
    std::abort();
  if (sauce->comments.size() > sauce->comment_count) std::abort();
  for (const auto& line : sauce->comments) {
    if (line.size() > artview::sauce_comment_line_size) std::abort();
  }
  (void)artview::sauce_wants_ice_colours(*sauce);
  (void)artview::sauce_letter_spacing(*sauce);
  return 0;
}
