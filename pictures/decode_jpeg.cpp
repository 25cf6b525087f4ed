// JPEG through libjpeg-turbo. Its errors end in a longjmp back to the one
// setjmp here; no object with a destructor lives in the frames it skips
// (libjpeg's own and the callbacks below).
#include <csetjmp>
#include <cstdio>

#include "decoders.h"
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace pictures::detail {

namespace {

// A progressive file may hold any number of scans, each a pass over the
// whole picture: more than this is a file made to take time.
constexpr int max_scans = 1000;

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  Failure* f = reinterpret_cast<Failure*>(cinfo->err);
  cinfo->err->format_message(cinfo, f->message);
  std::longjmp(f->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  // A file cut short is damaged; libjpeg would fill the rest with grey.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

void on_progress(j_common_ptr cinfo) {
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->global_state >= 0 && d->input_scan_number > max_scans) {
    Failure* f = reinterpret_cast<Failure*>(cinfo->err);
    std::snprintf(f->message, sizeof f->message, "more than %d scans", max_scans);
    std::longjmp(f->jump, 1);
  }
}

// Decodes into *out; false with the reason in failure.message.
bool run(std::span<const std::uint8_t> bytes, Decoded* out, Failure* failure) {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&failure->manager);
  failure->manager.error_exit = on_error;
  failure->manager.emit_message = on_message;
  failure->message[0] = '\0';
  if (setjmp(failure->jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = on_progress;
  cinfo.progress = &progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(2 * picture_limit.max_bytes);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  *out = start_picture(cinfo.image_width, cinfo.image_height);
  if (!out->picture) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  Picture& p = *out->picture;
  const std::size_t stride = static_cast<std::size_t>(p.width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = p.rgba.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Decoded decode_jpeg(std::span<const std::uint8_t> bytes) {
  Decoded d;
  Failure failure;
  if (!run(bytes, &d, &failure)) return refuse(std::string("Damaged JPEG: ") + failure.message);
  return d;
}

}  // namespace pictures::detail
