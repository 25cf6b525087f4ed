// The show as an animated GIF (giflib) in the VGA font and palette, as
// wide as the canvas: each frame only the rectangle of cells that changed,
// its delay from the virtual clock in the GIF's hundredths of a second.
// A rectangle with true colours carries a colour table of its own with
// each of them exact; one with more than 256 colours gets the xterm-256
// colours (the 16, the 6 x 6 x 6 cube and 24 greys) and each pixel the
// nearest of them.
#pragma once

#include <cstdint>
#include <vector>

#include "cell_pixels.h"
#include "out_file.h"
#include "show_clock.h"

struct GifFileType;

namespace artview {

// A time on the clock in the GIF's unit, 10 ms, to the nearest. Each
// frame's delay is the difference of two such times, so the delays add up
// to the show's time within 5 ms, however many steps there are.
constexpr std::int64_t centiseconds(std::int64_t ns) { return (ns + 5'000'000) / 10'000'000; }

class GifWriter final : public ShowSink {
 public:
  GifWriter(OutFile& file, const PixelLayout& layout);
  ~GifWriter() override;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  void update(const ShowUpdate& u) override;
  void finish(std::int64_t end_ns) override;

 private:
  void emit(std::int64_t delay_cs);
  void put_image(const CellRect& rect, int delay_cs);
  void check(int result);

  OutFile& file_;
  PixelLayout layout_;
  GifFileType* gif_ = nullptr;
  ShowFrame shown_;    // the last frame written
  ShowFrame current_;  // the screen now, not yet written
  bool written_any_ = false;
  std::int64_t current_cs_ = 0;  // when current_ was first shown
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> indexes_;
};

}  // namespace artview
