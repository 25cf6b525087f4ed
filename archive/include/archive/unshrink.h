// Shrink, method 1 of the ZIP format (PKZIP 0.9 to 1.1): LZW with codes of 9
// to 13 bits, least significant bit first, and partial clearing.
//
// Code 256 is a control code: 256,1 makes the codes one bit longer, 256,2
// frees every code that no other code extends (the leaves of the string
// tree), to be used again lowest first. New codes take the lowest free
// number; the one about to be given may be used at once (the string
// before it plus its own first byte).
//
// Limits: 8,192 codes, so no string is longer than 7,936 bytes; state of
// about 53 KB, whatever the archive says. Output stops at the declared size.
// Damage: a code that is not defined, a control code other than 1 or 2, a
// code longer than 13 bits, a string that leads back to itself, a first
// code that is no byte, and a stream that ends before the declared size.
#pragma once

#include <cstdint>

#include "archive/zip_streams.h"

namespace archive {

DecodeResult unshrink(const ByteSource& in, std::uint64_t uncompressed_size, const ByteSink& out);

}  // namespace archive
