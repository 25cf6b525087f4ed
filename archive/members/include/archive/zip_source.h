// The one way the command interpreter and the viewer reach a ZIP archive's
// members: an open archive behind a small interface, made by an opener that
// the program (or a test) chooses. The opener given here reads the archive
// in this process, through the ZIP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_member.h"

namespace archive {

class ZipSource {
 public:
  virtual ~ZipSource() = default;

  virtual std::uint64_t entry_count() const = 0;
  // Nothing for an entry the directory cannot describe.
  virtual std::optional<ZipMember> member(std::uint64_t index) const = 0;
  // Whether a decoder of this reader reads the method.
  virtual bool method_supported(std::uint16_t method) const = 0;
  // Whether the member's data opens for decoding, before anything is made
  // for it: none, unsupported_method or damaged.
  virtual MemberFailure check_member(const ZipMember& m) = 0;
  // Decodes the member into out_fd (open for writing), never more bytes
  // than its size, and checks the size and CRC-32 of what came out; a
  // refused write is sink_failed.
  virtual MemberDecoding unpack_member(const ZipMember& m, int out_fd) = 0;
  // Decodes the member and keeps its last `tail` bytes (fewer when it is
  // shorter) in `last`; members larger than `largest` are not decoded and
  // come back damaged.
  virtual MemberDecoding member_tail(const ZipMember& m, std::uint64_t largest, std::size_t tail,
                                     std::vector<std::uint8_t>& last) = 0;
};

// Opens the archive at host_path; nothing, and error says why, when it
// cannot.
using ZipOpener = std::unique_ptr<ZipSource> (*)(const std::string& host_path, ZipOpenError& error);

// The opener of this process's ZIP reader (the archive library's; the
// viewer's is the helper's, music/zip_job.h).
std::unique_ptr<ZipSource> open_local_zip(const std::string& host_path, ZipOpenError& error);

// Which opener open_zip_source uses; without one (or after nullptr) no
// archive can be read.
void set_zip_opener(ZipOpener opener);
std::unique_ptr<ZipSource> open_zip_source(const std::string& host_path, ZipOpenError& error);

}  // namespace archive
