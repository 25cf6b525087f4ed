// The Avatar reader on arbitrary bytes: it answers with a picture within the
// limits or a one-line reason, and never reads outside the bytes.
#include <cstdint>
#include <span>

#include "artview/formats/picture.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_loaded(artview::formats::load_avatar(bytes));
  return 0;
}
