#include "console/keys.h"

#include <algorithm>
#include <optional>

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

// Length of the UTF-8 sequence a lead byte opens (0: not a lead byte).
int utf8_length(unsigned char b) {
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::vector<Key> decode_keys(std::string& buffer, bool timed_out) {
  std::vector<Key> keys;
  std::size_t i = 0;
  const std::size_t n = buffer.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(buffer[k]); };
  while (i < n) {
    const unsigned char b = byte(i);
    if (b == 0x1B) {
      if (i + 1 >= n) {
        if (!timed_out) break;
        keys.push_back(Key{key::esc, 0});
        ++i;
        continue;
      }
      const unsigned char next = byte(i + 1);
      if (next == '[') {
        // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
        std::size_t k = i + 2;
        // The Linux console's F1..F5: ESC [ [ A..E.
        if (k < n && byte(k) == '[') {
          if (k + 1 >= n) {
            if (!timed_out) break;
            i = n;
            continue;
          }
          const unsigned char f = byte(k + 1);
          if (f >= 'A' && f <= 'E') keys.push_back(ext(static_cast<std::uint8_t>(key::f1 + (f - 'A'))));
          i = k + 2;
          continue;
        }
        int first_param = 0;
        bool in_first = true;
        while (k < n && byte(k) >= 0x30 && byte(k) <= 0x3F) {
          if (byte(k) == ';') {
            in_first = false;
          } else if (in_first && byte(k) >= '0' && byte(k) <= '9') {
            // Capped: no key has a number this large, and a long run of
            // digits must not overflow.
            first_param = std::min(first_param * 10 + (byte(k) - '0'), 9999);
          }
          ++k;
        }
        while (k < n && byte(k) >= 0x20 && byte(k) <= 0x2F) ++k;
        if (k >= n) {
          if (!timed_out) break;
          i = n;  // a broken sequence at the end means nothing
          continue;
        }
        if (auto key = csi_key(first_param, static_cast<char>(byte(k)))) keys.push_back(*key);
        i = k + 1;
        continue;
      }
      if (next == 'O') {
        if (i + 2 >= n) {
          if (!timed_out) break;
          keys.push_back(*alt_key('O'));
          i += 2;
          continue;
        }
        if (auto key = ss3_key(static_cast<char>(byte(i + 2)))) keys.push_back(*key);
        i += 3;
        continue;
      }
      if (next == 0x1B) {  // Esc pressed twice: the first is a key of its own
        keys.push_back(Key{key::esc, 0});
        ++i;
        continue;
      }
      if (next >= 0x80) {  // Esc, then a UTF-8 character decoded on its own
        keys.push_back(Key{key::esc, 0});
        ++i;
        continue;
      }
      // Meta sends ESC before the key: Alt+letter and Alt+digit.
      if (auto key = alt_key(next)) {
        keys.push_back(*key);
      } else {
        keys.push_back(Key{key::esc, 0});
        if (auto p = plain_key(next)) keys.push_back(*p);
      }
      i += 2;
      continue;
    }
    if (b >= 0x80) {
      const int len = utf8_length(b);
      if (len == 0) {  // a stray continuation byte
        ++i;
        continue;
      }
      if (i + static_cast<std::size_t>(len) > n) {
        if (!timed_out) break;
        i = n;
        continue;
      }
      std::size_t j = i;
      const char32_t u =
          cp437::decode_utf8(std::string_view(buffer).substr(0, i + static_cast<std::size_t>(len)), j);
      if (u != 0xFFFD) {
        if (auto c = cp437::from_unicode(u)) {
          keys.push_back(Key{*c, 0});
        } else if (auto alike = cp437::look_alike(u)) {
          keys.push_back(Key{*alike, 0});
        }
      }
      i = j;
      continue;
    }
    if (auto key = plain_key(b)) keys.push_back(*key);
    ++i;
  }
  buffer.erase(0, i);
  return keys;
}

}  // namespace console
