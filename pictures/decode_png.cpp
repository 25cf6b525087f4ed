// PNG through libpng's simplified reader: the size from the header first,
// then the pixels as RGBA8 in one call.
#include <png.h>

#include <cstring>

#include "decoders.h"

namespace pictures::detail {

Decoded decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string why = image.message;
    png_image_free(&image);
    return refuse("Damaged PNG: " + why);
  }
  Decoded d = start_picture(image.width, image.height);
  if (!d.picture) {
    png_image_free(&image);
    return d;
  }
  image.format = PNG_FORMAT_RGBA;
  if (png_image_finish_read(&image, nullptr, d.picture->rgba.data(), 0, nullptr) == 0) {
    std::string why = image.message;
    png_image_free(&image);
    return refuse("Damaged PNG: " + why);
  }
  return d;
}

}  // namespace pictures::detail
