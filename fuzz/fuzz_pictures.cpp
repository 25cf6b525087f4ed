// decode_picture on any bytes, as the helper program runs it, and the
// picture drawn small: a picture is whole and within the limit, a refusal
// is one line, and nothing reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pictures/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pictures::Decoded d = pictures::decode_picture(std::span<const std::uint8_t>(data, size));
  if (!d.picture) {
    if (d.refusal.empty() || d.refusal.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const pictures::Picture& p = *d.picture;
  if (!d.refusal.empty() || !pictures::size_refusal(p.width, p.height).empty() ||
      p.rgba.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4) {
    std::abort();
  }
  // Each graphics mode in turn, by the input's length.
  const auto graphics = static_cast<pictures::Graphics>(size % 4);
  const std::string out =
      pictures::draw_picture(p, pictures::DrawTarget{8, 4, 8, 16, graphics, console::ColourMode::direct});
  if (out.empty()) std::abort();
  return 0;
}
