// SAUCE: the record of title, author and display hints that art tools
// append to a file after its end-of-file mark (128 bytes, "SAUCE00" first),
// optionally preceded by a comment block ("COMNT" and 64-byte lines).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace artview {

inline constexpr std::size_t sauce_record_size = 128;
inline constexpr std::size_t sauce_comment_line_size = 64;
inline constexpr std::size_t sauce_max_comments = 255;
// The most a reader needs of a file's end: the record and the longest
// comment block.
inline constexpr std::size_t sauce_tail_size =
    sauce_record_size + 5 + sauce_max_comments * sauce_comment_line_size;

struct Sauce {
  // Texts in code page 437, trailing blanks and NULs removed.
  std::string title;   // 35
  std::string author;  // 20
  std::string group;   // 20
  std::string date;    // 8, CCYYMMDD as written
  std::uint32_t file_size = 0;
  std::uint8_t data_type = 0;  // 1 character, 5 binary text, ...
  std::uint8_t file_type = 0;  // with character: 0 ASCII, 1 ANSi, 2 ANSiMation, ...
  std::uint16_t tinfo1 = 0;    // with character: width in columns
  std::uint16_t tinfo2 = 0;    // with character: height in rows
  std::uint16_t tinfo3 = 0;
  std::uint16_t tinfo4 = 0;
  std::uint8_t comment_count = 0;  // as the record says
  std::uint8_t flags = 0;
  std::string font_name;  // TInfoS, up to 22 bytes
  // The comment lines when the block is where the record says; a block
  // that is missing or damaged leaves this empty (comments_damaged set).
  std::vector<std::string> comments;
  bool comments_damaged = false;
};

// Finds the record at the end of tail (the last bytes of a file, up to
// sauce_tail_size of them); none when the file has no SAUCE.
std::optional<Sauce> parse_sauce(std::span<const std::uint8_t> tail);

// Reads the end of an open file (by position: the file offset is left
// alone) and parses it; none when the file has no SAUCE or cannot be read.
std::optional<Sauce> read_sauce(int fd);
// The same for a host file, opened without following a link; none also
// when it is not a plain file.
std::optional<Sauce> read_sauce(const std::string& host_path);

// The display hints, for the kinds of file that carry them (character and
// binary text).
bool sauce_wants_ice_colours(const Sauce& sauce);
// 8 or 9 (pixels a letter) when the file asks, 0 when it does not say.
int sauce_letter_spacing(const Sauce& sauce);

}  // namespace artview
