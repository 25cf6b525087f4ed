// Exploding: the decoder of ZIP method 6 (Implode), PKZIP 1.x's best method.
// A sliding dictionary of 4 KB or 8 KB whose literals, lengths and distances
// are coded with two or three Shannon-Fano trees stored at the start of the
// member's data.
#pragma once

#include <cstdint>

#include "archive/zip_streams.h"

namespace archive {

// The general-purpose flag bits that shape an imploded stream.
inline constexpr std::uint16_t implode_8k_window = 0x02;     // else a 4 KB window
inline constexpr std::uint16_t implode_literal_tree = 0x04;  // three trees, else two

// Decodes one imploded member from `in` into `out`: exactly
// `uncompressed_size` bytes, or a result saying why not. Only bits 1 and 2
// of `general_purpose_flags` matter. A copy from before the start of the
// output reads zeros, as PKZIP's own decoder did. Uses about 20 KB,
// whatever the stream says; reads no further than the source gives.
DecodeResult explode(const ByteSource& in, std::uint64_t uncompressed_size,
                     std::uint16_t general_purpose_flags, const ByteSink& out);

}  // namespace archive
