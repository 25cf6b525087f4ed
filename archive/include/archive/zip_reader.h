// Reading ZIP archives: the central directory's members and each member's
// data, decoded by whichever decoder its method needs (libzip for Stored,
// Deflate and BZip2, our own for Shrink, Reduce and Implode) and checked
// against the sizes and CRC-32 that the directory gives.
//
// Nothing here touches a file but the archive itself; what the decoded
// bytes become (a file, a count) is the sink's business. Names come back as
// stored, for the caller to read in its own code page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/zip_streams.h"

struct zip;
struct zip_file;

namespace archive {

struct ZipCloser {
  void operator()(zip* z) const;
};
struct ZipFileCloser {
  void operator()(zip_file* f) const;
};

struct ZipArchive {
  std::unique_ptr<zip, ZipCloser> zip_handle;
  std::string path;  // on the host, for the headers libzip keeps to itself
};

enum class ZipOpenError {
  none,
  cannot_read,  // the file could not be opened or read
  not_a_zip,    // damaged, or no ZIP archive
};

// Opens the archive at host_path for reading; error says why when it cannot.
std::optional<ZipArchive> open_zip(const std::string& host_path, ZipOpenError& error);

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

std::uint64_t zip_entry_count(const ZipArchive& a);
// Nothing for an entry the directory cannot describe.
std::optional<ZipMember> zip_member(const ZipArchive& a, std::uint64_t index);

// Whether a decoder here reads the method.
bool method_supported(std::uint16_t method);

// The method's name as listings show it (at most 8 characters); numbers
// without a name show as "Unk:NNN".
std::string method_name(std::uint16_t method);

enum class MemberFailure {
  none,
  unsupported_method,  // no decoder here reads it
  damaged,             // the data does not decode, or fails its CRC-32 or size
  sink_failed,         // the sink refused bytes
};

// A member opened for decoding.
struct MemberReader {
  std::unique_ptr<zip_file, ZipFileCloser> file;
  const ZipArchive* archive = nullptr;
  ZipMember member;
};

// Opens a member's data; failure says why when it cannot (a method libzip
// turns down is unsupported, anything else damaged).
std::optional<MemberReader> open_member(const ZipArchive& a, const ZipMember& m, MemberFailure& failure);

struct MemberDecoding {
  MemberFailure failure = MemberFailure::none;
  std::string detail;  // what was wrong with damaged data, if it is known ("CRC-32 wrong", ...)
};

// Decodes the member into sink, never more bytes than its size, and checks
// the size and CRC-32 of what came out.
MemberDecoding decode_member(MemberReader& r, const ByteSink& sink);

}  // namespace archive
