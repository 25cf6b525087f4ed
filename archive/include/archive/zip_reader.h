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

#include "archive/zip_member.h"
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

// A descriptor closed with its owner.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(OwnedFd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
};

struct ZipArchive {
  std::unique_ptr<zip, ZipCloser> zip_handle;
  OwnedFd file;  // the archive, for the headers libzip keeps to itself
};

// Opens the archive at host_path for reading; error says why when it cannot.
std::optional<ZipArchive> open_zip(const std::string& host_path, ZipOpenError& error);

// Reads the archive open on fd (for reading, at any offset), which it takes
// over and closes, also when it cannot; nothing but this descriptor is
// opened, so it reads the same in a process that may open no files.
std::optional<ZipArchive> open_zip_fd(int fd, ZipOpenError& error);

std::uint64_t zip_entry_count(const ZipArchive& a);
// Nothing for an entry the directory cannot describe.
std::optional<ZipMember> zip_member(const ZipArchive& a, std::uint64_t index);

// Whether a decoder here reads the method.
bool method_supported(std::uint16_t method);

// A member opened for decoding.
struct MemberReader {
  std::unique_ptr<zip_file, ZipFileCloser> file;
  const ZipArchive* archive = nullptr;
  ZipMember member;
};

// Opens a member's data; failure says why when it cannot (a method libzip
// turns down is unsupported, anything else damaged).
std::optional<MemberReader> open_member(const ZipArchive& a, const ZipMember& m, MemberFailure& failure);

// Decodes the member into sink, never more bytes than its size, and checks
// the size and CRC-32 of what came out.
MemberDecoding decode_member(MemberReader& r, const ByteSink& sink);

}  // namespace archive
