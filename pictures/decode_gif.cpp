// GIF through giflib's record reader: the screen's size is checked before
// any image data is read, and only the first image is decoded, one line at
// a time onto the screen (a later frame of an animation is not shown).
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "decoders.h"

namespace pictures::detail {

namespace {

// giflib's input callback. It returns the number of bytes really copied, so at the end of the data
// giflib sees a short read and reports an error.
int read_bytes(GifFileType* gif, GifByteType* into, int length) {
  auto* reader = static_cast<ByteReader*>(gif->UserData);
  if (length <= 0) return 0;
  std::span<const std::uint8_t> got = reader->take(static_cast<std::size_t>(length));
  if (!got.empty()) std::memcpy(into, got.data(), got.size());
  return static_cast<int>(got.size());
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return std::string("Damaged GIF: ") + (text != nullptr ? text : "unknown error");
}

// Closes the giflib handle on every way out of decode_gif, including the many early refusals. The
// close error is dropped because the result is already decided by then.
struct Closer {
  GifFileType* gif;
  ~Closer() {
    int ignored = 0;
    if (gif != nullptr) DGifCloseFile(gif, &ignored);
  }
};

// Clips the line to the screen, since an image's offset and size may reach beyond it. Transparent
// pixels leave what is already there.
void paint_line(Picture& p, const GifImageDesc& desc, const ColorMapObject& map, int transparent, int y,
                const std::vector<GifPixelType>& line) {
  if (y < 0 || y >= p.height) return;
  for (int i = 0; i < desc.Width; ++i) {
    const int x = desc.Left + i;
    if (x < 0 || x >= p.width) continue;
    const int index = line[static_cast<std::size_t>(i)];
    if (index == transparent) continue;
    // The colour table holds ColorCount entries, so a higher index has no colour to read and is
    // painted black.
    if (index >= map.ColorCount) {
      put(p, x, y, 0, 0, 0);
      continue;
    }
    const GifColorType& c = map.Colors[index];
    put(p, x, y, c.Red, c.Green, c.Blue);
  }
}

}  // namespace

Decoded decode_gif(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  int error = 0;
  // giflib keeps a pointer to reader, so reader must be declared first: it is then destroyed after
  // the file is closed.
  Closer file{DGifOpen(&reader, read_bytes, &error)};
  if (file.gif == nullptr) return refuse(gif_error(error));
  GifFileType* gif = file.gif;
  Decoded d = start_picture(gif->SWidth, gif->SHeight);
  if (!d.picture) return d;
  Picture& p = *d.picture;
  // Fills the screen with the background colour, which shows around a smaller image and through
  // transparent pixels. If the index is outside the table, the initial fill stays.
  if (gif->SColorMap != nullptr && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) put(p, x, y, c.Red, c.Green, c.Blue);
    }
  }
  // Pixel indices run from 0 to 255, so -1 matches none and means no transparency.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return refuse(gif_error(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return refuse("Damaged GIF: it holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return refuse(gif_error(gif->Error));
      // block[0] is the block's length; bit 0 of the flags says whether block[4] names a
      // transparent index. The extension comes before its image, so the value is kept until that
      // image is reached.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      // The remaining sub-blocks must be read to the end, marked by a null block, before the next
      // record can be asked for.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return refuse(gif_error(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return refuse(gif_error(gif->Error));
    const GifImageDesc desc = gif->Image;
    // The image has its own size, apart from the screen's, and it sets the line buffer and the
    // number of lines decoded.
    std::string too_large = size_refusal(desc.Width, desc.Height);
    if (!too_large.empty()) return refuse(std::move(too_large));
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr) return refuse("Damaged GIF: it has no colour table");
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    if (desc.Interlace) {
      // Interlaced lines arrive in four passes. For 10 rows the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9.
      constexpr std::array<int, 4> first{0, 4, 2, 1};
      constexpr std::array<int, 4> step{8, 8, 4, 2};
      for (std::size_t pass = 0; pass < 4; ++pass) {
        for (int row = first[pass]; row < desc.Height; row += step[pass]) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return refuse(gif_error(gif->Error));
          paint_line(p, desc, *map, transparent, desc.Top + row, line);
        }
      }
    } else {
      for (int row = 0; row < desc.Height; ++row) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return refuse(gif_error(gif->Error));
        paint_line(p, desc, *map, transparent, desc.Top + row, line);
      }
    }
    return d;
  }
}

}  // namespace pictures::detail
