/*
 * Writes the GIF one screen behind the show, because a frame's delay is known only when the next
 * change arrives. update holds the newest screen in current_; emit writes it with its delay, and
 * put_image draws, indexes and encodes the rectangle. The encoded bytes come back from giflib
 * through write_to_file into the OutFile. finish writes the last screen and closes the encoder, so
 * no update may follow it.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <unordered_map>

#include "artview/png_picture.h"
#include "console/program.h"
#include "console/true_colours.h"

namespace artview {

namespace {

// A failure is returned to giflib as a short count, so that the program ends in check and not
// inside the C library. Without a file the bytes are dropped but reported as written.
int write_to_file(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* file = static_cast<OutFile*>(gif->UserData);
  if (file == nullptr) return size;
  return file->append(bytes, static_cast<std::size_t>(size)) ? size : 0;
}

// An unchanged screen: what black cells in light grey show.
constexpr console::ScreenCell black_cell{console::ascii::space, 0x07};

// The format stores a delay in 16 bits.
constexpr int max_delay_cs = 65'535;

GifColorType gif_colour(std::uint32_t rgb) {
  return GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                      static_cast<GifByteType>(rgb)};
}

int vga_index(std::uint32_t rgb) {
  for (std::size_t i = 0; i < console::vga_colours.size(); ++i)
    if (console::vga_colours[i] == rgb) return static_cast<int>(i);
  return -1;
}

// The xterm-256 colours as RGB: the 16 (here the VGA's), the cube, the greys.
std::uint32_t xterm256_rgb(int index) {
  if (index < 16) return console::vga_colours[static_cast<std::size_t>(index)];
  if (index >= 232) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  // Index 208 is cube entry 192: 192 / 36 is 5, 32 % 6 is 2 and 192 % 6 is 0, which gives
  // 0xFF8700.
  constexpr std::uint32_t steps[] = {0, 95, 135, 175, 215, 255};
  const int n = index - 16;
  return steps[n / 36] << 16 | steps[n / 6 % 6] << 8 | steps[n % 6];
}

// The pixels as colour indexes: of the VGA palette (the global table) when
// that is all they use (`table` left empty), else of a table of their own.
void index_pixels(std::span<const std::uint32_t> pixels, std::vector<std::uint8_t>& out,
                  std::vector<GifColorType>& table) {
  out.resize(pixels.size());
  table.clear();
  // Stops at the first colour outside the palette. The index stored for that pixel is meaningless,
  // but a later pass writes every index again.
  bool vga_only = true;
  for (std::size_t i = 0; i < pixels.size() && vga_only; ++i) {
    const int v = vga_index(pixels[i]);
    vga_only = v >= 0;
    out[i] = static_cast<std::uint8_t>(v);
  }
  if (vga_only) return;
  std::unordered_map<std::uint32_t, std::uint8_t> seen;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The 257th colour enters the map before the loop breaks, while the table stays at 256
    // entries; the test on seen.size() below relies on that.
    auto [at, added] = seen.try_emplace(pixels[i], static_cast<std::uint8_t>(table.size()));
    if (added) {
      if (table.size() == 256) break;
      table.push_back(gif_colour(pixels[i]));
    }
    out[i] = at->second;
  }
  if (seen.size() > 256) {
    table.clear();
    for (int c = 0; c < 256; ++c) table.push_back(gif_colour(xterm256_rgb(c)));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The table's first 16 entries are the VGA colours, so an exact match keeps its own number
      // and only other colours are approximated.
      const int v = vga_index(pixels[i]);
      out[i] = static_cast<std::uint8_t>(v >= 0 ? v : console::nearest_xterm256(pixels[i]));
    }
  }
  // giflib accepts only colour tables whose size is a power of two: 5 colours are padded with
  // black to 8, and a single one to 2.
  table.resize(std::max<std::size_t>(2, std::bit_ceil(table.size())), GifColorType{0, 0, 0});
}

}  // namespace

GifWriter::GifWriter(OutFile& file, const PixelLayout& layout) : file_(file), layout_(layout) {
  shown_.width = layout_.columns;
  shown_.cells.assign(static_cast<std::size_t>(layout_.columns * console::screen_height), black_cell);
  // The show is taken to start blank, so updates that leave the screen blank write nothing.
  current_ = shown_;
  // Room for the whole canvas, so any rectangle put_image draws fits without resizing.
  pixels_.resize(static_cast<std::size_t>(layout_.width() * layout_.height()));
  int error = 0;
  gif_ = EGifOpen(&file_, write_to_file, &error);
  if (gif_ == nullptr) console::end_program(1, console::program_name() + ": " + GifErrorString(error));
  // Set before the screen descriptor, which writes the signature: delays and looping are GIF89a
  // extensions.
  EGifSetGifVersion(gif_, true);
  std::array<GifColorType, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = GifColorType{vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  const int put = EGifPutScreenDesc(gif_, layout_.width(), layout_.height(), 4, 0, map);
  GifFreeMapObject(map);
  // Checked after the map is freed, because check does not return on failure.
  check(put);
  // Played in a loop, as animated GIFs are shared.
  static constexpr GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType loop_forever[] = {1, 0, 0};
  check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
  check(EGifPutExtensionBlock(gif_, sizeof netscape, netscape));
  check(EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever));
  check(EGifPutExtensionTrailer(gif_));
}

// Closes the encoder when the show ended before finish, which otherwise leaves gif_ null.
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
  // The earlier picture stays in place, which is what lets a frame hold only the changed
  // rectangle.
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
  // The rectangle's own width is the stride, so its pixels lie without gaps at the front of
  // pixels_, where index_pixels expects them.
  draw_cells(current_, rect, layout_, pixels_.data(), static_cast<std::size_t>(width));
  std::vector<GifColorType> table;
  index_pixels(std::span(pixels_).first(static_cast<std::size_t>(width * height)), indexes_, table);
  ColorMapObject* map =
      table.empty() ? nullptr : GifMakeMapObject(static_cast<int>(table.size()), table.data());
  check(EGifPutImageDesc(gif_, left, top, width, height, false, map));
  if (map != nullptr) GifFreeMapObject(map);
  for (int y = 0; y < height; ++y)
    check(EGifPutLine(gif_, indexes_.data() + static_cast<std::size_t>(y * width), width));
}

void GifWriter::emit(std::int64_t delay_cs) {
  // The first image covers the whole canvas, as the player has nothing beneath it yet.
  CellRect rect = written_any_ ? changed_cells(shown_, current_)
                               : CellRect{0, 0, layout_.columns, console::screen_height};
  // Changes that undid themselves within 10 ms still need their time: one
  // cell drawn again as it is.
  if (rect.empty()) rect = CellRect{0, 0, 1, 1};
  // A long delay is split: 100,000 becomes 65,535 on the real change and 34,465 on one repeated
  // cell. The body runs once even for a delay of 0, so finish still writes the last screen.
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
    // current_ must still be the old screen here, as the delay is the time that one was shown.
    // With changes at 12 and 14 ms, both 1 in GIF units, the first writes the blank start and the
    // second only replaces current_.
    emit(at_cs - current_cs_);
    current_cs_ = at_cs;
  }
  current_ = *u.frame;
}

void GifWriter::finish(std::int64_t end_ns) {
  emit(std::max<std::int64_t>(centiseconds(end_ns) - current_cs_, 0));
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);
  // The encoder is released by the close, so the pointer is cleared before fail can lead to the
  // destructor.
  gif_ = nullptr;
  if (closed != GIF_OK) file_.fail();
}

}  // namespace artview
