#include "dos/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "console/cp437.h"

namespace artview {

namespace {

// The CP437 letters with an accented capital, as DOS's country table pairs
// them.
constexpr unsigned char accented_pairs[][2] = {
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
    {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

struct NameParts {
  std::string_view base;
  std::string_view ext;
};

NameParts split_name(std::string_view s) {
  const auto dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

bool part_matches(std::string_view pattern, std::string_view name) {
  const std::size_t len = std::max(pattern.size(), name.size());
  for (std::size_t i = 0; i < len; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    if (p == '?') continue;
    const char n = i < name.size() ? name[i] : ' ';
    if (dos_upper(p) != dos_upper(n)) return false;
  }
  return true;
}

bool is_regular_file(int dir_fd, const char* name) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Characters DOS allowed in a name: CP437 without controls, blanks and
// the separators and wildcards of its command line.
constexpr std::string_view forbidden_in_names = "\"*+,/:;<=>?[\\]|";

// Letters of the long name an alias begins with, before its hash.
constexpr std::size_t alias_stem_letters = 2;

// 0xFF, the blank without a break, counts as a blank: it cannot be told
// from one on the screen, nor typed.
bool dos_name_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b > 0x20 && b != 0x7F && b != 0xFF && forbidden_in_names.find(c) == std::string_view::npos;
}

// One character of a host name as CP437, "_" for whatever has no glyph
// there (characters outside the code page, controls, bytes that are not
// UTF-8); advances i.
char lossy_char(std::string_view host, std::size_t& i) {
  const auto b = cp437::from_unicode(cp437::decode_utf8(host, i));
  return b && *b >= 0x20 && *b != 0x7F ? static_cast<char>(*b) : '_';
}

std::string lossy_cp437(std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size();) out += lossy_char(host, i);
  return out;
}

// Case-blind order of host names as CP437 shows them (dos_name_less),
// without making the CP437 copies; the host bytes break ties.
bool lossy_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ua = static_cast<unsigned char>(dos_upper(lossy_char(a, i)));
    const auto ub = static_cast<unsigned char>(dos_upper(lossy_char(b, j)));
    if (ua != ub) return ua < ub;
  }
  const bool a_ended = i == a.size(), b_ended = j == b.size();
  if (a_ended != b_ended) return a_ended;
  return a < b;
}

std::string upper_name(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = dos_upper(c);
  return s;
}

// The 8.3 names that look like aliases (every alias holds a "~"), in
// capitals, and the aliases given so far that another stem could meet.
using AliasTaken = std::set<std::string>;

void note_taken(AliasTaken& taken, std::string_view name) {
  if (name.find('~') != std::string_view::npos) taken.insert(upper_name(name));
}

// Builds a folder's listing. A long name's entry holds its alias basis
// (stem in dos[0..5], extension in dos[6..8], NUL-padded, dos_size 0) until
// assign_aliases numbers it.
struct ListingBuilder {
  FolderLimits limits;
  DosListing listing;
  AliasTaken taken;
  std::vector<std::uint32_t> long_entries;

  // False when the folder's bounds are reached.
  bool room_for(std::string_view host) {
    if (listing.entries.size() < limits.names && listing.pool.size() + host.size() <= limits.name_bytes)
      return true;
    listing.truncated = true;
    return false;
  }
  DosListing::Entry& add(std::string_view host) {
    DosListing::Entry e;
    e.host_at = static_cast<std::uint32_t>(listing.pool.size());
    e.host_size = static_cast<std::uint16_t>(std::min<std::size_t>(host.size(), 0xFFFF));
    listing.pool.append(host.substr(0, e.host_size));
    listing.entries.push_back(e);
    return listing.entries.back();
  }
  void add_fitting(std::string_view host, std::string_view dos) {
    DosListing::Entry& e = add(host);
    e.dos_size = static_cast<std::uint8_t>(dos.size());
    std::copy(dos.begin(), dos.end(), e.dos.begin());
  }
  void add_long(std::string_view host, const AliasBasis& b) {
    long_entries.push_back(static_cast<std::uint32_t>(listing.entries.size()));
    DosListing::Entry& e = add(host);
    std::copy(b.stem.begin(), b.stem.end(), e.dos.begin());
    std::copy(b.ext.begin(), b.ext.end(), e.dos.begin() + 6);
  }

  std::string_view host(std::uint32_t i) const { return host_name_at(listing, i); }
  static AliasBasis basis(const DosListing::Entry& e) {
    AliasBasis b;
    for (std::size_t i = 0; i < 6 && e.dos[i] != '\0'; ++i) b.stem += e.dos[i];
    for (std::size_t i = 6; i < 9 && e.dos[i] != '\0'; ++i) b.ext += e.dos[i];
    return b;
  }
  std::array<char, 9> basis_key(std::uint32_t i) const {
    std::array<char, 9> k{};
    std::copy(listing.entries[i].dos.begin(), listing.entries[i].dos.begin() + 9, k.begin());
    return k;
  }

  // Numbers the long names: those of one basis in case-blind order of
  // their names (their bytes breaking ties), skipping the aliases taken.
  void assign_aliases() {
    std::sort(long_entries.begin(), long_entries.end(), [&](std::uint32_t a, std::uint32_t b) {
      const auto ka = basis_key(a), kb = basis_key(b);
      if (ka != kb) return ka < kb;
      if (host(a) != host(b)) return lossy_less(host(a), host(b));
      return a < b;  // the same name twice (an archive's): in the order given
    });
    std::uint32_t number = 0;
    std::array<char, 9> last_key{};
    for (std::size_t k = 0; k < long_entries.size(); ++k) {
      const std::uint32_t i = long_entries[k];
      const std::array<char, 9> key = basis_key(i);
      if (k == 0 || key != last_key) number = 0;
      last_key = key;
      const AliasBasis b = basis(listing.entries[i]);
      std::string alias;
      do {
        alias = alias_name(b, ++number);
      } while (taken.count(alias) != 0);
      // An alias ends in "~" and its number after the stem's first 8 - 1 -
      // digits characters; with one digit that is the whole stem, so only
      // numbers from 10 on can meet another stem's alias.
      if (number >= 10) taken.insert(alias);
      DosListing::Entry& e = listing.entries[i];
      e.dos = {};
      e.dos_size = static_cast<std::uint8_t>(alias.size());
      std::copy(alias.begin(), alias.end(), e.dos.begin());
    }
    long_entries.clear();
    long_entries.shrink_to_fit();
  }
};

bool is_file_entry(int dir_fd, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  return is_regular_file(dir_fd, entry->d_name);  // a link counts as what it points to
}

// The extension part of each pattern, for the early cut of long names: an
// alias's extension is known before it is numbered, and names of one
// basis share it, so leaving out those no pattern's extension takes
// changes no other alias.
bool some_extension_matches(std::string_view patterns, std::string_view alias_ext) {
  while (true) {
    const std::size_t end = std::min(patterns.find(';'), patterns.size());
    const std::string_view one = patterns.substr(0, end);
    if (!one.empty() && part_matches(split_name(one).ext, alias_ext)) return true;
    if (end == patterns.size()) return false;
    patterns.remove_prefix(end + 1);
  }
}

// Which entries the case-blind step looks at.
enum class CaseBlind {
  any_entry,     // the commands: whatever the folder holds
  listed_names,  // the openers: the 8.3 names of ordinary files only
};

std::string folder_prefix(const std::string& host_dir) {
  return host_dir.empty() || host_dir.back() == '/' ? host_dir : host_dir + "/";
}

// The host name of the entry of any kind (or, for want_file, the
// regular file) that is name case-blind; of several, the first in
// case-blind order, so that the answer does not depend on the directory's
// own order. The host name itself is returned: a name that CP437 holds as a
// control byte has no other spelling that leads back to it.
std::optional<std::string> case_blind_entry(const std::string& host_dir, std::string_view name,
                                            bool want_file) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(host_dir.empty() ? "." : host_dir.c_str()));
  if (!dir) return std::nullopt;
  const int dir_fd = ::dirfd(dir.get());
  std::optional<std::string> best, best_cp437;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view host_name = entry->d_name;
    if (host_name.size() < name.size()) continue;  // UTF-8 is never shorter than CP437
    auto as_cp437 = cp437::from_utf8(host_name);
    if (!as_cp437 || !same_name(*as_cp437, name)) continue;
    if (best_cp437 && !dos_name_less(*as_cp437, *best_cp437)) continue;
    if (want_file && !is_file_entry(dir_fd, entry)) continue;
    best_cp437 = std::move(as_cp437);
    best = std::string(host_name);
  }
  return best;
}

// The host name of the ordinary file the folder lists as name (an 8.3
// name case-blind, or an alias when the name can be one); of several 8.3
// names, the first in case-blind order.
std::optional<std::string> listed_file(const std::string& host_dir, std::string_view name) {
  const bool may_be_alias = name.find('~') != std::string_view::npos;
  if (!may_be_alias && !fits_dos_name(name)) return std::nullopt;
  // The name as its own pattern: without wildcards it matches itself,
  // case-blind, and nothing else.
  if (has_wildcard(name) || name.find(';') != std::string_view::npos) return std::nullopt;
  const DosListing listing = list_folder(host_dir.empty() ? "." : host_dir, name);
  if (listing.entries.empty()) return std::nullopt;
  return std::string(host_name_at(listing, 0));
}

enum class Want { any_entry, regular_file };

std::optional<std::string> find_in_folder(const std::string& host_dir, std::string_view name,
                                          CaseBlind case_blind, Want want = Want::any_entry) {
  if (name.empty()) return std::nullopt;
  const std::string prefix = folder_prefix(host_dir);
  std::string exact = prefix + host_path(name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) {
    // A link as itself, wherever it points; a program wants a file.
    if (want == Want::any_entry || is_regular_file(AT_FDCWD, exact.c_str())) return exact;
  }
  if (case_blind == CaseBlind::any_entry) {
    if (auto entry = case_blind_entry(host_dir, name, want == Want::regular_file)) return prefix + *entry;
  }
  if (auto file = listed_file(host_dir, name)) return prefix + *file;
  return std::nullopt;
}

// A CP437 word split into its directory part (a host path, "" or ending
// in "/") and its last part.
struct WordParts {
  std::string host_dir;
  std::string_view name;
};

WordParts split_word(std::string_view word) {
  const std::string_view name = base_name(word);
  return {host_path(word.substr(0, word.size() - name.size())), name};
}

}  // namespace

char dos_upper(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  const auto b = static_cast<unsigned char>(c);
  for (const auto& pair : accented_pairs) {
    if (pair[0] == b) return static_cast<char>(pair[1]);
  }
  return c;
}

bool dos_name_less(std::string_view a, std::string_view b) {
  const std::size_t len = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < len; ++i) {
    const auto ua = static_cast<unsigned char>(dos_upper(a[i]));
    const auto ub = static_cast<unsigned char>(dos_upper(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // The same name case-blind: the capital first where they first differ.
  for (std::size_t i = 0; i < len; ++i) {
    if (a[i] == b[i]) continue;
    const bool a_capital = dos_upper(a[i]) == a[i], b_capital = dos_upper(b[i]) == b[i];
    if (a_capital != b_capital) return a_capital;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return false;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dos_upper(a[i]) != dos_upper(b[i])) return false;
  }
  return true;
}

std::string shown_host_name(std::string_view host_name) { return lossy_cp437(host_name); }

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string_view base_name(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (is_separator(name[i - 1])) return name.substr(i);
  }
  return name;
}

std::string host_path(std::string_view name) {
  std::string path = cp437::name_to_utf8(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

SearchMask split_mask(std::string_view mask) {
  const auto sep = mask.find_last_of("\\/");
  if (sep == std::string_view::npos) return {".", std::string(mask)};
  return {host_path(mask.substr(0, sep + 1)), std::string(mask.substr(sep + 1))};
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  const NameParts p = split_name(pattern);
  const NameParts n = split_name(name);
  return part_matches(p.base, n.base) && part_matches(p.ext, n.ext);
}

bool fits_dos_name(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME." is not how DOS wrote it
  const auto ok = [](char c) { return c != '.' && dos_name_char(c); };
  return std::all_of(stem.begin(), stem.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

std::uint16_t alias_hash(std::string_view host_name) {
  std::uint32_t h = 2166136261u;
  for (const char c : host_name) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

AliasBasis alias_basis(std::string_view host_name) {
  const std::string name = lossy_cp437(host_name);
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string_view stem_part = std::string_view(name).substr(0, has_ext ? dot : name.size());
  const std::string_view ext_part = has_ext ? std::string_view(name).substr(dot + 1) : std::string_view{};
  AliasBasis basis;
  for (const char c : stem_part) {
    if (basis.stem.size() == alias_stem_letters) break;
    if (c == ' ' || c == '.') continue;
    basis.stem += dos_name_char(c) ? dos_upper(c) : '_';
  }
  for (const char c : ext_part) {
    if (basis.ext.size() == 3) break;
    if (c == ' ') continue;
    basis.ext += dos_name_char(c) ? dos_upper(c) : '_';
  }
  if (basis.stem.empty()) basis.stem = "_";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(alias_hash(host_name)));
  basis.stem += hex;
  return basis;
}

std::string alias_name(const AliasBasis& basis, std::uint32_t number) {
  const std::string suffix = "~" + std::to_string(number);
  std::string name = basis.stem.substr(0, suffix.size() < 8 ? 8 - suffix.size() : 0) + suffix;
  if (!basis.ext.empty()) name += "." + basis.ext;
  return name;
}

DosListing dos_names_of(std::size_t count, const std::function<std::string(std::size_t)>& host_name_of) {
  ListingBuilder builder;
  builder.listing.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string host = host_name_of(i);
    const auto name = cp437::from_utf8(host);
    if (name && fits_dos_name(*name)) {
      note_taken(builder.taken, *name);
      builder.add_fitting(host, *name);
    } else {
      builder.add_long(host, alias_basis(host));
    }
  }
  builder.assign_aliases();
  return std::move(builder.listing);
}

std::vector<std::string> dos_names(const std::vector<std::string>& host_names) {
  ListingBuilder builder;
  for (const std::string& host : host_names) {
    const auto name = cp437::from_utf8(host);
    if (name && fits_dos_name(*name)) {
      note_taken(builder.taken, *name);
      builder.add_fitting(host, *name);
    } else {
      builder.add_long(host, alias_basis(host));
    }
  }
  builder.assign_aliases();
  std::vector<std::string> result;
  result.reserve(host_names.size());
  for (std::size_t i = 0; i < builder.listing.entries.size(); ++i)
    result.emplace_back(dos_name_at(builder.listing, i));
  return result;
}

bool mask_pattern_match(std::string_view patterns, std::string_view name) {
  if (patterns.find(';') == std::string_view::npos) return dos_wildcard_match(patterns, name);
  while (!patterns.empty()) {
    const std::size_t end = std::min(patterns.find(';'), patterns.size());
    const std::string_view one = patterns.substr(0, end);
    if (!one.empty() && dos_wildcard_match(one, name)) return true;
    patterns.remove_prefix(end == patterns.size() ? end : end + 1);
  }
  return false;
}

DosListing list_folder(const std::string& host_dir, std::string_view pattern, FolderLimits limits) {
  ListingBuilder builder;
  builder.limits = limits;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(host_dir.c_str()));
  if (!dir) return {};  // a directory that cannot be read has no files to show
  const int dir_fd = ::dirfd(dir.get());
  // Two passes over the folder: the first counts what the pattern may
  // keep, so that the listing is allocated once at its size instead of
  // growing (which holds the old and the new block at once); the second
  // reads it.
  std::size_t names = 0, bytes = 0, long_names = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      builder.listing.entries.reserve(std::min(names, limits.names));
      builder.listing.pool.reserve(std::min(bytes, limits.name_bytes));
      builder.long_entries.reserve(std::min(long_names, limits.names));
      ::rewinddir(dir.get());
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view host_name = entry->d_name;
      if (host_name.empty() || host_name.front() == '.') continue;  // hidden, "." and ".."
      const auto name = cp437::from_utf8(host_name);
      const bool fits = name && fits_dos_name(*name);
      AliasBasis basis;
      if (fits) {
        if (pass == 1) note_taken(builder.taken, *name);  // a file or not, the name is taken
        if (!mask_pattern_match(pattern, *name)) continue;
      } else {
        basis = alias_basis(host_name);
        if (!some_extension_matches(pattern, basis.ext)) continue;
      }
      if (pass == 0) {
        ++names;
        bytes += host_name.size();
        if (!fits) ++long_names;
        continue;
      }
      if (!is_file_entry(dir_fd, entry)) continue;
      if (!builder.room_for(host_name)) break;
      if (fits) {
        builder.add_fitting(host_name, *name);
      } else {
        builder.add_long(host_name, basis);
      }
    }
  }
  builder.assign_aliases();
  DosListing& listing = builder.listing;
  // The aliases are known now: the pattern decides on them.
  const std::size_t kept_before = listing.entries.size();
  std::erase_if(listing.entries, [&](const DosListing::Entry& e) {
    return !mask_pattern_match(pattern, std::string_view(e.dos.data(), e.dos_size));
  });
  if (listing.entries.size() < kept_before / 2) listing.entries.shrink_to_fit();
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DosListing::Entry& a, const DosListing::Entry& b) {
              return dos_name_less({a.dos.data(), a.dos_size}, {b.dos.data(), b.dos_size});
            });
  return std::move(listing);
}

DosListing list_mask(std::string_view mask) {
  const SearchMask search = split_mask(mask);
  return list_folder(search.directory, search.pattern);
}

std::pmr::vector<std::pmr::string> list_dos_names(std::string_view mask, std::size_t limit,
                                                  std::pmr::memory_resource* arena) {
  std::pmr::vector<std::pmr::string> names(arena);
  const DosListing listing = list_mask(mask);
  const std::size_t n = std::min(limit, listing.entries.size());
  names.reserve(n);
  for (std::size_t i = 0; i < n; ++i) names.emplace_back(dos_name_at(listing, i));
  return names;
}

std::optional<std::string> find_host_regular_file(const std::string& host_dir, std::string_view dos_name) {
  return find_in_folder(host_dir, dos_name, CaseBlind::any_entry, Want::regular_file);
}

std::optional<std::string> find_host_file(const std::string& host_dir, std::string_view dos_name) {
  return find_in_folder(host_dir, dos_name, CaseBlind::any_entry);
}

std::optional<std::string> find_host_file(std::string_view dos_name) {
  const WordParts word = split_word(dos_name);
  return find_in_folder(word.host_dir, word.name, CaseBlind::any_entry);
}

std::string dos_host_path(std::string_view dos_name) {
  const WordParts word = split_word(dos_name);
  if (auto found = find_in_folder(word.host_dir, word.name, CaseBlind::listed_names))
    return *std::move(found);
  return host_path(dos_name);
}

}  // namespace artview
