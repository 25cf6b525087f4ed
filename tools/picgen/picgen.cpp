/*
 * Encodes small indexed pictures into image files held in memory. write picks an encoder by
 * Format: GIF, PNG and JPEG go through giflib, libpng and libjpeg, while BMP, PCX and IFF are
 * assembled byte by byte with the little-endian and big-endian helpers. Encoders that need real
 * colours take them through colour, the others store the indices beside a palette. write_claiming
 * starts from a real 2 x 2 file made by write and overwrites its size fields, so its offsets
 * depend on the layouts produced here.
 */
#include "picgen/picgen.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace picgen {

namespace {

// Appends the low 16 bits only; anything above them is silently dropped.
void le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xffff);
  le16(out, v >> 16);
}
void be16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void be32(Bytes& out, std::uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xffff);
}
void text(Bytes& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
}
// Overwrites two bytes in place and never grows the buffer, so at + 1 must already lie inside it.
void put_be16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void put_le16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Unchecked: x and y must lie inside the picture, and pixels must hold width * height entries.
std::uint8_t at(const Indexed& p, int x, int y) {
  return p
      .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
}

// An index past the palette shows as black, matching the black that fills unused entries in the
// BMP and PCX palettes.
Rgb colour(const Indexed& p, int x, int y) {
  const std::uint8_t i = at(p, x, y);
  return i < p.palette.size() ? p.palette[i] : Rgb{0, 0, 0};
}

// giflib's output callback. UserData is the Bytes pointer given to EGifOpen, and returning the
// full length reports that everything was written.
int write_gif_bytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes gif(const Indexed& p, bool interlaced) {
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, write_gif_bytes, &error);
  if (file == nullptr) throw std::runtime_error("EGifOpen failed");
  // A GIF colour map must have a power of two entries, so the size is rounded up: 3 colours need
  // 4, 8 stay at 8. The extra entries stay black.
  int size = 2;
  while (size < static_cast<int>(p.palette.size())) size *= 2;
  std::vector<GifColorType> colours(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < p.palette.size(); ++i)
    colours[i] = {p.palette[i][0], p.palette[i][1], p.palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  EGifPutScreenDesc(file, p.width, p.height, 8, 0, map);
  EGifPutImageDesc(file, 0, 0, p.width, p.height, interlaced, nullptr);
  std::vector<int> order;
  if (interlaced) {
    // giflib marks the image as interlaced but writes lines in the order they are given, so the
    // four passes are made here. A height of 16 gives 0 8, 4 12, 2 6 10 14, then the odd lines.
    const int first[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = first[pass]; y < p.height; y += step[pass]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < p.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    // A copy of the row, because EGifPutLine takes a writable pointer and the picture is const.
    std::vector<GifPixelType> line(p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width,
                                   p.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * p.width);
    EGifPutLine(file, line.data(), p.width);
  }
  // Closing writes the end of the file through the callback, so out is complete only after this
  // call.
  EGifCloseFile(file, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes png(const Indexed& p) {
  const Bytes rgba = to_rgba(p);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call does the writing. A
  // row stride of 0 means tightly packed rows.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  Bytes out(size);
  if (png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
    throw std::runtime_error(image.message);
  }
  // size now holds the bytes really written, so any surplus is cut off.
  out.resize(size);
  return out;
}

Bytes jpeg(const Indexed& p) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  // Given a null pointer and size 0, libjpeg allocates the buffer itself and enlarges it as
  // needed. memory and size are final only after jpeg_finish_compress, and freeing the buffer is
  // left to the caller.
  jpeg_mem_dest(&cinfo, &memory, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and sampling factors come
  // after, since this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 98, TRUE);
  // No chroma subsampling, so small flat areas keep their colours.
  for (int i = 0; i < cinfo.num_components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = colour(p, x, y);
      std::copy(c.begin(), c.end(), row.begin() + static_cast<std::ptrdiff_t>(x) * 3);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&cinfo);
  std::free(memory);
  return out;
}

// depth is 4, 8 or 24, and rle goes only with 8. Pixel data is built first because the headers
// need its size.
Bytes bmp(const Indexed& p, unsigned depth, bool rle) {
  const std::size_t colours = depth <= 8 ? (std::size_t{1} << depth) : 0;
  Bytes data;
  if (rle) {
    // Bottom-up rows of runs, each at most 255 and within its row.
    for (int y = p.height - 1; y >= 0; --y) {
      int x = 0;
      while (x < p.width) {
        int run = 1;
        while (x + run < p.width && run < 255 && at(p, x + run, y) == at(p, x, y)) ++run;
        data.push_back(static_cast<std::uint8_t>(run));
        data.push_back(at(p, x, y));
        x += run;
      }
      // Zero followed by 0 ends a row, and zero followed by 1 ends the bitmap. Row 0 is the last
      // one written, so it gets the second form.
      data.push_back(0);
      data.push_back(y == 0 ? 1 : 0);
    }
  } else {
    // Rows are padded to a multiple of four bytes: 2 pixels at 24 bits are 48 bits, which round up
    // to 64, so the stride is 8.
    const std::size_t stride = (static_cast<std::size_t>(p.width) * depth + 31) / 32 * 4;
    for (int y = p.height - 1; y >= 0; --y) {
      Bytes row(stride);
      for (int x = 0; x < p.width; ++x) {
        const std::size_t ux = static_cast<std::size_t>(x);
        if (depth == 24) {
          const Rgb c = colour(p, x, y);
          row[ux * 3] = c[2];
          row[ux * 3 + 1] = c[1];
          row[ux * 3 + 2] = c[0];
        } else if (depth == 8) {
          row[ux] = at(p, x, y);
        } else {
          // Two pixels share a byte, the left one in the high nibble. Indices must be below 16, or
          // an odd pixel would spill into its neighbour.
          row[ux / 2] = static_cast<std::uint8_t>(row[ux / 2] | (at(p, x, y) << (ux % 2 == 0 ? 4 : 0)));
        }
      }
      data.insert(data.end(), row.begin(), row.end());
    }
  }
  // File header, info header and four bytes per palette entry come before the pixels: 54 + 256 * 4
  // = 1078 at 8 bits, 54 at 24 bits.
  const std::uint32_t data_at = static_cast<std::uint32_t>(14 + 40 + colours * 4);
  Bytes out;
  text(out, "BM");
  le32(out, data_at + static_cast<std::uint32_t>(data.size()));
  le32(out, 0);
  le32(out, data_at);
  le32(out, 40);
  le32(out, static_cast<std::uint32_t>(p.width));
  // A positive height declares the rows bottom-up, which is why both loops above run from the last
  // row to the first.
  le32(out, static_cast<std::uint32_t>(p.height));
  le16(out, 1);
  le16(out, depth);
  le32(out, rle ? 1 : 0);
  le32(out, static_cast<std::uint32_t>(data.size()));
  le32(out, 2835);
  le32(out, 2835);
  le32(out, static_cast<std::uint32_t>(colours));
  le32(out, 0);
  for (std::size_t i = 0; i < colours; ++i) {
    const Rgb c = i < p.palette.size() ? p.palette[i] : Rgb{0, 0, 0};
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
    out.push_back(0);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// PCX run-length encoding of one plane line: runs of up to 63, and a
// literal byte of 0xc0 or more as a run of one.
void pcx_encode(Bytes& out, const Bytes& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // A byte with both top bits set is read as a run count. A lone 0xC5 is therefore written as C1
    // C5, while a lone 0x05 stays one byte.
    if (run > 1 || line[i] >= 0xc0) out.push_back(static_cast<std::uint8_t>(0xc0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

Bytes pcx(const Indexed& p, bool ega) {
  const unsigned planes = ega ? 4 : 1;
  std::size_t line_bytes =
      ega ? (static_cast<std::size_t>(p.width) + 7) / 8 : static_cast<std::size_t>(p.width);
  // PCX lines hold an even number of bytes, so a picture 2 pixels wide takes 2 bytes per EGA
  // plane, not 1.
  line_bytes += line_bytes & 1;
  Bytes out(128);
  out[0] = 0x0a;
  out[1] = 5;
  out[2] = 1;
  out[3] = ega ? 1 : 8;
  // The header stores the last column and row, not the size, hence the minus one.
  put_le16(out, 8, static_cast<unsigned>(p.width - 1));
  put_le16(out, 10, static_cast<unsigned>(p.height - 1));
  put_le16(out, 12, 72);
  put_le16(out, 14, 72);
  if (ega) {
    for (std::size_t i = 0; i < 16 && i < p.palette.size(); ++i)
      std::copy_n(p.palette[i].begin(), 3, out.begin() + 16 + static_cast<std::ptrdiff_t>(i) * 3);
  }
  out[65] = static_cast<std::uint8_t>(planes);
  put_le16(out, 66, static_cast<unsigned>(line_bytes));
  put_le16(out, 68, 1);
  for (int y = 0; y < p.height; ++y) {
    for (unsigned plane = 0; plane < planes; ++plane) {
      Bytes line(line_bytes);
      for (int x = 0; x < p.width; ++x) {
        const std::size_t ux = static_cast<std::size_t>(x);
        if (ega) {
          // Each plane holds one bit of the index, leftmost pixel in the top bit: index 5 sets its
          // bit in planes 0 and 2. Only the low four bits are kept.
          if ((at(p, x, y) >> plane) & 1)
            line[ux / 8] = static_cast<std::uint8_t>(line[ux / 8] | (0x80 >> (ux % 8)));
        } else {
          line[ux] = at(p, x, y);
        }
      }
      // Each plane's line is encoded separately, so no run crosses from one into the next.
      pcx_encode(out, line);
    }
  }
  if (!ega) {
    // The 256-colour palette is the last 768 bytes of the file, with this marker just before it.
    // Readers look for it from the end, so nothing may follow.
    out.push_back(0x0c);
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb c = i < p.palette.size() ? p.palette[i] : Rgb{0, 0, 0};
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

// ByteRun1 of one row: repeats of 3 or more as runs, the rest literal.
void byte_run(Bytes& out, const Bytes& row) {
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // A repeat count is stored as a negative signed byte, 1 - run: a run of 3 gives 254, which
      // is -2, and 128 gives 129, which is -127.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    std::size_t literal = 0;
    while (i + literal < row.size() && literal < 128) {
      const std::size_t j = i + literal;
      // Stops the literal where a run of three begins, so the outer loop can encode it. This
      // cannot happen at the first byte, as such a run was handled above, so literal is at least
      // 1.
      if (j + 2 < row.size() && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
      ++literal;
    }
    // A literal block is announced by its length minus one, 0 to 127, followed by the bytes
    // themselves.
    out.push_back(static_cast<std::uint8_t>(literal - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
               row.begin() + static_cast<std::ptrdiff_t>(i + literal));
    i += literal;
  }
}

void chunk(Bytes& out, std::string_view id, const Bytes& data) {
  text(out, id);
  be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // Chunks start on even offsets, but the padding byte is not counted in the length: three colours
  // give a CMAP length of 9 and 10 bytes of data.
  if (data.size() % 2 == 1) out.push_back(0);
}

Bytes iff(const Indexed& p, bool chunky, bool compressed) {
  unsigned planes = 8;
  if (!chunky) {
    // The fewest planes that can number the palette: 2 colours need 1, 8 need 3, 9 need 4. Indices
    // beyond the palette could lose their high bits.
    planes = 1;
    while ((std::size_t{1} << planes) < p.palette.size()) ++planes;
  }
  Bytes bmhd;
  be16(bmhd, static_cast<unsigned>(p.width));
  be16(bmhd, static_cast<unsigned>(p.height));
  be32(bmhd, 0);
  bmhd.push_back(static_cast<std::uint8_t>(planes));
  bmhd.push_back(0);
  bmhd.push_back(compressed ? 1 : 0);
  bmhd.push_back(0);
  be16(bmhd, 0);
  bmhd.push_back(10);
  bmhd.push_back(11);
  be16(bmhd, static_cast<unsigned>(p.width));
  be16(bmhd, static_cast<unsigned>(p.height));
  Bytes cmap;
  for (const Rgb& c : p.palette) cmap.insert(cmap.end(), c.begin(), c.end());
  Bytes body;
  const std::size_t w = static_cast<std::size_t>(p.width);
  // Chunky rows are padded to an even width, planar ones to whole 16-bit words per plane, so 17
  // pixels take 4 bytes in each plane.
  const std::size_t plane_bytes = chunky ? w + (w & 1) : (w + 15) / 16 * 2;
  for (int y = 0; y < p.height; ++y) {
    // A planar row holds its planes one after another, each plane_bytes long; a chunky row is a
    // single block with one byte per pixel.
    Bytes row(plane_bytes * (chunky ? 1 : planes));
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t v = at(p, static_cast<int>(x), y);
      if (chunky) {
        row[x] = v;
        continue;
      }
      for (unsigned plane = 0; plane < planes; ++plane) {
        if ((v >> plane) & 1) row[plane * plane_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    if (compressed) {
      // Each plane's row is compressed on its own.
      for (std::size_t at_byte = 0; at_byte < row.size(); at_byte += plane_bytes) {
        byte_run(body, Bytes(row.begin() + static_cast<std::ptrdiff_t>(at_byte),
                             row.begin() + static_cast<std::ptrdiff_t>(at_byte + plane_bytes)));
      }
    } else {
      body.insert(body.end(), row.begin(), row.end());
    }
  }
  Bytes form;
  // The form type is the first part of the FORM data, so it counts towards the FORM length but has
  // no length of its own.
  text(form, chunky ? "PBM " : "ILBM");
  chunk(form, "BMHD", bmhd);
  chunk(form, "CMAP", cmap);
  chunk(form, "BODY", body);
  Bytes out;
  chunk(out, "FORM", form);
  return out;
}

// Returns the offset of the first match. A missing marker throws, so write_claiming cannot patch
// bytes at a meaningless place.
std::size_t find(const Bytes& b, std::string_view what) {
  auto it = std::search(b.begin(), b.end(), what.begin(), what.end(),
                        [](std::uint8_t x, char c) { return x == static_cast<std::uint8_t>(c); });
  if (it == b.end()) throw std::runtime_error("marker not found");
  return static_cast<std::size_t>(it - b.begin());
}

}  // namespace

Bytes to_rgba(const Indexed& p) {
  Bytes out;
  out.reserve(p.pixels.size() * 4);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = colour(p, x, y);
      out.insert(out.end(), c.begin(), c.end());
      out.push_back(255);
    }
  }
  return out;
}

Indexed test_card(int width, int height, int band, std::vector<Rgb> palette) {
  Indexed p{width, height, std::move(palette), {}};
  const int n = static_cast<int>(p.palette.size());
  // Rounded up, so a partial column at the right edge counts as a cell. A 32 x 16 card with band 8
  // has 4 across, and its two rows use colours 0 to 3 and 4 to 7. The palette must not be empty
  // and band must be above zero, as both are divisors.
  const int across = (width + band - 1) / band;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      p.pixels.push_back(static_cast<std::uint8_t>(((y / band) * across + x / band) % n));
  }
  return p;
}

Bytes write(Format format, const Indexed& p) {
  switch (format) {
    case Format::gif: return gif(p, false);
    case Format::gif_interlaced: return gif(p, true);
    case Format::png: return png(p);
    case Format::jpeg: return jpeg(p);
    case Format::bmp8: return bmp(p, 8, false);
    case Format::bmp24: return bmp(p, 24, false);
    case Format::bmp_rle8: return bmp(p, 8, true);
    case Format::bmp4: return bmp(p, 4, false);
    case Format::pcx_vga: return pcx(p, false);
    case Format::pcx_ega: return pcx(p, true);
    case Format::ilbm: return iff(p, false, true);
    case Format::ilbm_plain: return iff(p, false, false);
    case Format::pbm: return iff(p, true, true);
  }
  // Reached only by a value outside the enum, since every named format returns above.
  return {};
}

Bytes write_claiming(Format format, int width, int height) {
  Bytes b = write(format, test_card(2, 2, 1, {{0, 0, 0}, {255, 255, 255}}));
  const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  switch (format) {
    case Format::gif:
    case Format::gif_interlaced:
      // Only the screen size changes; the image descriptor further on still says 2 x 2.
      put_le16(b, 6, w);
      put_le16(b, 8, h);
      break;
    case Format::png: {
      be32(b, 0);  // room; the IHDR is rewritten in place below
      b.resize(b.size() - 4);
      Bytes ihdr;
      be32(ihdr, w);
      be32(ihdr, h);
      std::copy(ihdr.begin(), ihdr.end(), b.begin() + 16);
      // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored
      // at 29. Without the update a decoder would reject the header before looking at the size.
      const uLong crc = crc32(0, b.data() + 12, 17);
      Bytes c;
      be32(c, static_cast<std::uint32_t>(crc));
      std::copy(c.begin(), c.end(), b.begin() + 29);
      break;
    }
    case Format::jpeg: {
      const std::size_t sof = find(b, "\xff\xc0");
      // After the two marker bytes come a two-byte length and one byte of precision, then the
      // height, which precedes the width.
      put_be16(b, sof + 5, h);
      put_be16(b, sof + 7, w);
      break;
    }
    case Format::bmp8:
    case Format::bmp24:
    case Format::bmp_rle8:
    case Format::bmp4:
      // Both fields are 32 bits wide but only the low halves are replaced. The high halves are
      // zero from the 2 x 2 picture, so claims go up to 65535.
      put_le16(b, 18, w);
      put_le16(b, 22, h);
      break;
    case Format::pcx_vga:
    case Format::pcx_ega:
      put_le16(b, 8, w - 1);
      put_le16(b, 10, h - 1);
      break;
    case Format::ilbm:
    case Format::ilbm_plain:
    case Format::pbm: {
      const std::size_t bmhd = find(b, "BMHD");
      // The chunk's four-byte id and four-byte length come first, so the width is at offset 8.
      put_be16(b, bmhd + 8, w);
      put_be16(b, bmhd + 10, h);
      break;
    }
  }
  return b;
}

}  // namespace picgen
