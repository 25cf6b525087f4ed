#include "console/keys.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/cp437.h"

namespace console {

namespace {

constexpr Key ext(std::uint8_t scan) { return Key{0, scan}; }

// Scan codes of the letter keys, for Alt+letter.
constexpr std::uint8_t letter_scan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

std::optional<Key> alt_key(unsigned char c) {
  if (c >= 'a' && c <= 'z') return ext(letter_scan[c - 'a']);
  if (c >= 'A' && c <= 'Z') return ext(letter_scan[c - 'A']);
  if (c >= '1' && c <= '9') return ext(static_cast<std::uint8_t>(key::alt_1 + (c - '1')));
  if (c == '0') return ext(129);
  return std::nullopt;
}

// The final byte (and the first parameter) of a CSI sequence.
std::optional<Key> csi_key(int first_param, char final_byte) {
  switch (final_byte) {
    case 'A': return ext(key::up);
    case 'B': return ext(key::down);
    case 'C': return ext(key::right);
    case 'D': return ext(key::left);
    case 'H': return ext(key::home);
    case 'F': return ext(key::end);
    case 'Z': return ext(key::shift_tab);
    case 'P': return ext(key::f1);  // CSI 1;mP: modified F1..F4
    case 'Q': return ext(key::f1 + 1);
    case 'R': return ext(key::f1 + 2);
    case 'S': return ext(key::f1 + 3);
    case '~':
      switch (first_param) {
        case 1:
        case 7: return ext(key::home);
        case 2: return ext(key::insert);
        case 3: return ext(key::del);
        case 4:
        case 8: return ext(key::end);
        case 5: return ext(key::page_up);
        case 6: return ext(key::page_down);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return ext(static_cast<std::uint8_t>(key::f1 + first_param - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return ext(static_cast<std::uint8_t>(key::f1 + 5 + first_param - 17));
        case 23: return ext(key::f11);
        case 24: return ext(key::f12);
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

std::optional<Key> ss3_key(char c) {
  switch (c) {
    case 'A': return ext(key::up);
    case 'B': return ext(key::down);
    case 'C': return ext(key::right);
    case 'D': return ext(key::left);
    case 'H': return ext(key::home);
    case 'F': return ext(key::end);
    case 'P': return ext(key::f1);
    case 'Q': return ext(key::f1 + 1);
    case 'R': return ext(key::f1 + 2);
    case 'S': return ext(key::f1 + 3);
    case 'M': return Key{13, 0};  // keypad Enter
    default: return std::nullopt;
  }
}

std::optional<Key> plain_key(unsigned char c) {
  switch (c) {
    case 0x7F:
    case 0x08: return Key{key::backspace, 0};
    case 0x0D:
    case 0x0A: return Key{key::enter, 0};
    case 0x09: return Key{key::tab, 0};
    case 0x03: return Key{ascii::etx, 46};  // Ctrl+C: the backend turns it into Ctrl+Break
    case 0x1B: return Key{key::esc, 0};
    default: return Key{c, 0};
  }
}

// The decoder is a state machine over the bytes of one key. The table
// below gives, for each state and class of byte, the next state and what
// the byte does; a key's bytes stay in the buffer until its last one comes.

enum class ByteClass : std::uint8_t {
  escape,        // ESC
  left_bracket,  // [
  letter_o,      // O
  digit,         // 0-9
  semicolon,     // ;
  other_param,   // : < = > ?
  intermediate,  // 0x20-0x2F
  other_ascii,   // every other byte below 0x80
  continuation,  // 0x80-0xBF: continues a UTF-8 character
  lead2,         // 0xC0-0xDF: opens a UTF-8 character of 2 bytes
  lead3,         // 0xE0-0xEF: ... of 3 bytes
  lead4,         // 0xF0-0xF7: ... of 4 bytes
  not_utf8,      // 0xF8-0xFF
};
inline constexpr std::size_t byte_class_count = 13;
static_assert(static_cast<std::size_t>(ByteClass::not_utf8) + 1 == byte_class_count);

constexpr ByteClass classify(unsigned char b) {
  if (b == 0x1B) return ByteClass::escape;
  if (b == '[') return ByteClass::left_bracket;
  if (b == 'O') return ByteClass::letter_o;
  if (b >= '0' && b <= '9') return ByteClass::digit;
  if (b == ';') return ByteClass::semicolon;
  if (b >= 0x3A && b <= 0x3F) return ByteClass::other_param;
  if (b >= 0x20 && b <= 0x2F) return ByteClass::intermediate;
  if (b < 0x80) return ByteClass::other_ascii;
  if (b < 0xC0) return ByteClass::continuation;
  if (b < 0xE0) return ByteClass::lead2;
  if (b < 0xF0) return ByteClass::lead3;
  if (b < 0xF8) return ByteClass::lead4;
  return ByteClass::not_utf8;
}

enum class State : std::uint8_t {
  ground,            // between keys
  escape,            // ESC
  csi_start,         // ESC [
  csi_first,         // in the first parameter of a CSI sequence
  csi_rest,          // in the parameters after the first ;
  csi_intermediate,  // in its intermediate bytes
  linux_function,    // ESC [ [: the Linux console's F1-F5
  ss3,               // ESC O
  utf8_need1,        // in a UTF-8 character, 1, 2 or 3 bytes to come
  utf8_need2,
  utf8_need3,
  utf8_broken1,  // in a UTF-8 character with a byte that does not continue
  utf8_broken2,  // it, 1 or 2 bytes to come (the key ends after them all)
};
inline constexpr std::size_t state_count = 13;
static_assert(static_cast<std::size_t>(State::utf8_broken2) + 1 == state_count);

enum class Action : std::uint8_t {
  collect,         // the byte is part of the key being read
  add_digit,       // ... and a digit of the first CSI parameter
  drop,            // the byte is a key that means nothing (stray UTF-8)
  plain,           // the byte is a key on its own
  esc_then_again,  // the ESC before was the Esc key; the byte starts a new key
  meta,            // ESC and this byte: Alt+letter, Alt+digit or Esc and the byte
  csi_final,       // the final byte of a CSI sequence
  linux_final,     // the letter of ESC [ [
  ss3_final,       // the byte after ESC O
  utf8_char,       // the last byte of a UTF-8 character
  utf8_not_char,   // the last byte of a broken one: its lead byte means
                   // nothing, the bytes after the lead are read again
};

struct Transition {
  State next = State::ground;
  Action action = Action::plain;
};

using TransitionRow = std::array<Transition, byte_class_count>;

constexpr std::size_t at(State s) { return static_cast<std::size_t>(s); }
constexpr std::size_t at(ByteClass c) { return static_cast<std::size_t>(c); }

constexpr std::array<TransitionRow, state_count> transitions = [] {
  std::array<TransitionRow, state_count> table{};
  auto row = [&table](State s, Transition every_byte) -> TransitionRow& {
    table[at(s)].fill(every_byte);
    return table[at(s)];
  };
  using enum ByteClass;
  using S = State;
  using A = Action;

  auto& ground = row(S::ground, {S::ground, A::plain});
  ground[at(escape)] = {S::escape, A::collect};
  ground[at(continuation)] = {S::ground, A::drop};
  ground[at(not_utf8)] = {S::ground, A::drop};
  ground[at(lead2)] = {S::utf8_need1, A::collect};
  ground[at(lead3)] = {S::utf8_need2, A::collect};
  ground[at(lead4)] = {S::utf8_need3, A::collect};

  // Meta sends ESC before the key. Esc twice, or Esc and a UTF-8
  // character, are two keys.
  auto& esc = row(S::escape, {S::ground, A::meta});
  esc[at(left_bracket)] = {S::csi_start, A::collect};
  esc[at(letter_o)] = {S::ss3, A::collect};
  for (ByteClass c : {escape, continuation, lead2, lead3, lead4, not_utf8}) {
    esc[at(c)] = {S::ground, A::esc_then_again};
  }

  // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, then any byte is
  // the final one.
  auto& csi = row(S::csi_start, {S::ground, A::csi_final});
  csi[at(left_bracket)] = {S::linux_function, A::collect};
  csi[at(digit)] = {S::csi_first, A::add_digit};
  csi[at(semicolon)] = {S::csi_rest, A::collect};
  csi[at(other_param)] = {S::csi_first, A::collect};
  csi[at(intermediate)] = {S::csi_intermediate, A::collect};

  auto& first = table[at(S::csi_first)] = csi;
  first[at(left_bracket)] = {S::ground, A::csi_final};

  auto& rest = row(S::csi_rest, {S::ground, A::csi_final});
  for (ByteClass c : {digit, semicolon, other_param}) rest[at(c)] = {S::csi_rest, A::collect};
  rest[at(intermediate)] = {S::csi_intermediate, A::collect};

  row(S::csi_intermediate, {S::ground, A::csi_final})[at(intermediate)] = {S::csi_intermediate, A::collect};
  row(S::linux_function, {S::ground, A::linux_final});
  row(S::ss3, {S::ground, A::ss3_final});

  // A UTF-8 character takes as many bytes as its lead byte says, whatever
  // they are; only then is it decoded (or found broken).
  row(S::utf8_need1, {S::ground, A::utf8_not_char})[at(continuation)] = {S::ground, A::utf8_char};
  row(S::utf8_need2, {S::utf8_broken1, A::collect})[at(continuation)] = {S::utf8_need1, A::collect};
  row(S::utf8_need3, {S::utf8_broken2, A::collect})[at(continuation)] = {S::utf8_need2, A::collect};
  row(S::utf8_broken1, {S::ground, A::utf8_not_char});
  row(S::utf8_broken2, {S::utf8_broken1, A::collect});
  return table;
}();

// What a key cut off by the end of the bytes means once no more come
// within the escape delay.
enum class AtTimeout : std::uint8_t { nothing, esc_key, alt_o, drop };

constexpr AtTimeout at_timeout(State s) {
  switch (s) {
    case State::ground: return AtTimeout::nothing;
    case State::escape: return AtTimeout::esc_key;
    case State::ss3: return AtTimeout::alt_o;  // ESC O: Alt+O
    default: return AtTimeout::drop;           // a broken sequence means nothing
  }
}

// The decoder between two bytes: where the key being read starts, and the
// first parameter of a CSI sequence (capped: no key has a number this
// large, and a long run of digits must not overflow).
struct Decoder {
  State state = State::ground;
  std::size_t key_start = 0;
  int first_param = 0;
};

// The keys that the byte ending a key gives (key_bytes: all of the key's
// bytes, the ending one last).
void finish_key(Action action, std::string_view key_bytes, int first_param, std::vector<Key>& keys) {
  const auto b = static_cast<unsigned char>(key_bytes.back());
  auto add = [&keys](std::optional<Key> key) {
    if (key) keys.push_back(*key);
  };
  switch (action) {
    case Action::plain: add(plain_key(b)); break;
    case Action::meta:
      if (auto key = alt_key(b)) {
        keys.push_back(*key);
      } else {
        keys.push_back(Key{key::esc, 0});
        add(plain_key(b));
      }
      break;
    case Action::csi_final: add(csi_key(first_param, static_cast<char>(b))); break;
    case Action::linux_final:
      if (b >= 'A' && b <= 'E') keys.push_back(ext(static_cast<std::uint8_t>(key::f1 + (b - 'A'))));
      break;
    case Action::ss3_final: add(ss3_key(static_cast<char>(b))); break;
    case Action::utf8_char: {
      std::size_t i = 0;
      const char32_t u = cp437::decode_utf8(key_bytes, i);
      if (u == 0xFFFD) break;
      const auto c = cp437::from_unicode(u);
      if (const auto typed = c ? c : cp437::look_alike(u)) keys.push_back(Key{*typed, 0});
      break;
    }
    default: break;  // drop: a key that means nothing
  }
}

}  // namespace

std::vector<Key> decode_keys(std::string& buffer, bool timed_out) {
  std::vector<Key> keys;
  Decoder d;
  std::size_t i = 0;
  while (i < buffer.size()) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    if (d.state == State::ground) d = Decoder{State::ground, i, 0};
    const Transition t = transitions[at(d.state)][at(classify(b))];
    d.state = t.next;
    switch (t.action) {
      case Action::collect: break;
      case Action::add_digit: d.first_param = std::min(d.first_param * 10 + (b - '0'), 9999); break;
      case Action::esc_then_again:
        keys.push_back(Key{key::esc, 0});
        continue;  // the same byte again, as the first of a key
      case Action::utf8_not_char: i = d.key_start + 1; continue;
      default:
        finish_key(t.action, std::string_view(buffer).substr(d.key_start, i + 1 - d.key_start), d.first_param,
                   keys);
    }
    ++i;
  }
  if (d.state != State::ground && !timed_out) {
    buffer.erase(0, d.key_start);  // the key's bytes wait for the rest
    return keys;
  }
  switch (at_timeout(d.state)) {
    case AtTimeout::esc_key: keys.push_back(Key{key::esc, 0}); break;
    case AtTimeout::alt_o: keys.push_back(*alt_key('O')); break;
    case AtTimeout::nothing:
    case AtTimeout::drop: break;
  }
  buffer.clear();
  return keys;
}

int take_mode_report(std::string& buffer, int mode) {
  const std::string head = "\x1b[?" + std::to_string(mode) + ";";
  for (std::size_t at = buffer.find(head); at != std::string::npos; at = buffer.find(head, at + 1)) {
    std::size_t i = at + head.size();
    if (i >= buffer.size() || buffer[i] < '0' || buffer[i] > '9') continue;
    const int state = buffer[i] - '0';
    ++i;
    if (buffer.compare(i, 2, "$y") != 0) continue;
    buffer.erase(at, i + 2 - at);
    return state;
  }
  return -1;
}

}  // namespace console
