// The command line in GNU style, read through one table of options a
// program:
//   --name VALUE, --name=VALUE, -n VALUE, -nVALUE, bundled flags (-hV),
//   any unique prefix of a long name (--col for --colours), operands among
//   the options, and "--" before operands that begin with '-'.
// A row says what its option sets in the program's record; a later option
// simply sets again, so the last of --ice and --blink wins. An alias is a
// row with another name, the same set function and no help: it parses, a
// prefix of both names is not ambiguous, and --help does not list it.
//
// To add an option, add a row to the program's table:
//   {"seed", 0, cli::Value::required, "N", "start the generator at N",
//    [](Options& o, std::string_view v) -> std::string { ... return {}; }},
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Value { none, required };

template <class Record>
struct Option {
  std::string_view name;  // the long name, without "--"
  char short_name;        // 0: none
  Value value;
  std::string_view value_name;  // what --help calls the value ("MODE")
  std::string_view help;        // --help's text ('\n' between lines); empty: an alias
  // Sets what the option means in the record; returns "" or why it refuses.
  std::string (*set)(Record& record, std::string_view value);
};

// What a table row needs to be matched, without the record's type.
struct OptionName {
  std::string_view name;
  char short_name;
  Value value;
  std::size_t option;  // rows of one option (aliases) share the first row's index
};

// The row a long option names ("colours", "col", ...): its index, or
// npos with the reason in *error ("unknown option --x", "option --c is
// ambiguous; possibilities: ...").
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);
std::size_t find_long(std::span<const OptionName> names, std::string_view written, std::string* error);
std::size_t find_short(std::span<const OptionName> names, char c);

// A line of --help for an option: "  -h, --help          show this help".
struct HelpRow {
  std::string_view name;
  char short_name;
  Value value;
  std::string_view value_name;
  std::string_view help;
};
std::string help_lines(std::span<const HelpRow> rows);

// The lines --version prints after the program's own first line: the
// copyright, the licence, and where bugs go.
std::string version_lines();
std::string bug_report_line();

template <class Record>
struct Parsed {
  std::string error;                  // empty when the line was read
  std::vector<std::string> operands;  // the arguments that are no options
};

template <class Record>
Parsed<Record> parse(std::span<const Option<Record>> table, std::span<const std::string_view> args,
                     Record& record) {
  Parsed<Record> out;
  std::vector<OptionName> names;
  names.reserve(table.size());
  for (const Option<Record>& o : table) {
    std::size_t first = 0;
    while (table[first].set != o.set) ++first;
    names.push_back({o.name, o.short_name, o.value, first});
  }
  auto apply = [&](std::size_t row, std::string_view value) {
    std::string why = table[row].set(record, value);
    if (!why.empty()) out.error = std::move(why);
    return out.error.empty();
  };
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (only_operands || a.size() < 2 || a[0] != '-') {
      out.operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      only_operands = true;
      continue;
    }
    if (a[1] == '-') {
      const std::size_t eq = a.find('=');
      const std::string_view written =
          a.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
      const std::size_t row = find_long(names, written, &out.error);
      if (row == npos) return out;
      const Option<Record>& o = table[row];
      if (o.value == Value::none) {
        if (eq != std::string_view::npos) {
          out.error = "option --" + std::string(o.name) + " takes no value";
          return out;
        }
        if (!apply(row, {})) return out;
      } else if (eq != std::string_view::npos) {
        if (!apply(row, a.substr(eq + 1))) return out;
      } else if (i + 1 < args.size()) {
        if (!apply(row, args[++i])) return out;
      } else {
        out.error = "--" + std::string(o.name) + " needs a " + std::string(o.value_name);
        return out;
      }
      continue;
    }
    // One or more short options: -hV, -mVALUE, -m VALUE.
    for (std::size_t k = 1; k < a.size(); ++k) {
      const std::size_t row = find_short(names, a[k]);
      if (row == npos) {
        out.error = "unknown option -" + std::string(1, a[k]);
        return out;
      }
      const Option<Record>& o = table[row];
      if (o.value == Value::none) {
        if (!apply(row, {})) return out;
        continue;
      }
      if (k + 1 < a.size()) {
        if (!apply(row, a.substr(k + 1))) return out;
      } else if (i + 1 < args.size()) {
        if (!apply(row, args[++i])) return out;
      } else {
        out.error = "-" + std::string(1, a[k]) + " needs a " + std::string(o.value_name);
        return out;
      }
      break;
    }
  }
  return out;
}

template <class Record>
std::string help_lines(std::span<const Option<Record>> table) {
  std::vector<HelpRow> rows;
  for (const Option<Record>& o : table) {
    if (!o.help.empty()) rows.push_back({o.name, o.short_name, o.value, o.value_name, o.help});
  }
  return help_lines(rows);
}

}  // namespace cli
