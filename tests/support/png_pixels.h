// A PNG read back as RGB pixels, for the tests that check the pictures the
// programs write. Picture is the test's own record: width, height and a
// vector of pixels made from {r, g, b}. An unreadable file gives an empty
// picture (width 0).
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_support {

template <typename Picture>
Picture read_png_rgb(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture pic;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) pic.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return pic;
}

}  // namespace test_support
