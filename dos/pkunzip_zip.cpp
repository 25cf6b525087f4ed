#include "dos/pkunzip_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "archive/explode.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "console/cp437.h"
#include "dos/command_files.h"
#include "dos/dos_names.h"

namespace artview::command {

namespace {

// Members are unpacked through one fixed buffer, whatever their size.
std::array<char, 16384> unpack_buffer;

std::optional<UnpackOutcome> outcome;

// Keeps the first failure of an unpacking run.
void note(UnpackFailure failure, std::uint16_t method, std::string detail = {}) {
  if (!outcome) outcome.emplace();
  if (outcome->failure == UnpackFailure::none) *outcome = {failure, method, std::move(detail)};
}

// The compression methods of the ZIP format as the listing names them.
struct MethodName {
  std::uint16_t method;
  std::string_view name;
};
constexpr MethodName method_names[] = {
    {0, "Stored"},   {1, "Shrunk"},    {2, "Reduced1"},  {3, "Reduced2"}, {4, "Reduced3"},  {5, "Reduced4"},
    {6, "Imploded"}, {7, "Tokenizd"},  {8, "Deflated"},  {9, "Deflat64"}, {10, "DCLImplo"}, {12, "BZip2"},
    {14, "LZMA"},    {16, "IBMCMPSC"}, {18, "IBMTerse"}, {19, "IBMLZ77"}, {20, "Zstd"},     {93, "Zstd"},
    {94, "MP3"},     {95, "XZ"},       {96, "JPEG"},     {97, "WavPack"}, {98, "PPMd"},     {99, "AES"},
};

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct Options {
  bool verbose = false;
  bool overwrite = false;
  std::string archive_path;  // on the host
};

struct Member {
  zip_uint64_t index = 0;
  std::string name;  // CP437, folder included
  zip_stat_t stat{};
};

// The member's name as CP437. Names flagged as UTF-8 (and CP437 names,
// which libzip hands over converted) come back through the code page; a name
// the code page cannot hold is used as its raw bytes.
std::string member_name(zip_t* z, zip_uint64_t index) {
  if (const char* utf8 = zip_get_name(z, index, ZIP_FL_ENC_GUESS)) {
    if (auto cp = cp437::from_utf8(utf8)) return *std::move(cp);
  }
  const char* raw = zip_get_name(z, index, ZIP_FL_ENC_RAW);
  return raw ? std::string(raw) : std::string();
}

std::optional<Member> read_member(zip_t* z, zip_uint64_t index) {
  Member m;
  m.index = index;
  zip_stat_init(&m.stat);
  if (zip_stat_index(z, index, ZIP_FL_ENC_RAW, &m.stat) != 0) return std::nullopt;
  m.name = member_name(z, index);
  return m;
}

bool is_folder(const Member& m) { return !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\'); }

bool ends_with_separator(std::string_view w) { return !w.empty() && (w.back() == '/' || w.back() == '\\'); }

bool pattern_matches(std::string_view pattern, const Member& m) {
  return dos_wildcard_match(pattern, m.name) || dos_wildcard_match(pattern, base_name(m.name));
}

// Control bytes in a stored name would move the cursor; they show as "?".
void say_name(const Output& out, std::string_view name) {
  char shown[64];
  std::size_t n = 0;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    shown[n++] = (b < 0x20 || b == 0x7F) ? '?' : c;
    if (n == sizeof shown) {
      say(out, {shown, n});
      n = 0;
    }
  }
  say(out, {shown, n});
}

int percent_saved(std::uint64_t length, std::uint64_t size) {
  if (length == 0 || size >= length) return 0;
  return static_cast<int>(100 - (size * 100 + length - 1) / length);
}

// One row of the listing: length, method, size, ratio, date, time, CRC-32
// and name, in the same columns for the headings and the totals.
void listing_row(const Output& out, const char* length, const char* method, const char* size,
                 const char* ratio, const char* date, const char* time, const char* crc) {
  char line[192];  // room for every field at its widest
  std::snprintf(line, sizeof line, "%7s  %-8s %7s  %5s  %-8s  %-5s  %-8s  ", length, method, size, ratio,
                date, time, crc);
  say(out, line);
}

void list_members(zip_t* z, const std::vector<std::string>& patterns, const Output& out) {
  char length[24], size[24], ratio[16], date[16], time[16], crc[16];
  std::uint64_t total_length = 0, total_size = 0, count = 0;
  const zip_int64_t entries = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto m = read_member(z, static_cast<zip_uint64_t>(i));
    if (!m || is_folder(*m)) continue;
    bool wanted = patterns.empty();
    for (const auto& p : patterns) wanted = wanted || pattern_matches(p, *m);
    if (!wanted) continue;
    if (count == 0) {
      listing_row(out, "Length", "Method", "Size", "Ratio", "Date", "Time", "CRC-32");
      say_line(out, "Name");
      listing_row(out, "------", "------", "----", "-----", "----", "----", "------");
      say_line(out, "----");
    }
    std::tm when{};
    const std::time_t mtime = m->stat.mtime;
    localtime_r(&mtime, &when);
    std::snprintf(length, sizeof length, "%" PRIu64, static_cast<std::uint64_t>(m->stat.size));
    std::snprintf(size, sizeof size, "%" PRIu64, static_cast<std::uint64_t>(m->stat.comp_size));
    std::snprintf(ratio, sizeof ratio, "%d%%", percent_saved(m->stat.size, m->stat.comp_size));
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", (when.tm_mon + 1) % 100, when.tm_mday % 100,
                  when.tm_year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d", when.tm_hour % 100, when.tm_min % 100);
    std::snprintf(crc, sizeof crc, "%08" PRIx32, static_cast<std::uint32_t>(m->stat.crc));
    listing_row(out, length, method_name(m->stat.comp_method).c_str(), size, ratio, date, time, crc);
    say_name(out, m->name);
    say_line(out, m->stat.encryption_method != ZIP_EM_NONE ? " (encrypted)" : "");
    total_length += m->stat.size;
    total_size += m->stat.comp_size;
    ++count;
  }
  if (count == 0) {
    say_line(out, "PKUNZIP: (W) No file(s) found.");
    return;
  }
  listing_row(out, "------", "", "------", "-----", "", "", "");
  say_line(out, "----");
  std::snprintf(length, sizeof length, "%" PRIu64, total_length);
  std::snprintf(size, sizeof size, "%" PRIu64, total_size);
  std::snprintf(ratio, sizeof ratio, "%d%%", percent_saved(total_length, total_size));
  listing_row(out, length, "", size, ratio, "", "", "");
  std::snprintf(length, sizeof length, "%" PRIu64, count);
  say_line(out, length);
}

const char* unpacking_verb(std::uint16_t method) {
  switch (method) {
    case ZIP_CM_STORE: return "Extracting";
    case ZIP_CM_SHRINK: return "Unshrinking";
    case ZIP_CM_IMPLODE: return "Exploding";
    case ZIP_CM_DEFLATE:
    case ZIP_CM_DEFLATE64: return "Inflating";
    default:
      if (method >= ZIP_CM_REDUCE_1 && method <= ZIP_CM_REDUCE_4) return "Expanding";
      return "Unpacking";
  }
}

void warn(const Output& out, std::string_view what, std::string_view name, std::string_view why) {
  say(out, "PKUNZIP: ");
  say(out, what);
  say_name(out, name);
  say_line(out, why);
}

std::string size_limit_text() { return std::to_string(largest_member_size >> 20) + " MiB"; }

// Little-endian fields of the headers.
std::uint32_t le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool read_at(int fd, void* to, std::size_t n, std::uint64_t at) {
  return pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// The general-purpose flags of the member at `index` of the central
// directory, which libzip keeps to itself; Implode needs them for its
// window and trees. The entry must carry the member's raw name.
std::optional<std::uint16_t> general_purpose_flags(const std::string& path, zip_uint64_t index,
                                                   std::string_view raw_name) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || st.st_size < 22) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The end record: 22 bytes and a comment of up to 65,535, searched from
  // the end in pieces of the unpacking buffer. The one whose comment ends
  // the file wins; without one, the last signature with room for a record.
  auto* buffer = reinterpret_cast<unsigned char*>(unpack_buffer.data());
  const std::uint64_t lowest = size > 22 + 0xFFFFu ? size - 22 - 0xFFFFu : 0;
  std::optional<std::uint64_t> exact, last;
  for (std::uint64_t top = size; top - lowest >= 4 && !exact;) {
    const std::uint64_t from = top - lowest > unpack_buffer.size() ? top - unpack_buffer.size() : lowest;
    const auto n = static_cast<std::size_t>(top - from);
    if (!read_at(file.fd, buffer, n, from)) return std::nullopt;
    for (std::size_t i = n - 3; i-- > 0 && !exact;) {
      if (le(buffer + i, 4) != 0x06054b50u || from + i + 22 > size) continue;
      unsigned char comment_length[2];
      if (!read_at(file.fd, comment_length, 2, from + i + 20)) return std::nullopt;
      if (from + i + 22 + le(comment_length, 2) == size) exact = from + i;
      if (!last) last = from + i;
    }
    if (from == lowest) break;
    top = from + 3;  // a signature may straddle two pieces
  }
  const std::optional<std::uint64_t> found = exact ? exact : last;
  const std::uint64_t end_at = found.value_or(0);
  unsigned char end[22];
  if (!found || !read_at(file.fd, end, sizeof end, end_at)) return std::nullopt;
  std::uint64_t entry_at = le(end + 16, 4);
  if (entry_at == 0xFFFFFFFFu && end_at >= 20) {
    unsigned char locator[20], end64[56];
    if (!read_at(file.fd, locator, sizeof locator, end_at - 20) || le(locator, 4) != 0x07064b50u)
      return std::nullopt;
    const std::uint64_t end64_at = le(locator + 8, 4) | std::uint64_t{le(locator + 12, 4)} << 32;
    if (!read_at(file.fd, end64, sizeof end64, end64_at) || le(end64, 4) != 0x06064b50u) return std::nullopt;
    entry_at = le(end64 + 48, 4) | std::uint64_t{le(end64 + 52, 4)} << 32;
  }
  unsigned char entry[46];
  for (zip_uint64_t i = 0;; ++i) {
    if (!read_at(file.fd, entry, sizeof entry, entry_at) || le(entry, 4) != 0x02014b50u) return std::nullopt;
    const std::uint32_t name_length = le(entry + 28, 2);
    if (i == index) {
      if (name_length != raw_name.size() || name_length > unpack_buffer.size() ||
          !read_at(file.fd, buffer, name_length, entry_at + sizeof entry) ||
          raw_name != std::string_view(reinterpret_cast<const char*>(buffer), name_length)) {
        return std::nullopt;
      }
      return static_cast<std::uint16_t>(le(entry + 8, 2));
    }
    entry_at += sizeof entry + name_length + le(entry + 30, 2) + le(entry + 32, 2);
  }
}

enum class Decoder { none, libzip, shrink, reduce, implode };

// Stored, deflated and bzip2 members go through libzip; the methods of
// PKZIP 1 through our own decoders, from the member's raw bytes.
Decoder decoder_for(std::uint16_t method) {
  if (method == ZIP_CM_SHRINK) return Decoder::shrink;
  if (method >= ZIP_CM_REDUCE_1 && method <= ZIP_CM_REDUCE_4) return Decoder::reduce;
  if (method == ZIP_CM_IMPLODE) return Decoder::implode;
  if (method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2) {
    return zip_compression_method_supported(method, 0) ? Decoder::libzip : Decoder::none;
  }
  return Decoder::none;
}

// One member on its way from the archive into its file.
struct Unpacking {
  zip_file_t* in = nullptr;
  int fd = -1;
  std::uint64_t size = 0;  // as the central directory says
  std::uint64_t written = 0;
  uLong crc = 0;
  bool too_long = false;
  bool read_failed = false;
  std::string detail;
};

// Takes decoded bytes into the file: never more than the member's size,
// and a full disk stops it.
bool take_bytes(Unpacking& u, const std::uint8_t* data, std::size_t n) {
  if (n > u.size - u.written) {
    u.too_long = true;
    return false;
  }
  u.crc = crc32(u.crc, data, static_cast<uInt>(n));
  u.written += n;
  while (n > 0) {
    const ssize_t put = write(u.fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

UnpackFailure decode_member(Unpacking& u, Decoder decoder, std::uint16_t method, std::uint16_t flags) {
  const platform::ByteSink sink = [&u](const std::uint8_t* data, std::size_t n) {
    return take_bytes(u, data, n);
  };
  if (decoder == Decoder::libzip) {
    for (;;) {
      const zip_int64_t got = zip_fread(u.in, unpack_buffer.data(), unpack_buffer.size());
      if (got < 0) {
        const int error = zip_error_code_zip(zip_file_get_error(u.in));
        u.detail = error == ZIP_ER_CRC ? "CRC-32 wrong" : error == ZIP_ER_INCONS ? "wrong size" : "";
        return UnpackFailure::damaged_member;
      }
      if (got == 0) return UnpackFailure::none;
      if (!sink(reinterpret_cast<const std::uint8_t*>(unpack_buffer.data()), static_cast<std::size_t>(got))) {
        if (!u.too_long) return UnpackFailure::disk_full;
        u.detail = "longer than its size";
        return UnpackFailure::damaged_member;
      }
    }
  }
  // The raw bytes, exactly as many as the central directory gives.
  const platform::ByteSource source = [&u](std::uint8_t* buffer, std::size_t n) -> std::size_t {
    const zip_int64_t got = zip_fread(u.in, buffer, n);
    if (got < 0) u.read_failed = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  };
  platform::DecodeResult r;
  switch (decoder) {
    case Decoder::shrink: r = platform::unshrink(source, u.size, sink); break;
    case Decoder::reduce: r = platform::unreduce(source, u.size, method - ZIP_CM_REDUCE_1 + 1, sink); break;
    case Decoder::implode: r = platform::explode(source, u.size, flags, sink); break;
    default: r = {platform::DecodeStatus::damaged, ""}; break;
  }
  if (u.read_failed) {
    u.detail = "cannot read the archive";
    return UnpackFailure::damaged_member;
  }
  if (r.status == platform::DecodeStatus::sink_failed) return UnpackFailure::disk_full;
  if (r.status == platform::DecodeStatus::damaged) {
    u.detail = r.reason;
    return UnpackFailure::damaged_member;
  }
  return UnpackFailure::none;
}

// Unpacks one member into dir (a CP437 word, empty for the current
// directory), without its folder.
void unpack_member(zip_t* z, const Member& m, std::string_view dir, const Options& options,
                   const Output& out) {
  const std::string_view name = base_name(m.name);
  const std::uint16_t method = m.stat.comp_method;
  if (name.empty() || name == "." || name == "..") {
    warn(out, "(W) Skipping ", m.name, ": not a file name");
    note(UnpackFailure::cannot_create, method);
    return;
  }
  if (m.stat.encryption_method != ZIP_EM_NONE) {
    warn(out, "(W) Skipping encrypted file ", m.name, ": no password given");
    note(UnpackFailure::encrypted, method);
    return;
  }
  const Decoder decoder = decoder_for(method);
  if (decoder == Decoder::none) {
    warn(out, "(W) Can't unpack ", m.name, " (method " + method_name(method) + " not supported)");
    note(UnpackFailure::unsupported_method, method);
    return;
  }
  const bool sizes_known = (m.stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC)) ==
                           (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC);
  if (!sizes_known) {
    warn(out, "(W) ", m.name, " is damaged");
    note(UnpackFailure::damaged_member, method, "sizes unknown");
    return;
  }
  if (m.stat.size > largest_member_size) {
    warn(out, "(W) Warning! file ", name, " is larger than " + size_limit_text() + " unpacked; not unpacked");
    note(UnpackFailure::too_large, method);
    return;
  }
  std::string target_word(dir);
  if (!target_word.empty() && !ends_with_separator(target_word)) target_word += '/';
  target_word += name;
  const auto existing = find_host_file(target_word);
  if (existing && !options.overwrite) {
    warn(out, "(W) Warning! file ", name, " already exists; -o replaces it");
    note(UnpackFailure::cannot_create, method);
    return;
  }
  const zip_flags_t raw = decoder == Decoder::libzip ? 0 : ZIP_FL_COMPRESSED;
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, m.index, raw));
  if (!in) {
    if (zip_error_code_zip(zip_get_error(z)) == ZIP_ER_COMPNOTSUPP) {
      warn(out, "(W) Can't unpack ", m.name, " (method " + method_name(method) + " not supported)");
      note(UnpackFailure::unsupported_method, method);
    } else {
      warn(out, "(W) ", m.name, " is damaged");
      note(UnpackFailure::damaged_member, method);
    }
    return;
  }
  const std::string target = existing ? *existing : host_path(target_word);
  FileDescriptor file(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd < 0) {
    warn(out, "(E) Can't create ", name, "");
    note(UnpackFailure::cannot_create, method);
    return;
  }
  say(out, "  ");
  say(out, unpacking_verb(method));
  say(out, ": ");
  say_name(out, name);
  say_line(out);

  Unpacking u;
  u.in = in.get();
  u.fd = file.fd;
  u.size = m.stat.size;
  u.crc = crc32(0, nullptr, 0);
  std::optional<std::uint16_t> flags = 0;
  if (decoder == Decoder::implode) {
    const char* raw_name = zip_get_name(z, m.index, ZIP_FL_ENC_RAW);
    flags = general_purpose_flags(options.archive_path, m.index, raw_name ? raw_name : "");
  }
  UnpackFailure failure = UnpackFailure::damaged_member;
  if (flags) {
    failure = decode_member(u, decoder, method, *flags);
  } else {
    u.detail = "no central directory entry";
  }
  std::string detail = std::move(u.detail);
  if (failure == UnpackFailure::none && (u.written != m.stat.size || u.crc != m.stat.crc)) {
    failure = UnpackFailure::damaged_member;
    detail = u.written != m.stat.size ? "wrong size" : "CRC-32 wrong";
  }
  if (failure == UnpackFailure::none && close(file.release()) != 0) failure = UnpackFailure::disk_full;
  if (failure != UnpackFailure::none) {
    // A damaged member leaves nothing behind that could pass for it.
    unlink(target.c_str());
    const char* why = failure == UnpackFailure::disk_full ? ": disk full or write error"
                      : detail == "CRC-32 wrong"          ? " fails CRC check"
                                                          : " is damaged";
    warn(out, "(W) Warning! file ", name, why);
    note(failure, method, std::move(detail));
    return;
  }
  if ((m.stat.valid & ZIP_STAT_MTIME) != 0) {
    const timespec times[2] = {{m.stat.mtime, 0}, {m.stat.mtime, 0}};
    utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
}

// The members a name or pattern picks: a plain name picks one member (the
// exact name first, then case-blind, then by its name without the folder);
// a pattern picks every member it matches.
std::vector<Member> members_for(zip_t* z, std::string_view spec) {
  std::vector<Member> all;
  const zip_int64_t entries = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    auto m = read_member(z, static_cast<zip_uint64_t>(i));
    if (!m || is_folder(*m)) continue;
    if (has_wildcard(spec) ? pattern_matches(spec, *m) : same_name(base_name(m->name), base_name(spec))) {
      all.push_back(*std::move(m));
    }
  }
  if (has_wildcard(spec) || all.empty()) return all;
  const bool plain = base_name(spec).size() == spec.size();
  for (int rank = 0; rank < 3; ++rank) {
    for (const auto& m : all) {
      const bool hit = rank == 0 ? m.name == spec : rank == 1 ? same_name(m.name, spec) : plain;
      if (hit) return {m};
    }
  }
  return {};
}

void unpack_members(zip_t* z, std::vector<std::string> specs, const Options& options, const Output& out) {
  std::string dir;
  if (!specs.empty() &&
      (ends_with_separator(specs.back()) || (specs.size() >= 2 && is_directory(host_path(specs.back()))))) {
    dir = specs.back();
    specs.pop_back();
    if (!is_directory(host_path(dir))) {
      note(UnpackFailure::cannot_create, 0);
      say(out, "PKUNZIP: (E) Path not found: ");
      say_name(out, dir);
      say_line(out);
      return;
    }
  }
  if (specs.empty()) specs.emplace_back("*.*");
  for (const auto& spec : specs) {
    const auto members = members_for(z, spec);
    if (members.empty()) {
      warn(out, "(W) No file(s) found matching ", spec, "");
      note(UnpackFailure::not_in_archive, 0);
      continue;
    }
    for (const auto& m : members) unpack_member(z, m, dir, options, out);
  }
}

}  // namespace

std::optional<UnpackOutcome> last_unpack_outcome() { return outcome; }

void forget_unpack_outcome() { outcome.reset(); }

std::string failure_reason(const UnpackOutcome& o) {
  switch (o.failure) {
    case UnpackFailure::none: return "";
    case UnpackFailure::no_archive: return "damaged archive or no ZIP file";
    case UnpackFailure::not_in_archive: return "not in the archive";
    case UnpackFailure::encrypted: return "encrypted";
    case UnpackFailure::unsupported_method: return "method " + method_name(o.method) + " not supported";
    case UnpackFailure::damaged_member:
      return o.detail.empty() ? "damaged member" : "damaged member (" + o.detail + ")";
    case UnpackFailure::too_large: return "larger than " + size_limit_text() + " unpacked";
    case UnpackFailure::disk_full: return "disk full";
    case UnpackFailure::cannot_create: return "cannot create the file";
  }
  return "";
}

std::string method_name(std::uint16_t method) {
  for (const auto& m : method_names) {
    if (m.method == method) return std::string(m.name);
  }
  char unknown[16];
  std::snprintf(unknown, sizeof unknown, "Unk:%03u", static_cast<unsigned>(method));
  return unknown;
}

void pkunzip_command(const std::vector<std::string>& words, const Output& out) {
  Options options;
  std::size_t i = 1;
  for (; i < words.size() && words[i].size() > 1 && words[i][0] == '-'; ++i) {
    for (const char c : std::string_view(words[i]).substr(1)) {
      if (c == 'v' || c == 'V') options.verbose = true;
      if (c == 'o' || c == 'O') options.overwrite = true;
    }
  }
  if (i >= words.size()) {
    say_line(out, "Usage: PKUNZIP [-v] [-o] zipfile [file...] [path/]");
    return;
  }
  // An unpacking tells how it went; a listing leaves that as it was.
  if (!options.verbose) outcome.emplace();
  const std::string& zip_word = words[i];
  auto path = find_host_file(zip_word);
  if (!path && base_name(zip_word).find('.') == std::string_view::npos)
    path = find_host_file(zip_word + ".ZIP");
  if (!path || !is_regular_file(*path)) {
    warn(out, "(E) Zip file ", zip_word, " not found");
    if (!options.verbose) note(UnpackFailure::no_archive, 0);
    return;
  }
  options.archive_path = *path;
  int error = 0;
  Archive archive(zip_open(path->c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    warn(out, "(E) ", zip_word,
         error == ZIP_ER_OPEN || error == ZIP_ER_READ ? ": can't read the file"
                                                      : " is damaged or not a ZIP file");
    if (!options.verbose) note(UnpackFailure::no_archive, 0);
    return;
  }
  say(out, "Searching ZIP: ");
  say_name(out, zip_word);
  say_line(out);
  say_line(out);
  const std::vector<std::string> specs(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  if (options.verbose) {
    list_members(archive.get(), specs, out);
  } else {
    unpack_members(archive.get(), specs, options, out);
  }
}

}  // namespace artview::command
