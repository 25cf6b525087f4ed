// artview --record: the paced display on a virtual clock, written as an
// asciinema cast, an animated GIF or a video.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "artview/options.h"

namespace artview {

// Where a video's sound comes from: 44,100 Hz stereo, interleaved 16-bit
// samples, read in order; 0 frames at the end.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  // Fills the span (an even number of samples) as far as it can; returns
  // the samples written, 0 at the end.
  virtual std::size_t read(std::span<std::int16_t> interleaved) = 0;
};

inline constexpr int sound_rate = 44'100;

// The formats OUT's extension picks.
enum class RecordFormat { cast, gif, webm, mp4 };

// Draws options.files in turn as the paced display does at
// options.record's level, on a virtual clock with the generator seeded by
// --seed (else from the time of day), and writes the show to
// options.record.out through a temporary file beside it, renamed at the
// end. The sound, when given, goes into a video on the same clock.
// Returns the exit code: 0, 1 after a one-line message on stderr for what
// could not be done (OUT unwritable, a full disk, a FILE unreadable), or 2
// for an OUT that names no format.
int run_record(const Options& options, std::unique_ptr<SoundSource> sound = {});

// Whether this build can write the format (an .mp4 needs an H.264
// encoder in libavcodec).
bool can_record(RecordFormat format);

}  // namespace artview
