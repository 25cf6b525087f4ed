#include "artview/platform/pkunzip_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "artview/platform/command_files.h"
#include "artview/platform/dir_search.h"
#include "console/cp437.h"

namespace artview::command {

namespace {

// Members are unpacked through one fixed buffer, whatever their size.
std::array<char, 16384> unpack_buffer;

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

// Unpacks one member into dir (a CP437 word, empty for the current
// directory), without its folder.
void unpack_member(zip_t* z, const Member& m, std::string_view dir, const Options& options,
                   const Output& out) {
  const std::string_view name = base_name(m.name);
  if (name.empty() || name == "." || name == "..") {
    warn(out, "(W) Skipping ", m.name, ": not a file name");
    return;
  }
  if (m.stat.encryption_method != ZIP_EM_NONE) {
    warn(out, "(W) Skipping encrypted file ", m.name, ": no password given");
    return;
  }
  std::string target_word(dir);
  if (!target_word.empty() && !ends_with_separator(target_word)) target_word += '/';
  target_word += name;
  const auto existing = find_file(target_word);
  if (existing && !options.overwrite) {
    warn(out, "(W) Warning! file ", name, " already exists; -o replaces it");
    return;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, m.index, 0));
  if (!in) {
    if (zip_error_code_zip(zip_get_error(z)) == ZIP_ER_COMPNOTSUPP) {
      warn(out, "(W) Can't unpack ", m.name,
           " (method " + method_name(m.stat.comp_method) + " not supported)");
    } else {
      warn(out, "(W) ", m.name, " is damaged");
    }
    return;
  }
  const std::string target = existing ? *existing : host_path(target_word);
  FileDescriptor file(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd < 0) {
    warn(out, "(E) Can't create ", name, "");
    return;
  }
  say(out, "  ");
  say(out, unpacking_verb(m.stat.comp_method));
  say(out, ": ");
  say_name(out, name);
  say_line(out);

  const char* failure = nullptr;
  for (;;) {
    const zip_int64_t got = zip_fread(in.get(), unpack_buffer.data(), unpack_buffer.size());
    if (got < 0) {
      failure =
          zip_error_code_zip(zip_file_get_error(in.get())) == ZIP_ER_CRC ? " fails CRC check" : " is damaged";
      break;
    }
    if (got == 0) break;
    const char* p = unpack_buffer.data();
    auto left = static_cast<std::size_t>(got);
    while (left > 0 && !failure) {
      const ssize_t put = write(file.fd, p, left);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failure = ": disk full or write error";
        break;
      }
      p += put;
      left -= static_cast<std::size_t>(put);
    }
    if (failure) break;
  }
  if (!failure && close(file.release()) != 0) failure = ": disk full or write error";
  if (failure) {
    // A damaged member leaves nothing behind that could pass for it.
    unlink(target.c_str());
    warn(out, "(W) Warning! file ", name, failure);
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
      continue;
    }
    for (const auto& m : members) unpack_member(z, m, dir, options, out);
  }
}

}  // namespace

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
  const std::string& zip_word = words[i];
  auto path = find_file(zip_word);
  if (!path && base_name(zip_word).find('.') == std::string_view::npos) path = find_file(zip_word + ".ZIP");
  if (!path || !is_regular_file(*path)) {
    warn(out, "(E) Zip file ", zip_word, " not found");
    return;
  }
  int error = 0;
  Archive archive(zip_open(path->c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    warn(out, "(E) ", zip_word,
         error == ZIP_ER_OPEN || error == ZIP_ER_READ ? ": can't read the file"
                                                      : " is damaged or not a ZIP file");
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
