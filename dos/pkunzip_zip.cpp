#include "dos/pkunzip_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <optional>

#include "archive/zip_source.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/safe_file.h"
#include "dos/command_files.h"
#include "dos/dos_names.h"

namespace artview::command {

namespace {

std::optional<UnpackOutcome> outcome;
MemberNote member_note = nullptr;

// Keeps the first failure of an unpacking run.
void note(UnpackFailure failure, std::uint16_t method, std::string detail = {}) {
  if (!outcome) outcome.emplace();
  if (outcome->failure == UnpackFailure::none) *outcome = {failure, method, std::move(detail)};
}

struct Options {
  bool verbose = false;
  bool overwrite = false;
};

struct Member {
  archive::ZipMember entry;
  std::string name;      // CP437, folder included
  std::string dos_name;  // of the name without its folder, as a host file of that name has it
};

// The name a file unpacked from the member would have on the host.
std::string host_like_name(const archive::ZipMember& entry) {
  return std::string(base_name(entry.utf8_name ? *entry.utf8_name : entry.raw_name));
}

// The member's name as CP437. Names flagged as UTF-8 (and CP437 names,
// which libzip hands over converted) come back through the code page; a name
// the code page cannot hold is used as its raw bytes.
std::optional<Member> read_member(const archive::ZipSource& a, std::uint64_t index) {
  auto entry = a.member(index);
  if (!entry) return std::nullopt;
  Member m{*std::move(entry), {}, {}};
  std::optional<std::string> cp;
  if (m.entry.utf8_name) cp = cp437::from_utf8(*m.entry.utf8_name);
  m.name = cp ? *std::move(cp) : m.entry.raw_name;
  return m;
}

bool is_folder(const Member& m) { return !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\'); }

bool ends_with_separator(std::string_view w) { return !w.empty() && (w.back() == '/' || w.back() == '\\'); }

bool pattern_matches(std::string_view pattern, const Member& m) {
  return dos_wildcard_match(pattern, m.name) || dos_wildcard_match(pattern, base_name(m.name)) ||
         dos_wildcard_match(pattern, m.dos_name);
}

// The archive's members that are files, with their DOS names made by the
// rule for a folder's host files: the members' names without their folders
// play the folder's names. Packed as a folder's listing is, so that an
// archive of 100,000 members costs a few MB; each member is read again
// when it is wanted.
struct FileMembers {
  std::vector<std::uint64_t> index;  // in the archive
  DosListing names;                  // the DOS name of each, in the same order
};

FileMembers file_members(const archive::ZipSource& a) {
  FileMembers files;
  const std::uint64_t entries = a.entry_count();
  for (std::uint64_t i = 0; i < entries; ++i) {
    const auto m = read_member(a, i);
    if (m && !is_folder(*m)) files.index.push_back(i);
  }
  files.names = dos_names_of(files.index.size(), [&](std::size_t k) {
    const auto m = a.member(files.index[k]);
    return m ? host_like_name(*m) : std::string();
  });
  return files;
}

std::optional<Member> file_member(const archive::ZipSource& a, const FileMembers& files, std::size_t k) {
  auto m = read_member(a, files.index[k]);
  if (m) m->dos_name = std::string(dos_name_at(files.names, k));
  return m;
}

// A member's name in the listing: its DOS name first when that is an
// alias, then the name as stored.
bool has_alias(const Member& m) { return !same_name(m.dos_name, base_name(m.name)); }

// The listing stops when it has filled the screen, so that nothing scrolls
// away unread, and goes on after a key; Esc ends it there.
struct Pager {
  const Output& out;
  int lines = 0;
  bool stopped = false;
};

constexpr std::string_view more_prompt = "-- More --";

// Before each line of the listing.
bool room_for_line(Pager& p) {
  if (p.out.discard || p.stopped) return !p.stopped;
  if (console::where_y() == console::screen_height && p.lines >= console::screen_height - 1) {
    const std::uint8_t attr = console::text_console.text_attr;
    console::set_text_color(15);
    console::write_text(more_prompt);
    console::text_console.text_attr = attr;
    std::uint8_t key = console::read_key();
    if (key == 0) key = console::read_key();
    console::goto_xy(1, console::where_y());
    console::clear_to_eol();
    p.lines = 0;
    if (key == console::ascii::esc) p.stopped = true;
  }
  ++p.lines;
  return !p.stopped;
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

// The room a name has on a row of the listing, after the fixed columns.
constexpr std::size_t listing_name_room = 80 - 62;

void say_cut(const Output& out, std::string_view name, std::size_t room) {
  say_name(out, name.substr(0, room));
}

void list_members(archive::ZipSource& a, const std::vector<std::string>& patterns, const Output& out) {
  char length[24], size[24], ratio[16], date[16], time[16], crc[16];
  std::uint64_t total_length = 0, total_size = 0, count = 0;
  Pager pager{out};
  const FileMembers files = file_members(a);
  for (std::size_t k = 0; k < files.index.size(); ++k) {
    const auto member = file_member(a, files, k);
    if (!member) continue;
    const Member* m = &*member;
    bool wanted = patterns.empty();
    for (const auto& p : patterns) wanted = wanted || pattern_matches(p, *m);
    if (!wanted) continue;
    if (count == 0) {
      if (!room_for_line(pager)) return;
      listing_row(out, "Length", "Method", "Size", "Ratio", "Date", "Time", "CRC-32");
      say_line(out, "Name");
      if (!room_for_line(pager)) return;
      listing_row(out, "------", "------", "----", "-----", "----", "----", "------");
      say_line(out, "----");
    }
    std::tm when{};
    const std::time_t mtime = m->entry.mtime.value_or(0);
    localtime_r(&mtime, &when);
    std::snprintf(length, sizeof length, "%" PRIu64, m->entry.size);
    std::snprintf(size, sizeof size, "%" PRIu64, m->entry.compressed_size);
    std::snprintf(ratio, sizeof ratio, "%d%%", percent_saved(m->entry.size, m->entry.compressed_size));
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", (when.tm_mon + 1) % 100, when.tm_mday % 100,
                  when.tm_year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d", when.tm_hour % 100, when.tm_min % 100);
    std::snprintf(crc, sizeof crc, "%08" PRIx32, m->entry.crc);
    if (!room_for_line(pager)) return;
    listing_row(out, length, method_name(m->entry.method).c_str(), size, ratio, date, time, crc);
    const std::string_view tag = m->entry.encrypted ? " (encrypted)" : "";
    const std::string note = member_note && !out.discard ? member_note(a, m->entry) : std::string();
    if (has_alias(*m) || !note.empty()) {
      // The name to type on the row; the name as stored (when it is not
      // that) and the note on a row of their own.
      say_cut(out, has_alias(*m) ? std::string_view(m->dos_name) : std::string_view(m->name),
              listing_name_room - tag.size());
      say_line(out, tag);
      if (!room_for_line(pager)) return;
      std::string second = has_alias(*m) ? m->name : std::string();
      if (!note.empty()) second += (second.empty() ? "" : "  ") + note;
      say(out, "         ");
      say_cut(out, second, 79 - 9);
      say_line(out);
    } else {
      say_cut(out, m->name, listing_name_room - tag.size());
      say_line(out, tag);
    }
    total_length += m->entry.size;
    total_size += m->entry.compressed_size;
    ++count;
  }
  if (count == 0) {
    say_line(out, "PKUNZIP: (W) No file(s) found.");
    return;
  }
  if (!room_for_line(pager)) return;
  listing_row(out, "------", "", "------", "-----", "", "", "");
  say_line(out, "----");
  std::snprintf(length, sizeof length, "%" PRIu64, total_length);
  std::snprintf(size, sizeof size, "%" PRIu64, total_size);
  std::snprintf(ratio, sizeof ratio, "%d%%", percent_saved(total_length, total_size));
  if (!room_for_line(pager)) return;
  listing_row(out, length, "", size, ratio, "", "", "");
  std::snprintf(length, sizeof length, "%" PRIu64, count);
  say_line(out, length);
}

const char* unpacking_verb(std::uint16_t method) {
  switch (method) {
    case 0: return "Extracting";   // Stored
    case 1: return "Unshrinking";  // Shrunk
    case 6: return "Exploding";    // Imploded
    case 8:                        // Deflated
    case 9: return "Inflating";    // Deflate64
    default:
      if (method >= 2 && method <= 5) return "Expanding";  // Reduced 1-4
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

UnpackFailure unpack_failure(archive::MemberFailure f) {
  switch (f) {
    case archive::MemberFailure::none: return UnpackFailure::none;
    case archive::MemberFailure::unsupported_method: return UnpackFailure::unsupported_method;
    case archive::MemberFailure::damaged: return UnpackFailure::damaged_member;
    case archive::MemberFailure::sink_failed: return UnpackFailure::disk_full;
  }
  return UnpackFailure::damaged_member;
}

// Unpacks one member into dir (a CP437 word, empty for the current
// directory), without its folder.
// The members a name or pattern picks: a plain name picks one member (the
// exact name first, then case-blind, then by its name without the folder,
// then by its DOS name); a pattern picks every member it matches.
struct Picked {
  Member member;
  bool by_dos_name = false;  // picked by an alias: unpacked under it
};

// A member picked by its alias is unpacked under the alias, so that the
// commands after it find the file by the name they were given.
void unpack_member(archive::ZipSource& a, const Picked& picked, std::string_view dir, const Options& options,
                   const Output& out) {
  const Member& m = picked.member;
  const std::string_view name = picked.by_dos_name ? std::string_view(m.dos_name) : base_name(m.name);
  const std::uint16_t method = m.entry.method;
  if (name.empty() || name == "." || name == "..") {
    warn(out, "(W) Skipping ", m.name, ": not a file name");
    note(UnpackFailure::cannot_create, method);
    return;
  }
  if (m.entry.encrypted) {
    warn(out, "(W) Skipping encrypted file ", m.name, ": no password given");
    note(UnpackFailure::encrypted, method);
    return;
  }
  if (!a.method_supported(method)) {
    warn(out, "(W) Can't unpack ", m.name, " (method " + method_name(method) + " not supported)");
    note(UnpackFailure::unsupported_method, method);
    return;
  }
  if (!m.entry.sizes_known) {
    warn(out, "(W) ", m.name, " is damaged");
    note(UnpackFailure::damaged_member, method, "sizes unknown");
    return;
  }
  if (m.entry.size > largest_member_size) {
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
  const archive::MemberFailure opened = a.check_member(m.entry);
  if (opened != archive::MemberFailure::none) {
    if (opened == archive::MemberFailure::unsupported_method) {
      warn(out, "(W) Can't unpack ", m.name, " (method " + method_name(method) + " not supported)");
    } else {
      warn(out, "(W) ", m.name, " is damaged");
    }
    note(unpack_failure(opened), method);
    return;
  }
  const std::string target = existing ? *existing : host_path(target_word);
  // Not through a link, into a FIFO or device, or into a file with other
  // hard links (Temp.Dat linked to someone's file elsewhere).
  FileDescriptor file(console::open_plain_file(target, O_WRONLY | O_CREAT | O_TRUNC).fd);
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

  archive::MemberDecoding decoded = a.unpack_member(m.entry, file.fd);
  UnpackFailure failure = unpack_failure(decoded.failure);
  if (failure == UnpackFailure::none && close(file.release()) != 0) failure = UnpackFailure::disk_full;
  if (failure != UnpackFailure::none) {
    // A damaged member leaves nothing behind that could pass for it.
    unlink(target.c_str());
    const char* why = failure == UnpackFailure::disk_full ? ": disk full or write error"
                      : decoded.detail == "CRC-32 wrong"  ? " fails CRC check"
                                                          : " is damaged";
    warn(out, "(W) Warning! file ", name, why);
    note(failure, method, std::move(decoded.detail));
    return;
  }
  if (m.entry.mtime) {
    const auto mtime = static_cast<std::time_t>(*m.entry.mtime);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
}

std::vector<Picked> members_for(const archive::ZipSource& a, const FileMembers& files,
                                std::string_view spec) {
  std::vector<Picked> picked;
  if (has_wildcard(spec)) {
    for (std::size_t k = 0; k < files.index.size(); ++k) {
      auto m = file_member(a, files, k);
      if (m && pattern_matches(spec, *m)) picked.push_back({*std::move(m), false});
    }
    return picked;
  }
  const bool plain = base_name(spec).size() == spec.size();
  for (int rank = 0; rank < 4; ++rank) {
    for (std::size_t k = 0; k < files.index.size(); ++k) {
      const auto found = file_member(a, files, k);
      if (!found) continue;
      const Member& m = *found;
      const bool hit = rank == 0   ? m.name == spec
                       : rank == 1 ? same_name(m.name, spec)
                       : rank == 2 ? plain && same_name(base_name(m.name), spec)
                                   : plain && same_name(m.dos_name, spec);
      if (hit) return {{m, rank == 3 && has_alias(m)}};
    }
  }
  return {};
}

void unpack_members(archive::ZipSource& a, std::vector<std::string> specs, const Options& options,
                    const Output& out) {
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
  const FileMembers files = file_members(a);
  for (const auto& spec : specs) {
    const auto members = members_for(a, files, spec);
    if (members.empty()) {
      warn(out, "(W) No file(s) found matching ", spec, "");
      note(UnpackFailure::not_in_archive, 0);
      continue;
    }
    for (const auto& m : members) unpack_member(a, m, dir, options, out);
  }
}

}  // namespace

void set_member_note(MemberNote note) { member_note = note; }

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
  archive::ZipOpenError error = archive::ZipOpenError::none;
  const auto zip = archive::open_zip_source(*path, error);
  if (!zip) {
    warn(out, "(E) ", zip_word,
         error == archive::ZipOpenError::cannot_read ? ": can't read the file"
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
    list_members(*zip, specs, out);
  } else {
    unpack_members(*zip, specs, options, out);
  }
}

}  // namespace artview::command
