// The BIN loader on arbitrary bytes: it answers with a picture within the
// limits or a one-line reason, and never reads outside the bytes.
#include <cstdint>
#include <span>

#include "artview/formats/picture.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The first byte is the SAUCE record's half width, when there is one.
  std::optional<artview::formats::SauceHints> sauce;
  if (size > 0 && data[0] != 0) sauce = artview::formats::SauceHints{5, data[0], 0, 0, 1};
  check_loaded(artview::formats::load_bin(bytes.subspan(size > 0 ? 1 : 0), sauce));
  return 0;
}
