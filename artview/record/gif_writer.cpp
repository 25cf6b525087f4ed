#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>

#include "artview/png_picture.h"
#include "console/program.h"

namespace artview {

namespace {

int write_to_file(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* file = static_cast<OutFile*>(gif->UserData);
  if (file == nullptr) return size;
  return file->append(bytes, static_cast<std::size_t>(size)) ? size : 0;
}

// An unchanged screen: what black cells in light grey show.
constexpr console::ScreenCell black_cell{console::ascii::space, 0x07};

constexpr int max_delay_cs = 65'535;

}  // namespace

GifWriter::GifWriter(OutFile& file, const PixelLayout& layout) : file_(file), layout_(layout) {
  shown_.fill(black_cell);
  current_.fill(black_cell);
  pixels_.resize(static_cast<std::size_t>(layout_.width() * layout_.height()));
  int error = 0;
  gif_ = EGifOpen(&file_, write_to_file, &error);
  if (gif_ == nullptr) console::end_program(1, console::program_name() + ": " + GifErrorString(error));
  EGifSetGifVersion(gif_, true);
  std::array<GifColorType, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = GifColorType{vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  const int put = EGifPutScreenDesc(gif_, layout_.width(), layout_.height(), 4, 0, map);
  GifFreeMapObject(map);
  check(put);
  // Played in a loop, as animated GIFs are shared.
  static constexpr GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType loop_forever[] = {1, 0, 0};
  check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
  check(EGifPutExtensionBlock(gif_, sizeof netscape, netscape));
  check(EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever));
  check(EGifPutExtensionTrailer(gif_));
}

GifWriter::~GifWriter() {
  if (gif_ != nullptr) {
    int error = 0;
    // The file is the OutFile's; what giflib still writes goes nowhere.
    gif_->UserData = nullptr;
    EGifCloseFile(gif_, &error);
  }
}

void GifWriter::check(int result) {
  if (result != GIF_OK) file_.fail();
}

void GifWriter::put_image(const CellRect& rect, int delay_cs) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&gcb, extension);
  check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
  const int left = rect.left * layout_.cell_width;
  const int top = rect.top * glyph_height;
  const int width = (rect.right - rect.left) * layout_.cell_width;
  const int height = (rect.bottom - rect.top) * glyph_height;
  check(EGifPutImageDesc(gif_, left, top, width, height, false, nullptr));
  draw_cells(current_, rect, layout_, pixels_.data(), static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y)
    check(EGifPutLine(gif_, pixels_.data() + static_cast<std::size_t>(y * width), width));
}

void GifWriter::emit(std::int64_t delay_cs) {
  CellRect rect = written_any_ ? changed_cells(shown_, current_)
                               : CellRect{0, 0, console::screen_width, console::screen_height};
  // Changes that undid themselves within 10 ms still need their time: one
  // cell drawn again as it is.
  if (rect.empty()) rect = CellRect{0, 0, 1, 1};
  do {
    const auto delay = static_cast<int>(std::min<std::int64_t>(delay_cs, max_delay_cs));
    put_image(rect, delay);
    delay_cs -= delay;
    rect = CellRect{0, 0, 1, 1};
  } while (delay_cs > 0);
  written_any_ = true;
  shown_ = current_;
}

void GifWriter::update(const ShowUpdate& u) {
  if (*u.frame == current_) return;  // the GIF shows no cursor
  const std::int64_t at_cs = centiseconds(u.at_ns);
  // Steps closer than the GIF's unit merge into one frame.
  if (at_cs > current_cs_) {
    emit(at_cs - current_cs_);
    current_cs_ = at_cs;
  }
  current_ = *u.frame;
}

void GifWriter::finish(std::int64_t end_ns) {
  emit(std::max<std::int64_t>(centiseconds(end_ns) - current_cs_, 0));
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (closed != GIF_OK) file_.fail();
}

}  // namespace artview
