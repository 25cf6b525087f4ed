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
#include <string>
#include <vector>

#include "artview/platform/command_interpreter.h"

namespace artview::command {

void pkunzip_command(const std::vector<std::string>& words, const Output& out);

// The method's name as the listing shows it (at most 8 characters);
// numbers without a name show as "Unk:NNN".
std::string method_name(std::uint16_t method);

}  // namespace artview::command
