#include "dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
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

bool dos_name_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b > 0x20 && b != 0x7F && forbidden_in_names.find(c) == std::string_view::npos;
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

// The long names of one directory, packed: their bytes one after another
// in one pool, and a small record each for the sort and the numbering, so
// a directory of many long names costs little more than their bytes.
struct LongNames {
  struct Name {
    std::uint32_t at = 0;             // in pool
    std::uint16_t size = 0;           // host names are at most 255 bytes
    std::uint16_t number = 0;         // of the alias
    std::uint32_t order = 0;          // as added
    std::array<char, 6 + 3> basis{};  // stem and extension, NUL-padded
  };
  std::string pool;
  std::vector<Name> names;

  void add(std::string_view host) {
    Name n;
    n.at = static_cast<std::uint32_t>(pool.size());
    n.size = static_cast<std::uint16_t>(std::min<std::size_t>(host.size(), 0xFFFF));
    n.order = static_cast<std::uint32_t>(names.size());
    pool.append(host.substr(0, n.size));
    const AliasBasis b = alias_basis(host);
    std::copy(b.stem.begin(), b.stem.end(), n.basis.begin());
    std::copy(b.ext.begin(), b.ext.end(), n.basis.begin() + 6);
    names.push_back(n);
  }
  std::string_view host(const Name& n) const { return std::string_view(pool).substr(n.at, n.size); }
  static std::string alias(const Name& n) {
    AliasBasis b;
    for (std::size_t i = 0; i < 6 && n.basis[i] != '\0'; ++i) b.stem += n.basis[i];
    for (std::size_t i = 6; i < 9 && n.basis[i] != '\0'; ++i) b.ext += n.basis[i];
    return alias_name(b, n.number);
  }
};

// Numbers the long names of one directory: by stem and extension, then in
// case-blind order of the names (their bytes breaking ties). The names
// end up in that order.
void assign_aliases(LongNames& long_names, AliasTaken& taken) {
  auto& names = long_names.names;
  std::sort(names.begin(), names.end(), [&](const LongNames::Name& a, const LongNames::Name& b) {
    if (a.basis != b.basis) return a.basis < b.basis;
    return lossy_less(long_names.host(a), long_names.host(b));
  });
  int number = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k == 0 || names[k].basis != names[k - 1].basis) number = 0;
    std::string alias;
    do {
      names[k].number = static_cast<std::uint16_t>(++number);
      alias = LongNames::alias(names[k]);
    } while (taken.count(alias) != 0);
    // An alias ends in "~" and its number after the stem's first 8 - 1 -
    // digits characters; with one digit that is the whole stem, so only
    // numbers from 10 on can meet another stem's alias.
    if (number >= 10) taken.insert(alias);
  }
}

// Calls visit(host name, DOS name) for every ordinary file of a directory
// (no directories, no dot files) whose DOS name is wanted: the 8.3 names as
// the directory gives them, then the long names with their aliases (only
// when with_aliases). An 8.3 name is asked about before its file is looked
// at; every long name is, as it counts in the numbering.
template <class Wanted, class Visit>
void for_each_dos_name(const std::string& host_dir, bool with_aliases, Wanted wanted, Visit visit) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(host_dir.c_str()));
  if (!dir) return;  // a directory that cannot be read has no files to show
  const int dir_fd = ::dirfd(dir.get());
  AliasTaken taken;
  LongNames long_names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view host_name = entry->d_name;
    if (host_name.empty() || host_name.front() == '.') continue;  // hidden, "." and ".."
    const auto name = cp437::from_utf8(host_name);
    if (name && fits_dos_name(*name)) {
      note_taken(taken, *name);  // a file or not, the name is taken
      if (wanted(std::string_view(*name)) && is_regular_file(dir_fd, entry->d_name))
        visit(host_name, std::string_view(*name));
    } else if (with_aliases && long_names.names.size() < max_aliased_names &&
               is_regular_file(dir_fd, entry->d_name)) {
      long_names.add(host_name);
    }
  }
  assign_aliases(long_names, taken);
  for (const auto& n : long_names.names) {
    const std::string alias = LongNames::alias(n);
    if (wanted(std::string_view(alias))) visit(long_names.host(n), std::string_view(alias));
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

// The CP437 name of the entry of any kind that is name case-blind; of
// several, the first in case-blind order, so that the answer does not
// depend on the directory's own order.
std::optional<std::string> case_blind_entry(const std::string& host_dir, std::string_view name) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(host_dir.empty() ? "." : host_dir.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view host_name = entry->d_name;
    if (host_name.size() < name.size()) continue;  // UTF-8 is never shorter than CP437
    auto as_cp437 = cp437::from_utf8(host_name);
    if (!as_cp437 || !same_name(*as_cp437, name)) continue;
    if (!best || dos_name_less(*as_cp437, *best)) best = std::move(as_cp437);
  }
  return best;
}

// The host name of the ordinary file the folder lists as name (an 8.3
// name case-blind, or an alias when the name can be one); of several
// 8.3 names, the first in the host's byte order.
std::optional<std::string> listed_file(const std::string& host_dir, std::string_view name) {
  const bool may_be_alias = name.find('~') != std::string_view::npos;
  std::optional<std::string> best;
  const auto wanted = [&](std::string_view dos_name) { return same_name(dos_name, name); };
  for_each_dos_name(host_dir.empty() ? "." : host_dir, may_be_alias, wanted,
                    [&](std::string_view host, std::string_view) {
                      if (!best || host < *best) best = std::string(host);
                    });
  return best;
}

std::optional<std::string> find_in_folder(const std::string& host_dir, std::string_view name,
                                          CaseBlind case_blind) {
  if (name.empty()) return std::nullopt;
  const std::string prefix = folder_prefix(host_dir);
  std::string exact = prefix + host_path(name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;  // a link as itself, wherever it points
  if (case_blind == CaseBlind::any_entry) {
    if (auto entry = case_blind_entry(host_dir, name)) return prefix + cp437::name_to_utf8(*entry);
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
  return a < b;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dos_upper(a[i]) != dos_upper(b[i])) return false;
  }
  return true;
}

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

AliasBasis alias_basis(std::string_view host_name) {
  const std::string name = lossy_cp437(host_name);
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string_view stem_part = std::string_view(name).substr(0, has_ext ? dot : name.size());
  const std::string_view ext_part = has_ext ? std::string_view(name).substr(dot + 1) : std::string_view{};
  AliasBasis basis;
  for (const char c : stem_part) {
    if (basis.stem.size() == 6) break;
    if (c == ' ' || c == '.') continue;
    basis.stem += dos_name_char(c) ? dos_upper(c) : '_';
  }
  for (const char c : ext_part) {
    if (basis.ext.size() == 3) break;
    if (c == ' ') continue;
    basis.ext += dos_name_char(c) ? dos_upper(c) : '_';
  }
  if (basis.stem.empty()) basis.stem = "_";
  return basis;
}

std::string alias_name(const AliasBasis& basis, int number) {
  const std::string suffix = "~" + std::to_string(number);
  std::string name = basis.stem.substr(0, suffix.size() < 8 ? 8 - suffix.size() : 0) + suffix;
  if (!basis.ext.empty()) name += "." + basis.ext;
  return name;
}

std::vector<std::string> dos_names(const std::vector<std::string>& host_names) {
  std::vector<std::string> result(host_names.size());
  AliasTaken taken;
  LongNames long_names;
  std::vector<std::size_t> long_index;  // where each long name stands in host_names
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    auto name = cp437::from_utf8(host_names[i]);
    if (name && fits_dos_name(*name)) {
      note_taken(taken, *name);
      result[i] = std::move(*name);
    } else {
      long_index.push_back(i);
      long_names.add(host_names[i]);
    }
  }
  assign_aliases(long_names, taken);
  for (const auto& n : long_names.names) result[long_index[n.order]] = LongNames::alias(n);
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

std::pmr::vector<std::pmr::string> list_dos_names(std::string_view mask, std::size_t limit,
                                                  std::pmr::memory_resource* arena) {
  std::pmr::vector<std::pmr::string> names(arena);
  if (limit == 0) return names;
  const SearchMask search = split_mask(mask);

  // The first `limit` names of the sorted order, kept as a max-heap so a
  // large directory costs no more memory than the list it gives (and its
  // long names).
  std::vector<std::string> kept;
  kept.reserve(limit);
  const auto heap_less = [](const std::string& a, const std::string& b) { return dos_name_less(a, b); };
  const auto wanted = [&](std::string_view name) {
    return mask_pattern_match(search.pattern, name) &&
           (kept.size() < limit || dos_name_less(name, kept.front()));
  };
  for_each_dos_name(search.directory, true, wanted, [&](std::string_view, std::string_view name) {
    if (kept.size() == limit) {
      std::pop_heap(kept.begin(), kept.end(), heap_less);
      kept.back() = name;
    } else {
      kept.emplace_back(name);
    }
    std::push_heap(kept.begin(), kept.end(), heap_less);
  });
  std::sort_heap(kept.begin(), kept.end(), heap_less);
  names.reserve(kept.size());
  for (const std::string& n : kept) names.emplace_back(n);
  return names;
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
