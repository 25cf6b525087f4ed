#include "artview/platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "console/cp437.h"

namespace artview {

namespace {

// The CP437 letters with an accented capital, as DOS's country table pairs
// them.
constexpr unsigned char accented_pairs[][2] = {
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
    {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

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

// A name DOS could have shown: CP437 text without control bytes.
bool showable(std::string_view cp437_name) {
  return std::none_of(cp437_name.begin(), cp437_name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool is_regular_file(int dir_fd, const char* name) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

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

SearchMask split_mask(std::string_view mask) {
  const auto sep = mask.find_last_of("\\/");
  if (sep == std::string_view::npos) return {".", std::string(mask)};
  std::string directory = cp437::name_to_utf8(mask.substr(0, sep + 1));
  std::replace(directory.begin(), directory.end(), '\\', '/');
  return {directory, std::string(mask.substr(sep + 1))};
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  const NameParts p = split_name(pattern);
  const NameParts n = split_name(name);
  return part_matches(p.base, n.base) && part_matches(p.ext, n.ext);
}

std::pmr::vector<std::pmr::string> find_files(std::string_view mask, std::size_t limit,
                                              std::pmr::memory_resource* arena) {
  std::pmr::vector<std::pmr::string> names(arena);
  if (limit == 0) return names;
  const SearchMask search = split_mask(mask);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(search.directory.c_str()));
  if (!dir) return names;  // a directory that cannot be read has no files to show
  const int dir_fd = ::dirfd(dir.get());

  // The first `limit` names of the sorted order, kept as a max-heap so a
  // large directory costs no more memory than the list it gives.
  std::vector<std::string> kept;
  kept.reserve(limit);
  const auto heap_less = [](const std::string& a, const std::string& b) { return dos_name_less(a, b); };
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view host_name = entry->d_name;
    if (host_name.empty() || host_name.front() == '.') continue;  // hidden, "." and ".."
    const auto name = cp437::from_utf8(host_name);
    if (!name || !showable(*name) || !dos_wildcard_match(search.pattern, *name)) continue;
    if (kept.size() == limit && !dos_name_less(*name, kept.front())) continue;
    if (!is_regular_file(dir_fd, entry->d_name)) continue;
    if (kept.size() == limit) {
      std::pop_heap(kept.begin(), kept.end(), heap_less);
      kept.back() = *name;
    } else {
      kept.push_back(*name);
    }
    std::push_heap(kept.begin(), kept.end(), heap_less);
  }
  std::sort_heap(kept.begin(), kept.end(), heap_less);
  names.reserve(kept.size());
  for (const std::string& n : kept) names.emplace_back(n);
  return names;
}

}  // namespace artview
