// The directory search that stands in for DOS's find first / find next.
//
// The host's names are long and case-sensitive; DOS's were 8.3 and
// case-blind. The search lists ordinary files only (no directories, no
// hidden files, which on this host are the dot files), gives each its DOS
// name (an alias for a long one), matches masks case-blind by DOS's
// wildcard rules against those names, and returns them sorted case-blind,
// since the host's own order is arbitrary. Every opener finds the host file
// back from the DOS name.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <optional>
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

// DOS names for host files, as DOS gave them to long names on VFAT. A
// name that fits 8.3 (case-blind, DOS characters only, exactly CP437) is
// its own DOS name. Any other (too long, two dots, blanks or characters
// DOS forbids, characters without a CP437 glyph, bytes that are not UTF-8)
// gets an alias: up to six characters of its stem in capitals, "~" and a
// number, and up to three characters of its extension in capitals, such as
// AL_CLX~1.ANS. Names that make the same stem and extension are numbered in
// their case-blind sorted order, skipping any alias an 8.3 name already
// holds; from ~10 on the stem gives up a character for each digit.
bool fits_dos_name(std::string_view cp437_name);
// The stem and extension an alias is made of, "AL_CLX" and "ANS".
struct AliasBasis {
  std::string stem;
  std::string ext;
  friend bool operator==(const AliasBasis&, const AliasBasis&) = default;
};
AliasBasis alias_basis(std::string_view host_name);
std::string alias_name(const AliasBasis& basis, int number);
// The DOS name of every host name of one directory, in the same order.
std::vector<std::string> dos_names(const std::vector<std::string>& host_names);

// The most long names of one directory that get an alias; a directory with
// more lists (and finds) only the first ones it gives.
inline constexpr std::size_t max_aliased_names = 65536;

// The first `limit` DOS names, in case-blind order, of the ordinary files
// that match the mask, as bare CP437 names. The names are allocated from
// `arena`.
std::pmr::vector<std::pmr::string> find_files(std::string_view mask, std::size_t limit,
                                              std::pmr::memory_resource* arena);

// The host path of the ordinary file whose DOS name is dos_name (CP437,
// case-blind) in the directory host_dir (a host path, "" for the current
// one): prefix + host name, the prefix being host_dir with a "/" added.
std::optional<std::string> find_by_dos_name(const std::string& host_dir, std::string_view dos_name);

// The host path of a DOS name as the openers use it: a directory part (if
// any) taken as it stands ("\" read as "/"), the last part the host file
// of that name if there is one, else the file whose DOS name (alias) it
// is, else the name itself converted (so that opening it fails as before).
std::string dos_host_path(std::string_view dos_name);

}  // namespace artview
