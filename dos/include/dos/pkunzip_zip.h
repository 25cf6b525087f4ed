// The built-in PKUNZIP: lists and unpacks ZIP archives in-process.
//
//   PKUNZIP -v ZIPFILE [PATTERN...]          verbose listing of the members
//   PKUNZIP [-o] ZIPFILE [MEMBER...] [DIR/]  unpacks members (-o: replace
//                                            files without asking)
//
// Patterns and member names match case-blind, against the member's whole
// name or its name without the folder; a member is unpacked without its
// folder. DIR is recognised by a trailing "/" or "\", or, after at least
// one member name, by being a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_source.h"
#include "dos/command_interpreter.h"

namespace artview::command {

void pkunzip_command(const std::vector<std::string>& words, const Output& out);

// No member larger than this unpacked is unpacked: it is refused before
// anything is written.
inline constexpr std::uint64_t largest_member_size = 64ull * 1024 * 1024;

// Why an unpacking left a member out, for whoever ran the line to tell the
// user (the messages themselves may have gone to "Nul").
enum class UnpackFailure {
  none,
  no_archive,      // not found, or not a ZIP that can be read
  not_in_archive,  // no member of that name
  encrypted,
  unsupported_method,  // a method no decoder here reads (Deflate64, LZMA, PPMd, ...)
  damaged_member,      // the data does not decode, or fails its CRC-32 or size
  too_large,           // more than largest_member_size unpacked
  disk_full,           // or another write error
  cannot_create,       // the file could not be made, or exists without -o
};

struct UnpackOutcome {
  UnpackFailure failure = UnpackFailure::none;
  std::uint16_t method = 0;
  std::string detail;  // what the decoder found wrong, if it said
};

// The outcome of the last unpacking the built-in PKUNZIP ran since
// forget_unpack_outcome(): its first failure, or none. Nothing when no
// unpacking ran (a listing, or an outside command interpreter).
std::optional<UnpackOutcome> last_unpack_outcome();
void forget_unpack_outcome();

// The failure in a few words: "method LZMA not supported", "damaged
// member (undefined code)", ...
std::string failure_reason(const UnpackOutcome& outcome);

// What the listing shows of a member besides its name (the program that
// runs the interpreter says: the viewer gives a piece's SAUCE title, author
// and group), "" for nothing; called only for a listing that reaches the
// screen.
using MemberNote = std::string (*)(archive::ZipSource&, const archive::ZipMember&);
void set_member_note(MemberNote note);

// The method's name as the listing shows it.
using archive::method_name;

}  // namespace artview::command
