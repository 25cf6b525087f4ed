// A module rendered to PCM by the sandboxed helper, for programs that want
// the music's samples rather than its sound (a recording of the display
// with its music). The helper renders at 44,100 Hz, interleaved stereo,
// signed 16-bit, from the module's start to its end (the song played once,
// at most an hour); the viewer's side reads it as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace minimod {

struct PcmStream;  // a module rendered by the helper to 44,100 Hz interleaved stereo int16
struct PcmStreamDeleter {
  void operator()(PcmStream*) const;
};

// Reads the module at a host path (any format libxmp reads; a .MOD must
// be a MOD, as for the kit) and starts a helper rendering it. Empty, with a
// one-line reason in error ("Not a mod", "Out of memory", "no helper
// program"), when it cannot.
std::unique_ptr<PcmStream, PcmStreamDeleter> open_pcm_stream(const std::string& module_path,
                                                             std::string& error);

// Fills interleaved with whole frames (two samples each) and returns the
// samples filled: frames * 2, fewer only at the end, 0 at the module's end
// (or when the helper is gone).
std::size_t read_pcm(PcmStream&, std::span<std::int16_t> interleaved);

}  // namespace minimod
