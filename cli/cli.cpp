/*
 * Matches option names against a table and lays out the text of --help. The parse template turns
 * each argument into a row index through find_long or find_short, and stops with an error when
 * either gives npos. No state is kept between calls.
 */
#include <algorithm>

#include "cli/options.h"

namespace cli {

std::size_t find_long(std::span<const OptionName> names, std::string_view written, std::string* error) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Exact names go first, so a name that is also the beginning of a longer one can still be
    // chosen.
    if (!written.empty() && names[i].name == written) return i;
  }
  // A unique prefix: every row it begins belongs to one option.
  std::size_t found = npos;
  std::string candidates;
  bool ambiguous = false;
  for (std::size_t i = 0; i < names.size() && !written.empty(); ++i) {
    if (names[i].name.substr(0, written.size()) != written) continue;
    candidates += " --" + std::string(names[i].name);
    if (found == npos) {
      // The first matching row stands for its aliases too; only a row of a different option makes
      // the prefix ambiguous.
      found = i;
    } else if (names[found].option != names[i].option) {
      ambiguous = true;
    }
  }
  if (ambiguous) {
    *error = "option --" + std::string(written) + " is ambiguous; possibilities:" + candidates;
    return npos;
  }
  if (found == npos) *error = "unknown option --" + std::string(written);
  return found;
}

std::size_t find_short(std::span<const OptionName> names, char c) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].short_name != 0 && names[i].short_name == c) return i;
  }
  return npos;
}

std::string help_lines(std::span<const HelpRow> rows) {
  constexpr std::size_t text_column = 24;
  std::string out;
  for (const HelpRow& r : rows) {
    std::string head = "  ";
    head += r.short_name != 0 ? std::string{'-', r.short_name, ',', ' '} : std::string("    ");
    head += "--";
    head += r.name;
    if (r.value == Value::required) {
      head += '=';
      head += r.value_name;
    }
    head += ' ';
    // "  -h, --help " is 13 characters and is padded to 24; a longer head stays whole and its text
    // follows after one space.
    if (head.size() < text_column) head.resize(text_column, ' ');
    std::string_view text = r.help;
    bool first = true;
    while (!text.empty() || first) {
      const std::size_t nl = std::min(text.find('\n'), text.size());
      out += first ? head : std::string(text_column, ' ');
      out += text.substr(0, nl);
      out += '\n';
      // The last line has no '\n', so nl + 1 would pass the end of the text without the min.
      text.remove_prefix(std::min(nl + 1, text.size()));
      first = false;
    }
  }
  return out;
}

std::string version_lines() {
  return "Copyright (C) 2026 Quorvane.\n"
         "All rights reserved: no licence has been chosen for Quorvane yet.\n";
}

std::string bug_report_line() { return "Report bugs to: Quorvane <quorvane@example.org>\n"; }

}  // namespace cli
