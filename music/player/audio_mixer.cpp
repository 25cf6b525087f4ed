/*
 * Feeds the audio callback: mix_output draws the module from libxmp in 10 ms mono chunks, passes
 * them through an SDL stream that converts them, and adds the beep. load_module comes before
 * connect_output, which builds the stream from the mixing rate that loading sets; loading also
 * frees any earlier stream. Volumes and beeps arrive as packed atomics, and frame counters report
 * progress.
 */
#include "music/audio_mixer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "music/minimod.h"

namespace minimod {

namespace {

// libxmp's number for the volume slide, the module's effect A.
constexpr unsigned char xmp_fx_volume_slide = 0x0A;
// libxmp mixes at most at this rate.
constexpr int xmp_max_rate_hz = 48000;

// Channels take the four bytes in turn, lowest first: channel 5 reads bits 8 to 15, as channel 1
// does.
std::uint8_t channel_byte(std::uint32_t packed, int channel) {
  return static_cast<std::uint8_t>(packed >> (8 * (channel % 4)));
}

void apply_volumes(Mixer& m, std::uint32_t packed) {
  for (int ch = 0; ch < m.module_channels; ++ch) {
    xmp_channel_vol(m.xmp, ch, xmp_channel_volume(channel_byte(packed, ch)));
  }
  m.applied_volumes = packed;
  // The count of frames mixed so far is also the index of the next chunk's first frame, the first
  // one rendered at these volumes.
  m.volumes_from_frame.store(m.frames_mixed.load(std::memory_order_relaxed), std::memory_order_release);
  m.volumes_in_effect.store(packed, std::memory_order_release);
}

void leave_out_volume_slides(xmp_context xmp) {
  xmp_module_info info{};
  xmp_get_module_info(xmp, &info);
  if (!info.mod || !info.mod->xxt) return;
  for (int t = 0; t < info.mod->trk; ++t) {
    xmp_track* track = info.mod->xxt[t];
    if (!track) continue;
    for (int r = 0; r < track->rows; ++r) {
      xmp_event& e = track->event[r];
      // The parameter is cleared with the type, because effect 0 with a parameter left over would
      // play as an arpeggio.
      if (e.fxt == xmp_fx_volume_slide) e.fxt = e.fxp = 0;
      if (e.f2t == xmp_fx_volume_slide) e.f2t = e.f2p = 0;
    }
  }
}

std::int16_t saturate(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// The module's next chunk (10 ms at the mixing rate) into the stream.
bool render_chunk(Mixer& m) {
  const int frames = std::max(1, m.mixing_rate_hz / 100);
  m.render_buffer.resize(static_cast<std::size_t>(frames));
  std::int16_t* buf = m.render_buffer.data();
  const int bytes = frames * static_cast<int>(sizeof(std::int16_t));
  // A loop limit of 0 lets the module go round without end; 1 stops it after its first pass. Once
  // ended is set, zeros still go into the stream, since mix_output's loop runs until enough bytes
  // are there.
  if (!m.ended && xmp_play_buffer(m.xmp, buf, bytes, m.repeat ? 0 : 1) != 0) m.ended = true;
  if (m.ended) std::fill_n(buf, frames, std::int16_t{0});
  m.frames_mixed.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
  return SDL_AudioStreamPut(m.stream, buf, bytes) == 0;
}

// The speaker: a square wave at the requested frequency, for the
// requested length once that is known.
void mix_beep(Mixer& m, std::int16_t* out, int frames) {
  const BeepRequest r = unpack_beep(m.beep.load(std::memory_order_acquire));
  // A request with the same number, such as one that only adds the length, keeps the position, so
  // frames already played count towards that length.
  if (r.seq != m.tone.seq) m.tone_pos = 0;
  m.tone = r;
  if (r.hz == 0 || m.output_rate_hz <= 0) return;
  const std::uint64_t rate = static_cast<std::uint64_t>(m.output_rate_hz);
  for (int f = 0; f < frames; ++f) {
    if (r.length_frames != 0 && m.tone_pos >= r.length_frames) break;
    // Counts half periods and is high in the even ones: 441 Hz at 44100 gives tone_pos / 50, so 50
    // frames high, then 50 low.
    const bool high = ((static_cast<std::uint64_t>(m.tone_pos) * 2 * r.hz / rate) & 1) == 0;
    const int level = high ? beep_amplitude : -beep_amplitude;
    for (int c = 0; c < m.output_channels; ++c) {
      std::int16_t& s = out[f * m.output_channels + c];
      s = saturate(s + level);
    }
    ++m.tone_pos;
  }
}

}  // namespace

// Rounds up: 1 gives 354 / 255 = 1 where plain division would give 0, and 255 still gives 100.
int xmp_channel_volume(int volume8) { return (std::clamp(volume8, 0, 255) * 100 + 254) / 255; }

// The number sits in bits 48 to 63, the frequency in 32 to 47, the length below. One atomic word
// keeps the callback from pairing fields of two requests.
std::uint64_t pack_beep(BeepRequest r) {
  return static_cast<std::uint64_t>(r.seq) << 48 | static_cast<std::uint64_t>(r.hz) << 32 | r.length_frames;
}

BeepRequest unpack_beep(std::uint64_t packed) {
  return BeepRequest{static_cast<std::uint16_t>(packed >> 48), static_cast<std::uint16_t>(packed >> 32),
                     static_cast<std::uint32_t>(packed)};
}

std::int16_t load_module(Mixer& m, std::span<const std::uint8_t> image, int mixing_rate_hz,
                         bool leave_out_slides, bool repeat) {
  unload_module(m);
  m.xmp = xmp_create_context();
  if (!m.xmp) return status_out_of_memory;
  const int loaded = xmp_load_module_from_memory(m.xmp, image.data(), static_cast<long>(image.size()));
  if (loaded != 0) {
    const bool no_memory = loaded == -XMP_ERROR_SYSTEM && xmp_syserrno() == ENOMEM;
    xmp_free_context(m.xmp);
    m.xmp = nullptr;
    return no_memory ? status_out_of_memory : status_not_a_module;
  }
  if (leave_out_slides) leave_out_volume_slides(m.xmp);
  m.mixing_rate_hz = std::clamp(mixing_rate_hz, XMP_MIN_SRATE, xmp_max_rate_hz);
  if (xmp_start_player(m.xmp, m.mixing_rate_hz, XMP_FORMAT_MONO) != 0) {
    xmp_release_module(m.xmp);
    xmp_free_context(m.xmp);
    m.xmp = nullptr;
    return status_out_of_memory;
  }
  xmp_module_info info{};
  xmp_get_module_info(m.xmp, &info);
  m.module_channels = info.mod ? std::max(1, info.mod->chn) : 4;
  m.repeat = repeat;
  m.ended = false;
  // Cleared before apply_volumes, which records this count as the frame the volumes start from.
  m.frames_mixed.store(0);
  m.frames_out.store(0);
  m.volumes.store(full_volumes);
  apply_volumes(m, full_volumes);
  try {
    // Room for a whole chunk, so that render_chunk's resize does not allocate in the callback.
    m.render_buffer.reserve(static_cast<std::size_t>(m.mixing_rate_hz / 100 + 1));
  } catch (const std::bad_alloc&) {
    unload_module(m);
    return status_out_of_memory;
  }
  return status_playing;
}

bool connect_output(Mixer& m, int rate_hz, int channels) {
  if (m.stream) SDL_FreeAudioStream(m.stream);
  m.stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, m.mixing_rate_hz, AUDIO_S16SYS, static_cast<Uint8>(channels),
                                rate_hz);
  m.output_rate_hz = m.stream ? rate_hz : 0;
  m.output_channels = m.stream ? channels : 0;
  m.tone = unpack_beep(m.beep.load());
  m.tone_pos = 0;
  return m.stream != nullptr;
}

void unload_module(Mixer& m) {
  if (m.stream) SDL_FreeAudioStream(m.stream);
  m.stream = nullptr;
  m.output_rate_hz = 0;
  m.output_channels = 0;
  if (m.xmp) {
    xmp_end_player(m.xmp);
    xmp_release_module(m.xmp);
    xmp_free_context(m.xmp);
    m.xmp = nullptr;
  }
}

void mix_output(Mixer& m, std::int16_t* out, int frames) {
  const int samples = frames * m.output_channels;
  std::fill_n(out, samples, std::int16_t{0});
  if (m.xmp && m.stream) {
    const int bytes = samples * static_cast<int>(sizeof(std::int16_t));
    // What is left over stays in the stream for the next call. An 80-frame chunk at 8000 Hz
    // becomes about 441 frames at 44100 Hz, so 512 frames from an empty stream take at least two
    // chunks.
    while (SDL_AudioStreamAvailable(m.stream) < bytes) {
      // Asked again before each chunk: the converter may want many of them
      // at once (the first call fills its filter), and a volume set
      // meanwhile counts from the next one.
      const std::uint32_t wanted = m.volumes.load(std::memory_order_acquire);
      if (wanted != m.applied_volumes) apply_volumes(m, wanted);
      if (!render_chunk(m)) break;
    }
    SDL_AudioStreamGet(m.stream, out, bytes);
  }
  mix_beep(m, out, frames);
  m.frames_out.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

}  // namespace minimod
