/*
 * Opens ZIP archives with libzip, describes their members and decodes one member at a time into a
 * caller's sink. Control runs from open_zip or open_zip_fd to zip_member, open_member and
 * decode_member; the last two both ask decoder_for, so the stream opened suits the decoder that
 * reads it. Decoded bytes pass through take_bytes, which enforces the member's size and gathers
 * the CRC for decode_member's final comparison. The static decode_buffer serves both header search
 * and libzip decoding, so two threads must not decode at once.
 */
#include "archive/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "archive/explode.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"

namespace archive {

namespace {

// Members are decoded through one fixed buffer, whatever their size.
std::array<char, 16384> decode_buffer;

enum class Decoder { none, libzip, shrink, reduce, implode };

// Stored, deflated and bzip2 members go through libzip; the methods of
// PKZIP 1 through our own decoders, from the member's raw bytes.
Decoder decoder_for(std::uint16_t method) {
  if (method == ZIP_CM_SHRINK) return Decoder::shrink;
  if (method >= ZIP_CM_REDUCE_1 && method <= ZIP_CM_REDUCE_4) return Decoder::reduce;
  if (method == ZIP_CM_IMPLODE) return Decoder::implode;
  if (method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2) {
    // Bzip2 support depends on how libzip was built; the 0 asks about decompression, not
    // compression.
    return zip_compression_method_supported(method, 0) ? Decoder::libzip : Decoder::none;
  }
  return Decoder::none;
}

// Little-endian fields of the headers.
std::uint32_t le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  // From the highest byte down: 50 4B 05 06 becomes 0x06054b50.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// pread leaves the file offset alone, which matters because libzip's duplicate descriptor shares
// it. A short read counts as a failure.
bool read_at(int fd, void* to, std::size_t n, std::uint64_t at) {
  return pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// The general-purpose flags of the member at `index` of the central
// directory, which libzip keeps to itself; Implode needs them for its
// window and trees. The entry must carry the member's raw name.
std::optional<std::uint16_t> general_purpose_flags(int fd, std::uint64_t index, std::string_view raw_name) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 22) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The end record: 22 bytes and a comment of up to 65,535, searched from
  // the end in pieces of the decoding buffer. The one whose comment ends
  // the file wins; without one, the last signature with room for a record.
  auto* buffer = reinterpret_cast<unsigned char*>(decode_buffer.data());
  // A file of 100,000 bytes is searched down to 34,443, where a record with the longest comment
  // would start.
  const std::uint64_t lowest = size > 22 + 0xFFFFu ? size - 22 - 0xFFFFu : 0;
  std::optional<std::uint64_t> exact, last;
  for (std::uint64_t top = size; top - lowest >= 4 && !exact;) {
    const std::uint64_t from = top - lowest > decode_buffer.size() ? top - decode_buffer.size() : lowest;
    const auto n = static_cast<std::size_t>(top - from);
    if (!read_at(fd, buffer, n, from)) return std::nullopt;
    // Starts at n - 4, the last place where four bytes fit; the outer loop's condition keeps n at
    // 4 or more.
    for (std::size_t i = n - 3; i-- > 0 && !exact;) {
      if (le(buffer + i, 4) != 0x06054b50u || from + i + 22 > size) continue;
      unsigned char comment_length[2];
      if (!read_at(fd, comment_length, 2, from + i + 20)) return std::nullopt;
      if (from + i + 22 + le(comment_length, 2) == size) exact = from + i;
      if (!last) last = from + i;
    }
    if (from == lowest) break;
    top = from + 3;  // a signature may straddle two pieces
  }
  const std::optional<std::uint64_t> found = exact ? exact : last;
  const std::uint64_t end_at = found.value_or(0);
  unsigned char end[22];
  if (!found || !read_at(fd, end, sizeof end, end_at)) return std::nullopt;
  std::uint64_t entry_at = le(end + 16, 4);
  // All ones means that the offset did not fit 32 bits: the ZIP64 locator just before the end
  // record leads to the ZIP64 end record, which holds it in 64 bits.
  if (entry_at == 0xFFFFFFFFu && end_at >= 20) {
    unsigned char locator[20], end64[56];
    if (!read_at(fd, locator, sizeof locator, end_at - 20) || le(locator, 4) != 0x07064b50u)
      return std::nullopt;
    const std::uint64_t end64_at = le(locator + 8, 4) | std::uint64_t{le(locator + 12, 4)} << 32;
    if (!read_at(fd, end64, sizeof end64, end64_at) || le(end64, 4) != 0x06064b50u) return std::nullopt;
    entry_at = le(end64 + 48, 4) | std::uint64_t{le(end64 + 52, 4)} << 32;
  }
  unsigned char entry[46];
  // No entry count is consulted: an index past the last entry ends at a wrong signature or a
  // failed read, and each step moves at least 46 bytes forward.
  for (std::uint64_t i = 0;; ++i) {
    if (!read_at(fd, entry, sizeof entry, entry_at) || le(entry, 4) != 0x02014b50u) return std::nullopt;
    const std::uint32_t name_length = le(entry + 28, 2);
    if (i == index) {
      // The name confirms that this walk and libzip's index mean the same entry. Its length is
      // checked before it is read into the shared buffer.
      if (name_length != raw_name.size() || name_length > decode_buffer.size() ||
          !read_at(fd, buffer, name_length, entry_at + sizeof entry) ||
          raw_name != std::string_view(reinterpret_cast<const char*>(buffer), name_length)) {
        return std::nullopt;
      }
      return static_cast<std::uint16_t>(le(entry + 8, 2));
    }
    // Name, extra field and comment follow the fixed part: lengths 8, 24 and 0 put the next entry
    // 78 bytes on.
    entry_at += sizeof entry + name_length + le(entry + 30, 2) + le(entry + 32, 2);
  }
}

// The decoded bytes on their way to the caller's sink: never more than the
// member's size, with their CRC-32.
struct Output {
  const ByteSink& sink;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  uLong crc = crc32(0, nullptr, 0);
  // Tells an overrun from a refusal by the sink, as take_bytes returns false for both.
  bool too_long = false;
};

bool take_bytes(Output& o, const std::uint8_t* data, std::size_t n) {
  // written never exceeds size, so the subtraction cannot wrap. With size 100 and 90 written, a
  // block of 11 is refused whole and none of it reaches the sink.
  if (n > o.size - o.written) {
    o.too_long = true;
    return false;
  }
  o.crc = crc32(o.crc, data, static_cast<uInt>(n));
  o.written += n;
  return o.sink(data, n);
}

MemberDecoding decode_with(MemberReader& r, Decoder decoder, std::uint16_t flags, Output& o) {
  const ByteSink sink = [&o](const std::uint8_t* data, std::size_t n) { return take_bytes(o, data, n); };
  zip_file_t* in = r.file.get();
  if (decoder == Decoder::libzip) {
    for (;;) {
      const zip_int64_t got = zip_fread(in, decode_buffer.data(), decode_buffer.size());
      if (got < 0) {
        const int error = zip_error_code_zip(zip_file_get_error(in));
        return {MemberFailure::damaged, error == ZIP_ER_CRC      ? "CRC-32 wrong"
                                        : error == ZIP_ER_INCONS ? "wrong size"
                                                                 : ""};
      }
      if (got == 0) return {};
      if (!sink(reinterpret_cast<const std::uint8_t*>(decode_buffer.data()), static_cast<std::size_t>(got))) {
        if (!o.too_long) return {MemberFailure::sink_failed, ""};
        return {MemberFailure::damaged, "longer than its size"};
      }
    }
  }
  // The raw bytes, exactly as many as the central directory gives.
  bool read_failed = false;
  // The decoder sees a read error as the end of the data, so the flag keeps the difference.
  const ByteSource source = [in, &read_failed](std::uint8_t* buffer, std::size_t n) -> std::size_t {
    const zip_int64_t got = zip_fread(in, buffer, n);
    if (got < 0) read_failed = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  };
  const std::uint16_t method = r.member.method;
  DecodeResult result;
  switch (decoder) {
    case Decoder::shrink: result = unshrink(source, o.size, sink); break;
    case Decoder::reduce: result = unreduce(source, o.size, method - ZIP_CM_REDUCE_1 + 1, sink); break;
    case Decoder::implode: result = explode(source, o.size, flags, sink); break;
    default: result = {DecodeStatus::damaged, ""}; break;
  }
  // Tested first: a decoder starved by a read error may report damage of its own, which would hide
  // the cause.
  if (read_failed) return {MemberFailure::damaged, "cannot read the archive"};
  if (result.status == DecodeStatus::sink_failed) return {MemberFailure::sink_failed, ""};
  if (result.status == DecodeStatus::damaged) return {MemberFailure::damaged, result.reason};
  return {};
}

}  // namespace

void ZipCloser::operator()(zip* z) const { zip_discard(z); }
void ZipFileCloser::operator()(zip_file* f) const { zip_fclose(f); }

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  if (this != &o) {
    if (fd >= 0) close(fd);
    fd = o.fd;
    o.fd = -1;
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd >= 0) close(fd);
}

std::optional<ZipArchive> open_zip(const std::string& host_path, ZipOpenError& error) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ZipOpenError::cannot_read;
    return std::nullopt;
  }
  return open_zip_fd(fd, error);
}

// Owns fd from the first line: it is closed on every failure and otherwise passes to the archive.
std::optional<ZipArchive> open_zip_fd(int fd, ZipOpenError& error) {
  OwnedFd file(fd);
  struct stat st {};
  // libzip's own descriptor, which it closes; ours stays for the headers.
  OwnedFd for_libzip(fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
  if (for_libzip.fd < 0) {
    error = ZipOpenError::cannot_read;
    return std::nullopt;
  }
  int code = 0;
  // zip_fdopen takes the descriptor over only when it succeeds; until then for_libzip still closes
  // it.
  ZipArchive a{std::unique_ptr<zip, ZipCloser>(zip_fdopen(for_libzip.fd, ZIP_RDONLY, &code)), {}};
  if (!a.zip_handle) {
    error = code == ZIP_ER_OPEN || code == ZIP_ER_READ ? ZipOpenError::cannot_read : ZipOpenError::not_a_zip;
    return std::nullopt;
  }
  for_libzip.fd = -1;  // libzip's now
  a.file = std::move(file);
  error = ZipOpenError::none;
  return a;
}

std::uint64_t zip_entry_count(const ZipArchive& a) {
  const zip_int64_t entries = zip_get_num_entries(a.zip_handle.get(), 0);
  return entries > 0 ? static_cast<std::uint64_t>(entries) : 0;
}

std::optional<ZipMember> zip_member(const ZipArchive& a, std::uint64_t index) {
  zip_t* z = a.zip_handle.get();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, index, ZIP_FL_ENC_RAW, &st) != 0) return std::nullopt;
  ZipMember m;
  m.index = index;
  if (const char* raw = zip_get_name(z, index, ZIP_FL_ENC_RAW)) m.raw_name = raw;
  if (const char* utf8 = zip_get_name(z, index, ZIP_FL_ENC_GUESS)) m.utf8_name = utf8;
  // Copied even where libzip has no value for them; sizes_known says whether size, compressed size
  // and CRC were all given.
  m.size = st.size;
  m.compressed_size = st.comp_size;
  m.crc = st.crc;
  m.method = st.comp_method;
  m.encrypted = st.encryption_method != ZIP_EM_NONE;
  constexpr auto sizes = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  m.sizes_known = (st.valid & sizes) == sizes;
  if ((st.valid & ZIP_STAT_MTIME) != 0) m.mtime = st.mtime;
  return m;
}

bool method_supported(std::uint16_t method) { return decoder_for(method) != Decoder::none; }

std::optional<MemberReader> open_member(const ZipArchive& a, const ZipMember& m, MemberFailure& failure) {
  const Decoder decoder = decoder_for(m.method);
  if (decoder == Decoder::none) {
    failure = MemberFailure::unsupported_method;
    return std::nullopt;
  }
  // 0 has libzip decompress and check; ZIP_FL_COMPRESSED gives our decoders the member's stored
  // bytes as they are.
  const zip_flags_t raw = decoder == Decoder::libzip ? 0 : ZIP_FL_COMPRESSED;
  // The reader keeps the archive's address, so the archive must neither move nor go away while the
  // reader is in use.
  MemberReader r{std::unique_ptr<zip_file, ZipFileCloser>(zip_fopen_index(a.zip_handle.get(), m.index, raw)),
                 &a, m};
  if (!r.file) {
    failure = zip_error_code_zip(zip_get_error(a.zip_handle.get())) == ZIP_ER_COMPNOTSUPP
                  ? MemberFailure::unsupported_method
                  : MemberFailure::damaged;
    return std::nullopt;
  }
  failure = MemberFailure::none;
  return r;
}

// The stream is read forward, so a reader serves one call; decoding again takes a newly opened
// one.
MemberDecoding decode_member(MemberReader& r, const ByteSink& sink) {
  const Decoder decoder = decoder_for(r.member.method);
  // Stays 0 for decoders that need no flags, so the test below can fail only for Implode.
  std::optional<std::uint16_t> flags = 0;
  if (decoder == Decoder::implode)
    flags = general_purpose_flags(r.archive->file.fd, r.member.index, r.member.raw_name);
  if (!flags) return {MemberFailure::damaged, "no central directory entry"};
  Output o{sink, r.member.size};
  MemberDecoding d = decode_with(r, decoder, *flags, o);
  // The final check, whichever decoder ran. Size is named first, since short output would nearly
  // always fail the CRC as well.
  if (d.failure == MemberFailure::none && (o.written != r.member.size || o.crc != r.member.crc)) {
    d = {MemberFailure::damaged, o.written != r.member.size ? "wrong size" : "CRC-32 wrong"};
  }
  return d;
}

}  // namespace archive
