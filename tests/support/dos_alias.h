// The alias rule for long names, written out again for the tests: the
// first two letters of the stem, four hex digits of FNV-1a over the host
// name's bytes (its halves folded), "~N" and the extension's first three
// letters, in capitals. Only for ASCII names that need no lossy step.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

inline std::string expected_alias(std::string_view host, int number = 1) {
  std::uint32_t h = 2166136261u;
  for (const char c : host) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  const unsigned folded = ((h >> 16) ^ (h & 0xFFFFu)) & 0xFFFFu;
  const auto dot = host.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  std::string stem, ext;
  for (const char c : host.substr(0, has_ext ? dot : host.size())) {
    if (stem.size() == 2) break;
    if (c == ' ' || c == '.') continue;
    const bool ok = std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos;
    stem += ok ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  }
  if (has_ext) {
    for (const char c : host.substr(dot + 1)) {
      if (ext.size() == 3) break;
      if (c == ' ') continue;
      const bool ok = std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos;
      ext += ok ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
    }
  }
  if (stem.empty()) stem = "_";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", folded);
  stem += hex;
  const std::string suffix = "~" + std::to_string(number);
  std::string alias = stem.substr(0, 8 - suffix.size()) + suffix;
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

}  // namespace test_support
