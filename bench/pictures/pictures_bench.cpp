// The cost of a picture as the helper program pays it: decode_picture and
// draw_picture for a full 80 x 25 terminal, for VGA-sized pictures (320 x
// 200 and 640 x 480) in the packs' formats and each graphics mode.
#include <benchmark/benchmark.h>

#include <cmath>

#include "picgen/picgen.h"
#include "pictures/pictures.h"

namespace {

// A smooth 256-colour picture, like the packs' title screens: rings of a
// colour ramp.
picgen::Indexed ramp_picture(int width, int height) {
  // Palette and pixels start empty and are filled below, the pixels row by row from the top, so
  // pixel (x, y) ends up at index y * width + x.
  picgen::Indexed p{width, height, {}, {}};
  for (int i = 0; i < 256; ++i) {
    // Green climbs three times as fast as red and wraps at 256, so entry 100 is (100, 44, 155):
    // 300 % 256 is 44.
    p.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 3) % 256),
                         static_cast<std::uint8_t>(255 - i)});
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index is twice the distance from the centre, wrapped at 256, so a ring is half a pixel
      // wide and the ramp starts again every 128 pixels. At (0, 0) of a 320 x 200 picture the
      // distance is about 188.7, doubled and cut to 377, which gives index 121.
      const double r = std::hypot(x - width / 2.0, y - height / 2.0);
      p.pixels.push_back(static_cast<std::uint8_t>(static_cast<int>(r * 2) % 256));
    }
  }
  return p;
}

void picture_cost(benchmark::State& state, picgen::Format format, pictures::Graphics graphics, int width,
                  int height) {
  // The picture is made and encoded once, before the loop, so neither is in the measured time.
  const picgen::Bytes file = picgen::write(format, ramp_picture(width, height));
  const pictures::DrawTarget target{80, 25, 8, 16, graphics, console::ColourMode::direct};
  std::size_t sent = 0;
  for (auto _ : state) {
    const pictures::Decoded d = pictures::decode_picture(file);
    // SkipWithError does not leave the loop by itself; the return does, and a refused picture then
    // reports no counters.
    if (!d.picture) {
      state.SkipWithError(d.refusal.c_str());
      return;
    }
    const std::string out = pictures::draw_picture(*d.picture, target);
    // Overwritten, not summed: sent_bytes is the size of one drawing, whatever the number of
    // iterations.
    sent = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["sent_bytes"] = static_cast<double>(sent);
}

// Takes the same picture through the same encoding as picture_cost but stops after decoding, so
// for one format and size the difference between the two is roughly the cost of drawing.
void decode_only(benchmark::State& state, picgen::Format format, int width, int height) {
  const picgen::Bytes file = picgen::write(format, ramp_picture(width, height));
  for (auto _ : state) {
    const pictures::Decoded d = pictures::decode_picture(file);
    benchmark::DoNotOptimize(d.picture->rgba.data());
  }
}

using picgen::Format;
using pictures::Graphics;

BENCHMARK_CAPTURE(picture_cost, gif_320x200_symbols, Format::gif, Graphics::symbols, 320, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, pcx_320x200_symbols, Format::pcx_vga, Graphics::symbols, 320, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, lbm_320x200_symbols, Format::ilbm, Graphics::symbols, 320, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, gif_320x200_sixel, Format::gif, Graphics::sixel, 320, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, gif_320x200_kitty, Format::gif, Graphics::kitty, 320, 200)
    ->Unit(benchmark::kMillisecond);
// From here the picture has 307,200 pixels instead of 64,000, while the terminal stays the same
// size.
BENCHMARK_CAPTURE(picture_cost, gif_640x480_symbols, Format::gif, Graphics::symbols, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, png_640x480_symbols, Format::png, Graphics::symbols, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, jpeg_640x480_symbols, Format::jpeg, Graphics::symbols, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, gif_640x480_sixel, Format::gif, Graphics::sixel, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, gif_640x480_kitty, Format::gif, Graphics::kitty, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(picture_cost, gif_640x480_iterm, Format::gif, Graphics::iterm, 640, 480)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, gif_640x480, Format::gif, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, png_640x480, Format::png, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, jpeg_640x480, Format::jpeg, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, pcx_640x480, Format::pcx_vga, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, lbm_640x480, Format::ilbm, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, bmp_640x480, Format::bmp8, 640, 480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
