// What a ZIP archive's central directory says of a member, and how a
// member's decoding can fail: plain records, shared by the reader and by
// whoever asks a reader for members (in this process or another).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace archive {

enum class ZipOpenError {
  none,
  cannot_read,  // the file could not be opened or read
  not_a_zip,    // damaged, or no ZIP archive
};

// One member as the central directory describes it.
struct ZipMember {
  std::uint64_t index = 0;
  std::string raw_name;                  // the stored bytes, folder included
  std::optional<std::string> utf8_name;  // the name read as UTF-8 (flagged so, or converted from CP437)
  std::uint64_t size = 0;                // unpacked
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  bool sizes_known = false;  // size, compressed size and CRC-32 all given
  std::optional<std::int64_t> mtime;
};

enum class MemberFailure {
  none,
  unsupported_method,  // no decoder here reads it
  damaged,             // the data does not decode, or fails its CRC-32 or size
  sink_failed,         // the sink refused bytes
};

struct MemberDecoding {
  MemberFailure failure = MemberFailure::none;
  std::string detail;  // what was wrong with damaged data, if it is known ("CRC-32 wrong", ...)
};

// The method's name as listings show it (at most 8 characters); numbers
// without a name show as "Unk:NNN".
std::string method_name(std::uint16_t method);

}  // namespace archive
