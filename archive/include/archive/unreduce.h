// Reduce, methods 2 to 5 of the ZIP format (PKZIP 0.9), compression factor
// 1 to 4 (method minus 1): two layers, each undone here in turn.
//
// The outer layer picks bytes by "follower sets": for each byte value up to
// 32 bytes likely to follow it, stored at the start (byte 255's set first,
// a 6-bit count then 8-bit bytes), least significant bit first. After a
// byte with a set, one bit 1 means a plain byte follows, 0 an index of
// B(count) bits into the set; after a byte without one, a plain byte.
//
// The inner layer is those bytes with repeats: DLE (144) 0 stands for 144
// itself; DLE V [extra length] D copies len + 3 bytes from distance
// D(V, D) back, where the low 8 - factor bits of V are the length (all
// ones: a length byte follows) and the high bits with D give the distance
// (D + 1 + 256 * high bits, at most 4,096). Before the start of the output
// the format counts zeros.
//
// Limits: a 4 KB window and the sets, state of about 25 KB. Output stops
// at the declared size. Damage: a set of more than 32 bytes, an index past
// its set, a factor outside 1 to 4, and data that ends before the declared
// size.
#pragma once

#include <cstdint>

#include "archive/zip_streams.h"

namespace archive {

DecodeResult unreduce(const ByteSource& in, std::uint64_t uncompressed_size, int factor, const ByteSink& out);

}  // namespace archive
