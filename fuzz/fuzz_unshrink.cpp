// The Shrink decoder on raw streams, and on streams the test encoder made
// from the input (then checked to come back byte for byte, or, with one
// byte flipped, to fail cleanly). Byte 0 picks the mode, bytes 1-3 the
// declared size. Output never passes the declared size; an "ok" gives
// exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/unshrink.h"
#include "support/byte_streams.h"
#include "support/old_zip_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t mode = data[0];
  auto declared = static_cast<std::uint64_t>(data[1] | data[2] << 8 | (data[3] & 0x0F) << 16);  // up to 1 MB
  const std::string body(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string stream = body;
  const bool encoded = (mode & 1) != 0;
  const bool flipped = (mode & 0x80) != 0;
  if (encoded) {
    stream = old_zip::shrink(body, static_cast<std::size_t>((mode >> 1) & 7) * 25);
    if (flipped && !stream.empty()) {
      stream[declared % stream.size()] ^= static_cast<char>(mode | 1);
    } else {
      declared = body.size();
    }
  }
  std::size_t at = 0;
  const archive::ByteSource source = test_support::source_of(stream, at);
  std::string out;
  const archive::ByteSink sink = [&](const std::uint8_t* bytes, std::size_t n) {
    out.append(reinterpret_cast<const char*>(bytes), n);
    if (out.size() > declared) std::abort();
    return true;
  };
  const archive::DecodeResult r = archive::unshrink(source, declared, sink);
  if (r.status == archive::DecodeStatus::ok && out.size() != declared) std::abort();
  if (r.status == archive::DecodeStatus::damaged && r.reason.empty()) std::abort();
  if (encoded && !flipped && (r.status != archive::DecodeStatus::ok || out != body)) std::abort();
  return 0;
}
