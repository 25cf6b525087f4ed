/*
 * Keeps one picture of the show, as RGB and as YUV planes, and encodes it again for each sixtieth
 * of a second that passes. update first encodes the frames due before the change and only then
 * repaints the changed cells, so timing rests on that order. Each frame first pulls the sound up
 * to its own end, which keeps both tracks close together in the file. finish encodes what is left,
 * drains both encoders and writes the trailer, and nothing may be sent after it.
 */
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "artview/png_picture.h"
#include "console/program.h"

namespace artview {

namespace {

[[noreturn]] void refuse(const std::string& what) {
  console::end_program(1, console::program_name() + ": " + what);
}

std::string av_text(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// libav calls this with its filled buffer. Once ~Codecs has cleared opaque, bytes are counted as
// written and dropped, so teardown cannot reach the file.
int write_packet(void* opaque, std::uint8_t* bytes, int size) {
  auto* file = static_cast<OutFile*>(opaque);
  if (file == nullptr) return size;
  return file->append(bytes, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

std::int64_t seek_packet(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<OutFile*>(opaque);
  // AVSEEK_SIZE asks for the file's size instead of a move, and -1 says that it is not offered.
  // AVSEEK_FORCE is only a hint, taken off so that seek gets a plain whence.
  if (file == nullptr || (whence & AVSEEK_SIZE) != 0) return -1;
  return file->seek(offset, whence & ~AVSEEK_FORCE);
}

// BT.601 studio-range luma and chroma of a colour, 0xRRGGBB.
struct Yuv {
  std::uint8_t y = 16, u = 128, v = 128;
};
// White gives y = 16 + 219 = 235 with u and v at 128; pure red gives y 81, u 90, v 240. Results
// stay within 16 to 240, so the narrowing to a byte loses nothing.
Yuv yuv_of(std::uint32_t rgb) {
  const double r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return {static_cast<std::uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
          static_cast<std::uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
          static_cast<std::uint8_t>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

// In order of preference: video_encoder_name takes the first one that libavcodec has.
const char* const video_names[] = {"libvpx-vp9", "libaom-av1", "libsvtav1"};

}  // namespace

struct VideoWriter::Codecs {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* video_stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* samples = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  std::int64_t audio_pts = 0;  // samples at the encoder's rate sent so far
  bool sound_ended = false;
  bool header_written = false;

  // Members start null and some stay so, as the audio ones do in a silent recording; the libav
  // free calls accept that.
  ~Codecs() {
    if (io != nullptr) io->opaque = nullptr;  // nothing more reaches the file
    av_audio_fifo_free(fifo);
    swr_free(&resampler);
    av_frame_free(&samples);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      // libav may have replaced the buffer it was given, so the one to free is the context's
      // present one, and it goes before the context.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

const char* video_encoder_name(RecordFormat format) {
  if (format == RecordFormat::mp4) return avcodec_find_encoder_by_name("libx264") ? "libx264" : nullptr;
  for (const char* name : video_names)
    if (avcodec_find_encoder_by_name(name) != nullptr) return name;
  return nullptr;
}

namespace {

// Sends a frame (nullptr: the end) to an encoder and writes what comes out.
void encode(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame,
            AVPacket* packet, OutFile& file) {
  int sent = avcodec_send_frame(codec, frame);
  if (sent < 0) refuse("cannot encode the video: " + av_text(sent));
  // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF that
  // it is drained after a nullptr frame.
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    if (got < 0) refuse("cannot encode the video: " + av_text(got));
    if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
    // The muxer may choose another time base for the stream when the header is written. With
    // 1/1000 there, pts 60 in sixtieths becomes 1000.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int written = av_interleaved_write_frame(format, packet);
    // The write call takes over the packet's data and leaves it blank for the next round. A failed
    // write is noted on the file and encoding goes on.
    if (written < 0) file.fail();
  }
}

// The encoders take pictures of an even width: a canvas of an odd one
// gets a black column at its right.
int even_width(const PixelLayout& layout) { return (layout.width() + 1) & ~1; }

}  // namespace

VideoWriter::VideoWriter(OutFile& file, const PixelLayout& layout, RecordFormat format, SoundSource* sound)
    : file_(file), layout_(layout), sound_(sound), av_(std::make_unique<Codecs>()) {
  const auto width = static_cast<std::size_t>(even_width(layout_));
  const auto height = static_cast<std::size_t>(layout_.height());
  const Yuv black = yuv_of(0);
  rgb_.assign(width * height, 0);
  y_.assign(width * height, black.y);
  // One chroma sample serves four pixels, so each plane holds a quarter of the picture. Frames due
  // before the first update show this black picture.
  u_.assign(width * height / 4, black.u);
  v_.assign(width * height / 4, black.v);
  current_.width = layout_.columns;
  current_.cells.assign(static_cast<std::size_t>(layout_.columns * console::screen_height),
                        console::ScreenCell{console::ascii::space, 0x07});

  Codecs& av = *av_;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter stays off the terminal
  const bool mp4 = format == RecordFormat::mp4;
  if (avformat_alloc_output_context2(&av.format, nullptr, mp4 ? "mp4" : "webm", nullptr) < 0)
    refuse("this libavformat cannot write " + std::string(mp4 ? "MP4" : "WebM"));
  constexpr int io_size = 64 * 1024;
  auto* io_buffer = static_cast<unsigned char*>(av_malloc(io_size));
  // Opened for writing, with no read callback; &file_ is the OutFile itself, which therefore must
  // outlive the context.
  av.io = avio_alloc_context(io_buffer, io_size, 1, &file_, nullptr, write_packet, seek_packet);
  av.format->pb = av.io;
  // The same show and seed give the same bytes: no dates or versions.
  av.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

  const char* name = video_encoder_name(format);
  const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
  if (codec == nullptr)
    refuse("this libavcodec has no encoder for " + std::string(mp4 ? "H.264" : "VP9 or AV1"));
  av.video = avcodec_alloc_context3(codec);
  av.video->width = even_width(layout_);
  av.video->height = layout_.height();
  av.video->pix_fmt = AV_PIX_FMT_YUV420P;
  av.video->time_base = AVRational{1, video_fps};
  av.video->framerate = AVRational{video_fps, 1};
  // At most 600 frames, ten seconds, lie between key frames.
  av.video->gop_size = 10 * video_fps;
  av.video->thread_count = 1;
  av.video->flags |= AV_CODEC_FLAG_BITEXACT;
  // Some containers keep the codec's setup data in their own header. The flag must be set before
  // the encoder is opened.
  if (av.format->oformat->flags & AVFMT_GLOBALHEADER) av.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (std::string(name) == "libx264") {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "20", 0);
  } else if (std::string(name) == "libvpx-vp9") {
    // Text art changes a little at a time: the real-time mode keeps up
    // with 60 frames a second on one core.
    av.video->bit_rate = 0;
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "crf", "24", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
  } else {
    av_dict_set(&options, "cpu-used", "10", 0);
    av_dict_set(&options, "preset", "12", 0);
  }
  const int opened = avcodec_open2(av.video, codec, &options);
  // Options the encoder did not take are still in the dictionary, so it is freed before the result
  // is looked at.
  av_dict_free(&options);
  if (opened < 0) refuse("cannot start the video encoder: " + av_text(opened));
  av.video_stream = avformat_new_stream(av.format, nullptr);
  av.video_stream->time_base = av.video->time_base;
  // Copied after opening, since the encoder's setup data exists only from then on.
  avcodec_parameters_from_context(av.video_stream->codecpar, av.video);
  av.picture = av_frame_alloc();
  av.packet = av_packet_alloc();

  if (sound_ != nullptr) {
    const AVCodec* audio_codec =
        mp4 ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libopus");
    if (audio_codec == nullptr) refuse("this libavcodec has no encoder for the sound");
    av.audio = avcodec_alloc_context3(audio_codec);
    av.audio->sample_rate = 48'000;
    // The encoder's first listed format is used, whatever it is; the resampler below turns the
    // 16-bit sound into it and into 48,000 samples a second.
    av.audio->sample_fmt = audio_codec->sample_fmts ? audio_codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av.audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    av.audio->bit_rate = 128'000;
    av.audio->time_base = AVRational{1, av.audio->sample_rate};
    av.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (av.format->oformat->flags & AVFMT_GLOBALHEADER) av.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int audio_opened = avcodec_open2(av.audio, audio_codec, nullptr);
    if (audio_opened < 0) refuse("cannot start the sound encoder: " + av_text(audio_opened));
    av.audio_stream = avformat_new_stream(av.format, nullptr);
    av.audio_stream->time_base = av.audio->time_base;
    avcodec_parameters_from_context(av.audio_stream->codecpar, av.audio);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&av.resampler, &stereo, av.audio->sample_fmt, av.audio->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, sound_rate, 0, nullptr) < 0 ||
        swr_init(av.resampler) < 0)
      refuse("cannot start the sound's resampler");
    // A frame_size of 0 means that the encoder takes any length; sound_until then uses 1024 as
    // well. The size here is only a start, as the fifo grows when written to.
    av.fifo =
        av_audio_fifo_alloc(av.audio->sample_fmt, 2, av.audio->frame_size > 0 ? av.audio->frame_size : 1024);
    av.samples = av_frame_alloc();
  }
  // Comes after both streams are added, because the header describes them all and no stream can
  // join later.
  const int header = avformat_write_header(av.format, nullptr);
  if (header < 0) file_.fail();
  av.header_written = true;
}

VideoWriter::~VideoWriter() = default;

// Draws the cells into rgb_, then derives luma for their pixels and chroma for the blocks around
// them. Only the given cells change, so rgb_ must already hold the rest of the picture.
void VideoWriter::redraw(const CellRect& rect) {
  const auto width = static_cast<std::size_t>(even_width(layout_));
  const int left = rect.left * layout_.cell_width;
  const int top = rect.top * glyph_height;
  draw_cells(current_, rect, layout_,
             rgb_.data() + static_cast<std::size_t>(top) * width + static_cast<std::size_t>(left), width);
  const int right = rect.right * layout_.cell_width;
  const int bottom = rect.bottom * glyph_height;
  for (int y = top; y < bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (int x = left; x < right; ++x)
      y_[row + static_cast<std::size_t>(x)] = yuv_of(rgb_[row + static_cast<std::size_t>(x)]).y;
  }
  // Chroma for each 2 x 2 block the rectangle touches: the mean of its four.
  const std::size_t half = width / 2;
  // The bounds round outwards. A cell 9 pixels wide at column 1 starts at pixel 9, so its first
  // block is 4, which also covers pixel 8 of the neighbouring cell. The even width keeps a + 1
  // inside the row.
  for (int cy = top / 2; cy < (bottom + 1) / 2; ++cy) {
    for (int cx = left / 2; cx < (right + 1) / 2; ++cx) {
      const std::size_t a = static_cast<std::size_t>(2 * cy) * width + static_cast<std::size_t>(2 * cx);
      const std::uint32_t p[4] = {rgb_[a], rgb_[a + 1], rgb_[a + width], rgb_[a + width + 1]};
      int u = 0, v = 0;
      for (const std::uint32_t rgb : p) {
        const Yuv c = yuv_of(rgb);
        u += c.u;
        v += c.v;
      }
      // Adding 2 before dividing by 4 rounds to the nearest value instead of down.
      u_[static_cast<std::size_t>(cy) * half + static_cast<std::size_t>(cx)] =
          static_cast<std::uint8_t>((u + 2) / 4);
      v_[static_cast<std::size_t>(cy) * half + static_cast<std::size_t>(cx)] =
          static_cast<std::uint8_t>((v + 2) / 4);
    }
  }
}

void VideoWriter::encode_frame() {
  Codecs& av = *av_;
  // Sound goes up to the end of this frame: at 48,000 a second, frame 0 asks for 800 samples and
  // frame 1 for 1600.
  if (av.audio != nullptr) sound_until((frame_index_ + 1) * av.audio->sample_rate / video_fps, false);
  AVFrame* f = av.picture;
  // The encoder may still hold a reference to the last frame's buffer, so each frame gets a fresh
  // one instead of being written over.
  av_frame_unref(f);
  f->format = AV_PIX_FMT_YUV420P;
  f->width = even_width(layout_);
  f->height = layout_.height();
  if (av_frame_get_buffer(f, 0) < 0) refuse("out of memory");
  const int width = even_width(layout_);
  const int height = layout_.height();
  // Copied row by row, as libav may pad its rows: linesize can be larger than the width.
  for (int y = 0; y < height; ++y)
    std::copy_n(y_.data() + static_cast<std::size_t>(y * width), width, f->data[0] + y * f->linesize[0]);
  for (int y = 0; y < height / 2; ++y) {
    std::copy_n(u_.data() + static_cast<std::size_t>(y * width / 2), width / 2,
                f->data[1] + y * f->linesize[1]);
    std::copy_n(v_.data() + static_cast<std::size_t>(y * width / 2), width / 2,
                f->data[2] + y * f->linesize[2]);
  }
  f->pts = frame_index_++;
  encode(av.format, av.video, av.video_stream, f, av.packet, file_);
}

// Fills the fifo until what is sent and queued reaches the given total, then encodes from it. The
// total counts from the start of the show at the encoder's rate, so repeated calls with growing
// totals carry on where the last stopped.
void VideoWriter::sound_until(std::int64_t samples, bool last) {
  Codecs& av = *av_;
  const int frame_size = av.audio->frame_size > 0 ? av.audio->frame_size : 1024;
  std::array<std::int16_t, 2 * 1024> chunk{};
  while (!av.sound_ended && av.audio_pts + av_audio_fifo_size(av.fifo) < samples) {
    const std::size_t got = sound_->read(chunk);
    // read counts single values, two for each stereo sample: 2048 values are 1024 samples.
    const int in_frames = static_cast<int>(got / 2);
    const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(chunk.data())};
    const int room = swr_get_out_samples(av.resampler, in_frames);
    std::uint8_t** out = nullptr;
    av_samples_alloc_array_and_samples(&out, nullptr, 2, room > 0 ? room : 1, av.audio->sample_fmt, 0);
    // At the end of the sound a null input drains the samples that the resampler still holds back.
    // sound_ended then keeps the source from being read again.
    const int made = swr_convert(av.resampler, out, room, got > 0 ? in : nullptr, in_frames);
    if (made > 0) av_audio_fifo_write(av.fifo, reinterpret_cast<void**>(out), made);
    // All planes share one allocation, held by out[0]; the array of pointers is a second one.
    av_freep(&out[0]);
    av_freep(&out);
    if (got == 0) av.sound_ended = true;
  }
  // Whole frames up to the time; at the end, the rest up to it, in a
  // shorter frame where the encoder takes one, else padded with silence.
  const bool small_last = (av.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  for (;;) {
    // With a frame_size of 960, a total of 800 sends nothing yet. At 1600 one frame of 960 goes
    // out, and the 640 left wait for a later call or for last.
    const std::int64_t wanted = std::min<std::int64_t>(av_audio_fifo_size(av.fifo), samples - av.audio_pts);
    if (wanted <= 0 || (wanted < frame_size && !last)) return;
    const int take = static_cast<int>(std::min<std::int64_t>(wanted, frame_size));
    AVFrame* f = av.samples;
    av_frame_unref(f);
    f->nb_samples = take < frame_size && !small_last ? frame_size : take;
    f->format = av.audio->sample_fmt;
    f->sample_rate = av.audio->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &av.audio->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) refuse("out of memory");
    // A padded frame has more room than the take samples read into it, so silence is laid down
    // first.
    av_samples_set_silence(f->data, 0, f->nb_samples, 2, av.audio->sample_fmt);
    av_audio_fifo_read(av.fifo, reinterpret_cast<void**>(f->data), take);
    f->pts = av.audio_pts;
    // Padding counts too, so audio_pts can pass the requested total; wanted is then negative and
    // the loop stops.
    av.audio_pts += f->nb_samples;
    encode(av.format, av.audio, av.audio_stream, f, av.packet, file_);
    // A short frame can only be the final one, so nothing may follow it.
    if (take < frame_size) return;
  }
}

// An update at 20 ms first encodes frame 0 (0 ms) and frame 1 (16.7 ms) with the old picture;
// frame 2 (33.3 ms) gets the new one. Of several updates between two frames, the last is what
// shows.
void VideoWriter::frames_until(std::int64_t ns) {
  // Frame n is shown from n / 60 s: it holds what was drawn before then.
  while (frame_index_ * 1'000'000'000 / video_fps < ns) encode_frame();
}

void VideoWriter::update(const ShowUpdate& u) {
  // An update that moves only the cursor ends here, as the cursor is not drawn. The time it covers
  // is made up by the next change or by finish.
  if (*u.frame == current_ && drawn_any_) return;
  frames_until(u.at_ns);
  const ShowFrame before = current_;
  current_ = *u.frame;
  // The first update paints the whole screen, since rgb_ does not yet hold any drawn cells to
  // compare with.
  const CellRect rect =
      drawn_any_ ? changed_cells(before, current_) : CellRect{0, 0, current_.width, console::screen_height};
  drawn_any_ = true;
  if (!rect.empty()) redraw(rect);
}

void VideoWriter::finish(std::int64_t end_ns) {
  frames_until(end_ns);
  // A show drawn at once and not held still has its one picture.
  if (frame_index_ == 0) encode_frame();
  Codecs& av = *av_;
  // A nullptr frame drains the packets the encoder still holds; it accepts no frame after that.
  encode(av.format, av.video, av.video_stream, nullptr, av.packet, file_);
  if (av.audio != nullptr) {
    // The sound as long as the picture.
    sound_until(frame_index_ * av.audio->sample_rate / video_fps, true);
    encode(av.format, av.audio, av.audio_stream, nullptr, av.packet, file_);
  }
  if (av_write_trailer(av.format) < 0) file_.fail();
  // Pushes the last buffered bytes out to write_packet. The flush returns nothing, so a failure
  // shows only in io->error, read afterwards.
  avio_flush(av.io);
  if (av.io->error < 0) file_.fail();
}

}  // namespace artview
