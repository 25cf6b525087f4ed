// DOS names on the host's file system: the one place that says which host
// file a DOS name is, and which DOS names a folder holds.
//
// The host's names are long and case-sensitive; DOS's were 8.3 and
// case-blind. A folder's DOS names are those of its ordinary files (no
// directories, no hidden files, which on this host are the dot files):
// each by its own name when that fits 8.3, else by an alias. They are
// listed sorted case-blind, since the host's own order is arbitrary, and
// every command and opener finds the host file back from them.
//
// A name is found in three steps, the first that finds it winning:
//   1. the exact host name, of any kind, a link taken as itself (not
//      followed);
//   2. case-blind, for the commands (DEL, COPY, PKUNZIP, starting a
//      program): any entry whose name is the same in CP437 (a file, a
//      folder, a link, a dot file); of several, the first in case-blind
//      order (dos_name_less);
//      for the openers (a picture, a module): only the 8.3 names the folder
//      lists, case-blind; of several, the first in the same order;
//   3. an alias the folder lists (only a name holding "~" can be one).
// Nothing is found outside the folder named: the host names come from the
// folder itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace artview {

// --- Names as text (CP437); nothing here looks at the file system. ---

// Case as DOS's country table folded it: a-z and the accented letters
// that have a capital in CP437.
char dos_upper(char c);
// Names compare case-blind as DOS compared them (dos_upper).
bool same_name(std::string_view a, std::string_view b);
// Case-blind order of CP437 names. Names that differ only in case stand
// capitals first, at the first place they differ (ART before Art before
// art, ÉTÉ before été), so the order is total and the same for accented
// letters as for plain ones.
bool dos_name_less(std::string_view a, std::string_view b);

bool has_wildcard(std::string_view name);

// The part after the last "/" or "\" of a name.
std::string_view base_name(std::string_view name);

// A host name as CP437 shows it: "_" for whatever has no glyph there
// (characters outside the code page, controls, bytes that are not UTF-8).
std::string shown_host_name(std::string_view host_name);

// The host path (UTF-8) of a CP437 word as it stands, "\" read as "/".
std::string host_path(std::string_view name);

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

// A listing's pattern may be several, separated by ";" ("*.QzN;*.ANS"): a
// name matches when one of them does. Empty ones between the separators
// match nothing; a pattern without ";" is dos_wildcard_match's.
bool mask_pattern_match(std::string_view patterns, std::string_view name);

// DOS names for host files. A name that fits 8.3 (case-blind, DOS
// characters only, exactly CP437, no blank of any kind) is its own DOS name.
// Any other (too long, two dots, blanks or characters DOS forbids,
// characters without a CP437 glyph, bytes that are not UTF-8) gets an alias
// made from that name alone, so that it is the same in every folder and
// every run: the first two characters of its stem in capitals, four hex
// digits of a hash of the whole host name (alias_hash), "~1", and up to
// three characters of its extension in capitals, such as AL3F9C~1.ANS, as
// the later DOS-compatible file systems made them. Only a true collision
// (two names with the same stem letters, hash and extension, or an 8.3 name
// that already holds the alias) takes ~2, ~3, ...: the names that collide
// are numbered in their case-blind sorted order, skipping any alias an 8.3
// name holds; from ~10 on the stem gives up a character for each digit.
bool fits_dos_name(std::string_view cp437_name);
// The stem and extension an alias is made of, "AL3F9C" and "ANS".
struct AliasBasis {
  std::string stem;
  std::string ext;
  friend bool operator==(const AliasBasis&, const AliasBasis&) = default;
};
AliasBasis alias_basis(std::string_view host_name);
// The 16-bit hash of a host name's bytes an alias carries (FNV-1a, its two
// halves folded together).
std::uint16_t alias_hash(std::string_view host_name);
std::string alias_name(const AliasBasis& basis, std::uint32_t number);
// The DOS name of every host name of one directory, in the same order.
std::vector<std::string> dos_names(const std::vector<std::string>& host_names);

// The most names one folder lists (and finds by alias), and the most bytes
// their host names may take together: a folder with more lists only the
// first ones it gives, and says so (DosListing::truncated).
inline constexpr std::size_t max_folder_names = 250000;
inline constexpr std::size_t max_folder_name_bytes = 16u << 20;

// --- A folder's names. ---

// Which host entry a CP437 word names, as the commands find it: a
// directory part ("/" or "\" as separator) taken as it stands, the last
// part found by the three steps above. Returns the host path (UTF-8): the
// directory part as given, then the host name.
std::optional<std::string> find_host_file(std::string_view dos_name);
// The same in one folder given as a host path ("" for the current one, any
// other without a trailing "/" gets one in the result), dos_name having no
// directory part.
std::optional<std::string> find_host_file(const std::string& host_dir, std::string_view dos_name);

// The host path of a CP437 word as the openers use it: the file found as
// the openers find it, else the word as it stands (host_path), so that
// opening it fails as it would have.
std::string dos_host_path(std::string_view dos_name);

// The DOS names of a folder's ordinary files that match a pattern
// (mask_pattern_match), sorted case-blind (dos_name_less), each with the
// host name it stands for. Packed: the host names one after another in one
// pool and a small record each, so that a folder of 100,000 long names
// costs a few MB.
struct DosListing {
  struct Entry {
    std::uint32_t host_at = 0;  // in pool
    std::uint16_t host_size = 0;
    std::uint8_t dos_size = 0;
    std::array<char, 12> dos{};
  };
  std::string pool;
  std::vector<Entry> entries;
  bool truncated = false;  // the folder held more than max_folder_names
};
inline std::string_view dos_name_at(const DosListing& l, std::size_t i) {
  return {l.entries[i].dos.data(), l.entries[i].dos_size};
}
inline std::string_view host_name_at(const DosListing& l, std::size_t i) {
  return std::string_view(l.pool).substr(l.entries[i].host_at, l.entries[i].host_size);
}
// The DOS names of `count` host names given one by one (an archive's
// members), in the order given and not sorted: dos_name_at(listing, i) is
// the i-th name's.
DosListing dos_names_of(std::size_t count, const std::function<std::string(std::size_t)>& host_name_of);
// How much of one folder a listing holds.
struct FolderLimits {
  std::size_t names = max_folder_names;
  std::size_t name_bytes = max_folder_name_bytes;
};
// One folder, given as a host path ("." for the current one).
DosListing list_folder(const std::string& host_dir, std::string_view pattern, FolderLimits limits = {});
// The folder and pattern of a mask (split_mask).
DosListing list_mask(std::string_view mask);

// The first `limit` DOS names of list_mask, as bare CP437 names, allocated
// from `arena`.
std::pmr::vector<std::pmr::string> list_dos_names(std::string_view mask, std::size_t limit,
                                                  std::pmr::memory_resource* arena);

// The host file (a regular file, a link to one taken as one) a program
// name finds in a folder given as a host path: as find_host_file, except
// that a folder or other entry of the same name never hides the file.
std::optional<std::string> find_host_regular_file(const std::string& host_dir, std::string_view dos_name);

}  // namespace artview
