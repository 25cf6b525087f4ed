// Minimal modules of the other trackers' formats, written byte by byte:
// one square-wave sample, one pattern of 64 rows, a note on channel 1 at
// row 0, for the formats libxmp reads beside MOD.
#pragma once

#include <cstdint>
#include <vector>

namespace music_test {

std::vector<std::uint8_t> s3m_module();  // Scream Tracker 3
std::vector<std::uint8_t> xm_module();   // FastTracker II
std::vector<std::uint8_t> it_module();   // Impulse Tracker (sample mode)

}  // namespace music_test
