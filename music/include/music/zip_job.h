// ZIP archives read by the helper: the viewer opens the archive and hands
// the descriptor to a helper of its own, which goes into its sandbox before
// libzip reads a byte, and answers one question (the members, whether one
// opens, one unpacked into a descriptor the viewer opened, the tail of
// one). Answers are a 32-bit length and that many bytes; the viewer reads
// them as it reads any file from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_source.h"

namespace minimod {

// The most an answer holds: members, and bytes in all.
inline constexpr std::uint64_t zip_member_limit = 200'000;
inline constexpr std::uint32_t zip_answer_limit = 64u << 20;

// A member as the listing carries it, with whether the helper's decoders
// read its method.
struct ListedMember {
  archive::ZipMember member;
  bool method_read = false;
};

struct ZipListing {
  archive::ZipOpenError error = archive::ZipOpenError::none;
  std::uint64_t entries = 0;          // in the central directory
  std::vector<ListedMember> members;  // the ones it describes, by index
};

struct ZipAnswer {
  archive::MemberDecoding decoding;
  std::vector<std::uint8_t> tail;
};

std::string encode_listing(const ZipListing& l);
// Empty for bytes that are no listing (cut short, too long, a name past
// the end, more members than the limit).
std::optional<ZipListing> parse_listing(std::string_view bytes);

std::string encode_answer(const ZipAnswer& a);
// Empty for bytes that are no answer.
std::optional<ZipAnswer> parse_answer(std::string_view bytes);

// The opener of archives read by helpers: the file is opened here, read
// there. A helper that cannot be started, dies or hangs leaves what a
// damaged archive or member leaves.
std::unique_ptr<archive::ZipSource> open_zip_in_helper(const std::string& host_path,
                                                       archive::ZipOpenError& error);

}  // namespace minimod
