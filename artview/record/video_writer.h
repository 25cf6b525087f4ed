// The show as a video through libavcodec and libavformat: 60 frames a
// second in the VGA font (VP9 in WebM, or H.264 in MP4), with the sound,
// when there is one, on the same clock (Opus in WebM, AAC in MP4).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "artview/record.h"
#include "cell_pixels.h"
#include "out_file.h"
#include "show_clock.h"

namespace artview {

inline constexpr int video_fps = 60;

// The encoder this build has for a video format, by name; nullptr when
// none.
const char* video_encoder_name(RecordFormat format);

class VideoWriter final : public ShowSink {
 public:
  // sound may be null: a video without an audio track.
  VideoWriter(OutFile& file, const PixelLayout& layout, RecordFormat format, SoundSource* sound);
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  void update(const ShowUpdate& u) override;
  void finish(std::int64_t end_ns) override;

  struct Codecs;  // the libav state

 private:
  void frames_until(std::int64_t ns);
  void encode_frame();
  void sound_until(std::int64_t samples, bool last);
  void redraw(const CellRect& rect);

  OutFile& file_;
  PixelLayout layout_;
  SoundSource* sound_ = nullptr;
  std::unique_ptr<Codecs> av_;
  ShowFrame current_;
  bool drawn_any_ = false;
  std::int64_t frame_index_ = 0;
  std::vector<std::uint32_t> rgb_;  // 0xRRGGBB a pixel
  std::vector<std::uint8_t> y_, u_, v_;
};

}  // namespace artview
