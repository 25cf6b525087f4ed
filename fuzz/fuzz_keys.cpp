// The key decoder on arbitrary terminal bytes: the keys of the whole input
// are the keys of the same bytes arriving in pieces (as reads from the
// terminal cut them anywhere), and the final read after the escape delay
// leaves nothing behind; the answer to a mode request is taken out whole.
//
// Input: byte 0 says how many of the next bytes (0-7) are piece lengths
// (each 0-15, used in turn); the rest is what the terminal sends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t length_count = data[0] % 8;
  if (size < 1 + length_count) return 0;
  const std::uint8_t* lengths = data + 1;
  const std::string input(reinterpret_cast<const char*>(data + 1 + length_count), size - 1 - length_count);

  std::string whole_buffer = input;
  const std::vector<console::Key> whole = console::decode_keys(whole_buffer, true);
  if (!whole_buffer.empty()) std::abort();

  std::vector<console::Key> pieces;
  std::string buffer;
  std::size_t at = 0;
  for (std::size_t n = 0; length_count > 0 && at < input.size(); ++n) {
    const std::size_t piece = std::min<std::size_t>(lengths[n % length_count] % 16, input.size() - at);
    buffer.append(input, at, piece);
    at += piece;
    const std::size_t before = buffer.size();
    for (const console::Key& k : console::decode_keys(buffer, false)) pieces.push_back(k);
    if (buffer.size() > before) std::abort();
    if (n > input.size() * 16 + 16) break;  // only empty pieces: the rest comes at once
  }
  buffer.append(input, at);
  for (const console::Key& k : console::decode_keys(buffer, true)) pieces.push_back(k);
  if (!buffer.empty() || pieces != whole) std::abort();

  // The terminal's answer to DECRQM, taken out of the same bytes: a state
  // of one digit, and the rest as it was but for the 11 bytes of the
  // answer.
  std::string with_report = input;
  const int state = console::take_mode_report(with_report, 2026);
  if (state < -1 || state > 9) std::abort();
  if (state < 0 ? with_report != input : with_report.size() + 11 != input.size()) std::abort();
  return 0;
}
