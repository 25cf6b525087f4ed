// The command-line rules on a small table of their own: every way of
// writing an option and its value, prefixes and aliases, and the refusals.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Record {
  std::string log;  // each option applied, in order: "k", "n=VALUE"
  int level = 0;
};

using Row = cli::Option<Record>;

// An empty string means the value was accepted; any other text is the error that the parse
// reports. The rows name and nom share this function, so an alias leaves the same log as the
// option itself.
std::string set_name(Record& r, std::string_view v) {
  r.log += "n=" + std::string(v) + ";";
  return {};
}

// The names overlap on purpose: keep and kind share "k", name and nom share "n", which gives the
// prefix cases something to clash on. A letter of 0 means there is no short form, and an empty
// text keeps a row out of the help. The help lists the rows in this order.
constexpr std::array rows{
    Row{"keep",
        'k',
        cli::Value::none,
        {},
        "keep it",
        [](Record& r, std::string_view) {
          // The return is spelled std::string() because the lambda's return type is deduced from
          // it; bare braces would not compile here.
          r.log += "k;";
          return std::string();
        }},
    Row{"kind",
        0,
        cli::Value::none,
        {},
        "a kind",
        [](Record& r, std::string_view) {
          r.log += "kind;";
          return std::string();
        }},
    Row{"name", 'n', cli::Value::required, "NAME", "name it", set_name},
    Row{"nom", 0, cli::Value::required, "NAME", {}, set_name},
    Row{"level", 'l', cli::Value::required, "N", "how high\nat most 3",
        [](Record& r, std::string_view v) {
          // The length is tested first, so v[0] is not read from an empty value and "10" is
          // refused although it starts with a valid digit. The return comes before the record is
          // touched, so a refused level leaves no trace in the log.
          if (v.size() != 1 || v[0] < '0' || v[0] > '3') return "level " + std::string(v) + " is not 0 to 3";
          r.level = v[0] - '0';
          r.log += "l;";
          return std::string();
        }},
};

struct Outcome {
  std::string error;
  std::string log;
  std::vector<std::string> operands;
};

// Each call starts from a fresh record, so a log holds what this one command line applied. After a
// refusal it still shows the options taken before it.
Outcome run(std::vector<std::string_view> args) {
  Record r;
  auto p = cli::parse(std::span<const Row>(rows), std::span<const std::string_view>(args), r);
  return {p.error, r.log, p.operands};
}

// The log tells which row was reached and with what value. In "-knx", k takes no value, so n is
// read next and the rest, x, is its value. "--ke" fits keep alone, and "--n" is accepted although
// it fits two rows, since both do the same thing.
TEST(CommandLineTest, EveryWayOfWritingAnOptionReachesItsRow) {
  const struct {
    std::vector<std::string_view> args;
    std::string log;
    std::vector<std::string> operands;
  } cases[] = {
      {{}, "", {}},
      {{"--keep"}, "k;", {}},
      {{"--ke"}, "k;", {}},  // a unique prefix
      {{"-k"}, "k;", {}},
      {{"--name=x"}, "n=x;", {}},
      {{"--name", "x"}, "n=x;", {}},
      {{"--na", "x"}, "n=x;", {}},
      {{"--name="}, "n=;", {}},                 // an empty value is a value
      {{"--name", "--keep"}, "n=--keep;", {}},  // the next argument, whatever it is
      {{"--name=a=b"}, "n=a=b;", {}},
      {{"-nx"}, "n=x;", {}},
      {{"-n", "x"}, "n=x;", {}},
      {{"-kn", "x"}, "k;n=x;", {}},  // bundled, the last takes a value
      {{"-knx"}, "k;n=x;", {}},
      {{"--nom=y"}, "n=y;", {}},   // an alias
      {{"--n", "y"}, "n=y;", {}},  // a prefix of an option and its alias
      {{"--kind"}, "kind;", {}},   // exact, though a prefix of nothing else
      {{"a", "--keep", "b"}, "k;", {"a", "b"}},
      {{"-", "--keep"}, "k;", {"-"}},
      {{"--", "--keep", "-k"}, "", {"--keep", "-k"}},
      {{"--keep", "--keep"}, "k;k;", {}},
      {{"--name=a", "--name=b"}, "n=a;n=b;", {}},  // in order: the last wins
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.error, "") << c.log;
    EXPECT_EQ(r.log, c.log) << r.error;
    EXPECT_EQ(r.operands, c.operands) << c.log;
  }
}

// The log shows where the parse stopped: "--keep --k" leaves "k;", while "--level=7 --keep" leaves
// nothing, as the option after the refusal is not applied. A long prefix is reported by its full
// name when the value is missing ("--na" gives "--name"), but as typed when it is ambiguous.
TEST(CommandLineTest, RefusalsNameTheOptionAndStopThere) {
  const struct {
    std::vector<std::string_view> args;
    std::string error;
    std::string log;  // what was applied before the refusal
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus", ""},
      {{"--keep", "--k"}, "option --k is ambiguous; possibilities: --keep --kind", "k;"},
      {{"--keepx"}, "unknown option --keepx", ""},
      {{"--=x"}, "unknown option --", ""},
      {{"-x"}, "unknown option -x", ""},
      {{"-kx"}, "unknown option -x", "k;"},
      {{"--keep=1"}, "option --keep takes no value", ""},
      {{"--name"}, "--name needs a NAME", ""},
      {{"--na"}, "--name needs a NAME", ""},
      {{"-n"}, "-n needs a NAME", ""},
      {{"--level=7", "--keep"}, "level 7 is not 0 to 3", ""},
      {{"-l9"}, "level 9 is not 0 to 3", ""},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.log, c.log) << c.error;
  }
}

// The whole text is compared, so the columns count too. A row without a letter gets blanks in its
// place, the text starts after 24 characters, and the second line of the level text is indented to
// match. Changing a row above means changing this string.
TEST(CommandLineTest, HelpListsTheRowsWithTextAndHidesAliases) {
  const std::string help = cli::help_lines(std::span<const Row>(rows));
  EXPECT_EQ(help,
            "  -k, --keep            keep it\n"
            "      --kind            a kind\n"
            "  -n, --name=NAME       name it\n"
            "  -l, --level=N         how high\n"
            "                        at most 3\n");
}

// Just fragments are looked for, so the name, the year and the address can change without breaking
// the test.
TEST(CommandLineTest, VersionAndBugLinesSayWhoAndThatNoLicenceIsChosen) {
  const std::string v = cli::version_lines();
  EXPECT_NE(v.find("Copyright (C)"), std::string::npos);
  EXPECT_NE(v.find("All rights reserved"), std::string::npos);
  EXPECT_NE(cli::bug_report_line().find("Report bugs to:"), std::string::npos);
}

}  // namespace
