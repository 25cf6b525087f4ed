// The directory search that stands in for DOS's find first / find next.
//
// The host's names are long and case-sensitive; DOS's were 8.3 and
// case-blind. The search lists ordinary files only (no directories, no
// hidden files, which on this host are the dot files), matches masks
// case-blind by DOS's wildcard rules, and returns the names sorted
// case-blind, since the host's own order is arbitrary.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace artview {

// A mask split into the directory to search (a host path, "." for the
// current directory) and the name pattern (CP437). "\" and "/" both
// separate directories, as DOS took both.
struct SearchMask {
  std::string directory;
  std::string pattern;
};
SearchMask split_mask(std::string_view mask);

// DOS wildcard matching, case-blind. Name and pattern split at their last
// "." into name part and extension (a pattern without a dot has an empty
// extension, so "*" lists only names without one; "*.*" lists all). In each
// part "?" matches one character or the end of the part, "*" matches the
// rest of the part (what follows it in that part is ignored), and any other
// character matches itself in either case.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// Case-blind order of CP437 names (ties broken by the bytes, so the order
// is stable).
bool dos_name_less(std::string_view a, std::string_view b);
char dos_upper(char c);

// The first `limit` names, in case-blind order, of the ordinary files that
// match the mask, as bare CP437 names. Names that cannot be written in
// CP437 exactly (or hold control bytes) are left out, as DOS could not have
// shown them. The names are allocated from `arena`.
std::pmr::vector<std::pmr::string> find_files(std::string_view mask, std::size_t limit,
                                              std::pmr::memory_resource* arena);

}  // namespace artview
