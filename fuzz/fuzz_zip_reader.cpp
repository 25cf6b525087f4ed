// The ZIP reader alone: every member of an archive's central directory
// described, opened and decoded into a sink that counts. Byte 0 picks the
// archive: the input as it stands, or one made here from the input (up to
// three members, each packed with a method the input picks by one of the
// test encoders) with one byte flipped. No member may give more bytes than
// its size, and a member that decodes without failure gives exactly its
// size.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/zip_reader.h"
#include "support/old_zip_encoders.h"

namespace {

std::filesystem::path zip_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "fuzz-zip-reader-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  zip_path = std::filesystem::path(dir) / "F.ZIP";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(zip_path.parent_path(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string zip_bytes = (data[0] & 1) ? old_zip::archive_from_fuzz_input(body, data[0]) : body;
  std::ofstream(zip_path, std::ios::binary | std::ios::trunc) << zip_bytes;
  archive::ZipOpenError error = archive::ZipOpenError::none;
  const auto zip = archive::open_zip(zip_path.string(), error);
  if (!zip) {
    if (error == archive::ZipOpenError::none) std::abort();
    return 0;
  }
  const std::uint64_t entries = archive::zip_entry_count(*zip);
  for (std::uint64_t i = 0; i < entries && i < 64; ++i) {
    const auto member = archive::zip_member(*zip, i);
    if (!member || member->size > (std::uint64_t{1} << 24)) continue;
    if (archive::method_name(member->method).size() > 8) std::abort();
    archive::MemberFailure failure = archive::MemberFailure::none;
    auto reader = archive::open_member(*zip, *member, failure);
    if (!reader) {
      if (failure == archive::MemberFailure::none) std::abort();
      continue;
    }
    std::uint64_t got = 0;
    const auto decoded = archive::decode_member(*reader, [&got](const std::uint8_t*, std::size_t n) {
      got += n;
      return true;
    });
    if (got > member->size) std::abort();
    if (decoded.failure == archive::MemberFailure::none && got != member->size) std::abort();
  }
  return 0;
}
