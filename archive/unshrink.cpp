#include "archive/unshrink.h"

#include <cstring>

#include "zip_bit_input.h"

namespace archive {

namespace {

using namespace zip_bits;

constexpr int first_code_bits = 9;
constexpr int last_code_bits = 13;
constexpr std::uint32_t control_code = 256;
constexpr std::uint32_t grow_codes = 1;     // 256,1
constexpr std::uint32_t partial_clear = 2;  // 256,2
constexpr std::uint16_t first_string_code = 257;
constexpr std::uint16_t code_count = 1u << last_code_bits;
constexpr std::uint16_t free_code = 0xFFFF;  // in prefix[]: the code means nothing now

struct State {
  BitInput in;
  ByteOutput out;
  // A string code is its prefix code's string plus one byte.
  std::uint16_t prefix[code_count];
  std::uint8_t last_byte[code_count];
  std::uint8_t extended[code_count];  // scratch of the partial clear
  std::uint8_t string[code_count];    // a string is built from its end
};

// The lowest free code from `from` on (code_count when none is).
std::uint16_t free_from(const State& s, std::uint32_t from) {
  while (from < code_count && s.prefix[from] != free_code) ++from;
  return static_cast<std::uint16_t>(from);
}

// Frees every string code that no other code extends.
void clear_leaves(State& s) {
  std::memset(s.extended, 0, sizeof s.extended);
  for (std::uint32_t c = first_string_code; c < code_count; ++c) {
    if (s.prefix[c] != free_code) s.extended[s.prefix[c]] = 1;
  }
  for (std::uint32_t c = first_string_code; c < code_count; ++c) {
    if (!s.extended[c]) s.prefix[c] = free_code;
  }
}

}  // namespace

DecodeResult unshrink(const ByteSource& in, std::uint64_t uncompressed_size, const ByteSink& out) {
  if (uncompressed_size == 0) return {};
  const auto state = new_state<State>();
  if (!state) return damaged("not enough memory");
  State& s = *state;
  s.in.source = &in;
  s.out.sink = &out;
  s.out.left = uncompressed_size;
  for (std::uint32_t c = first_string_code; c < code_count; ++c) s.prefix[c] = free_code;

  int code_bits = first_code_bits;
  std::uint16_t next_code = first_string_code;  // the code the next string gets
  bool started = false;
  std::uint32_t previous = 0;   // the code read before this one
  std::uint8_t first_byte = 0;  // of the previous code's string
  std::uint8_t* const end = s.string + code_count;

  while (s.out.left > 0) {
    std::uint32_t code = 0;
    if (!read(s.in, code_bits, code)) return damaged("compressed data ends early");
    if (code == control_code) {
      std::uint32_t control = 0;
      if (!read(s.in, code_bits, control)) return damaged("compressed data ends early");
      if (control == grow_codes) {
        if (code_bits == last_code_bits) return damaged("code longer than 13 bits");
        ++code_bits;
      } else if (control == partial_clear) {
        clear_leaves(s);
        next_code = free_from(s, first_string_code);
      } else {
        return damaged("unknown control code");
      }
      continue;
    }
    if (!started) {
      if (code > 0xFF) return damaged("undefined code");
      first_byte = static_cast<std::uint8_t>(code);
      put(s.out, first_byte);
      previous = code;
      started = true;
      continue;
    }

    // The string, from its last byte back to its first. A free code is
    // only defined where it is the next code to be given: then it is the
    // previous string plus that string's first byte.
    std::uint8_t* p = end;
    std::uint32_t c = code;
    bool borrowed = false;
    while (c > 0xFF) {
      if (p == s.string) return damaged("code leads back to itself");
      if (s.prefix[c] == free_code) {
        if (c != next_code || borrowed) return damaged("undefined code");
        borrowed = true;
        *--p = first_byte;
        c = previous;
        continue;
      }
      *--p = s.last_byte[c];
      c = s.prefix[c];
    }
    if (p == s.string) return damaged("code leads back to itself");
    *--p = static_cast<std::uint8_t>(c);
    first_byte = *p;

    auto length = static_cast<std::size_t>(end - p);
    if (length > s.out.left) length = static_cast<std::size_t>(s.out.left);
    if (!put_bytes(s.out, p, length)) return {DecodeStatus::sink_failed, "cannot write"};

    if (next_code < code_count) {
      s.prefix[next_code] = static_cast<std::uint16_t>(previous);
      s.last_byte[next_code] = first_byte;
      next_code = free_from(s, next_code + 1u);
    }
    previous = code;
  }
  if (!flush(s.out)) return {DecodeStatus::sink_failed, "cannot write"};
  return {};
}

}  // namespace archive
