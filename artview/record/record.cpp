#include "artview/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "artview/ansi/interpreter.h"
#include "artview/display.h"
#include "artview/piece.h"
#include "artview/sauce.h"
#include "artview/vga_font.h"
#include "artview/viewer.h"
#include "cast_writer.h"
#include "cell_pixels.h"
#include "console/console.h"
#include "console/program.h"
#include "console/safe_file.h"
#include "gif_writer.h"
#include "music/pcm_stream.h"
#include "out_file.h"
#include "show_clock.h"
#include "video_writer.h"

namespace artview {

namespace {

bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

struct FormatName {
  std::string_view extension;
  RecordFormat format;
};
constexpr FormatName format_names[] = {
    {".cast", RecordFormat::cast},
    {".gif", RecordFormat::gif},
    {".webm", RecordFormat::webm},
    {".mp4", RecordFormat::mp4},
};

std::optional<RecordFormat> format_of(std::string_view out) {
  for (const FormatName& f : format_names)
    if (ends_with_ignoring_case(out, f.extension)) return f.format;
  return std::nullopt;
}

// The cells are 9 pixels wide when the last FILE with a SAUCE record asks
// for it, as --render draws them.
int cell_width_of(const Options& options) {
  std::optional<Sauce> sauce;
  for (const std::string& file : options.files) {
    if (auto s = read_sauce(file)) sauce = std::move(s);
  }
  return sauce && sauce_letter_spacing(*sauce) == 9 ? 9 : 8;
}

// A module's sound, as the music helper renders it.
class ModuleSound final : public SoundSource {
 public:
  explicit ModuleSound(std::unique_ptr<minimod::PcmStream, minimod::PcmStreamDeleter> stream)
      : stream_(std::move(stream)) {}
  std::size_t read(std::span<std::int16_t> interleaved) override {
    return minimod::read_pcm(*stream_, interleaved);
  }

 private:
  std::unique_ptr<minimod::PcmStream, minimod::PcmStreamDeleter> stream_;
};

// Closes a descriptor at the end of its scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// The canvas: as wide as the widest piece's SAUCE asks in the modern
// dialect, at least 80 columns.
int canvas_columns(const Options& options) {
  int columns = console::screen_width;
  for (const std::string& file : options.files)
    columns = std::max(columns, read_piece(file, options).columns);
  return columns;
}

// The FILEs in turn, each as the paced display draws it (in its dialect,
// with its wrap column, its colour rule, the picture without its SAUCE),
// on the one canvas, as --render draws them.
void draw_files(const Options& options) {
  for (const std::string& file : options.files) {
    const console::PlainFile f = console::open_plain_file(file, O_RDONLY);
    if (!f.ok()) {
      console::end_program(1, console::program_name() + ": cannot open " + file + ": " +
                                  console::problem_text(f.problem, f.err));
    }
    const Descriptor closer(f.fd);
    const Piece piece = read_piece(f.fd, options);
    begin_piece(piece, options.blink_rule, false);
    console::text_console.wrap_column = piece.columns < console::screen_columns() ? piece.columns : 0;
    console::text_console.ice_colours = wants_ice_colours(f.fd, file);
    const int error = draw_paced(f.fd, PaceMode::jittered, piece.art_bytes);
    if (error != 0)
      console::end_program(1,
                           console::program_name() + ": cannot read " + file + ": " + std::strerror(error));
  }
  console::text_console.wrap_column = 0;
}

int record(const Options& options, SoundSource* sound) {
  command_line = options;  // the display's colour rule reads it
  const RecordOptions& r = options.record;
  const std::optional<RecordFormat> format = format_of(r.out);
  if (!format) {
    console::end_program(
        2, console::program_name() + ": " + r.out + ": OUT must end in .cast, .gif, .webm or .mp4");
  }
  if (!can_record(*format)) {
    console::end_program(1, console::program_name() + ": " + r.out +
                                ": this build's libavcodec has no H.264 encoder; write a .webm instead");
  }
  // Everything that can be refused is refused before the file is made.
  for (const std::string& file : options.files) {
    const console::NameCheck check = console::check_plain_name(file);
    if (!check.exists || check.problem != console::FileProblem::none) {
      console::end_program(1, console::program_name() + ": cannot open " + file + ": " +
                                  (check.exists ? console::problem_text(check.problem, check.err)
                                                : std::string(std::strerror(ENOENT))));
    }
  }
  const bool video = *format == RecordFormat::webm || *format == RecordFormat::mp4;
  std::unique_ptr<SoundSource> music;
  if (r.music) {
    if (!video) console::end_program(2, console::program_name() + ": --music goes with a .webm or .mp4 OUT");
    std::string why;
    auto stream = minimod::open_pcm_stream(*r.music, why);
    if (!stream) console::end_program(1, console::program_name() + ": cannot play " + *r.music + ": " + why);
    music = std::make_unique<ModuleSound>(std::move(stream));
    if (sound == nullptr) sound = music.get();
  }
  std::optional<VgaFont> font;
  if (*format != RecordFormat::cast) font = load_vga_font(font_path());
  PixelLayout layout;
  layout.font = font ? &*font : nullptr;
  layout.cell_width = cell_width_of(options);
  layout.columns = canvas_columns(options);

  OutFile out(r.out);
  std::unique_ptr<ShowSink> sink;
  switch (*format) {
    case RecordFormat::cast: sink = std::make_unique<CastWriter>(out, options.colours, layout.columns); break;
    case RecordFormat::gif: sink = std::make_unique<GifWriter>(out, layout); break;
    case RecordFormat::webm:
    case RecordFormat::mp4: sink = std::make_unique<VideoWriter>(out, layout, *format, sound); break;
  }

  ShowClock clock(*sink);
  console::start_console(clock, 0x07);
  if (layout.columns != console::screen_width) console::set_screen_columns(layout.columns);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;  // no one reads the keyboard here
  if (r.seed) {
    viewer.random_generator.seed(
        static_cast<std::minstd_rand::result_type>(*r.seed % std::minstd_rand::modulus));
  } else {
    seed_random_from_clock();
  }
  viewer.view_speed = static_cast<std::int16_t>(r.pace.value_or(2));
  draw_files(options);
  // The final screen as the prompt would show it at once, then held.
  console::update_screen(true);
  clock.sleep_until_ns(clock.now_ns() + std::int64_t{r.seconds_after.value_or(5)} * 1'000'000'000);
  sink->finish(clock.now_ns());
  sink.reset();
  out.commit();
  return 0;
}

}  // namespace

bool can_record(RecordFormat format) {
  if (format == RecordFormat::webm || format == RecordFormat::mp4)
    return video_encoder_name(format) != nullptr;
  return true;
}

int run_record(const Options& options, std::unique_ptr<SoundSource> sound) {
  int code = 0;
  try {
    code = record(options, sound.get());
  } catch (const console::ProgramExit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
    code = e.code;
  }
  end_piece();
  // The console must not keep a backend that is gone.
  console::text_console.backend = nullptr;
  console::text_console.ice_colours = false;
  return code;
}

}  // namespace artview
