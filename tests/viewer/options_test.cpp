/*
 * Feeds command lines to parse_options and checks the three things that come back: ok, the error
 * text and the options. The literal command lines sit in tables, one row per line, and the table
 * loops look at ok before they read any setting. Refused lines are checked by their message, so a
 * change of wording there has to be made here too. Two tests walk the program's own tables,
 * colour_mode_names and option_table, instead of a list kept here, so a row added to either is
 * tried without a new case. No test depends on another or on files on disk.
 */
#include "artview/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace artview;

namespace {

// Takes a vector so that a test can write a bare braced list. The vector is gone once this
// returns, while the characters its views point at stay with the caller; a test that builds an
// argument at run time must therefore keep the string in a named variable.
ParsedOptions parse(std::vector<std::string_view> args) { return parse_options(args); }

TEST(OptionsTest, ViewTakesAnOptionalFolderAndTheDisplayRules) {
  auto p = parse({});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.mode, RunMode::view);
  EXPECT_EQ(p.options.start_folder, "");
  EXPECT_EQ(p.options.blink_rule, BlinkRule::from_sauce);
  EXPECT_EQ(p.options.colours, console::ColourMode::automatic);

  // The folder comes after two options here and is still found, and each option changes its own
  // setting without disturbing the other.
  p = parse({"--ice", "--colours=256", "packs/1994"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.start_folder, "packs/1994");
  EXPECT_EQ(p.options.blink_rule, BlinkRule::ice);
  EXPECT_EQ(p.options.colours, console::ColourMode::indexed256);

  // "--" lets a folder named like an option through.
  p = parse({"--blink", "--", "--ice"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.start_folder, "--ice");
  // The rule staying at blink proves that the second "--ice" was read as a folder and not as an
  // option as well, since the last blink option would otherwise have won.
  EXPECT_EQ(p.options.blink_rule, BlinkRule::blink);
}

// The first mask: --mask's as typed (either form), else the pack's mask
// for a folder given to start in, else the group's own.
TEST(OptionsTest, TheFirstMaskComesFromMaskThenTheFolder) {
  // Two rows carry edge cases. "--mask=" gives an empty mask, which counts as given and so does
  // not fall back to the group's own. "--mask --ice" takes the next argument as its value even
  // though it looks like an option, so the mask becomes "--ice".
  const struct {
    std::vector<std::string_view> args;
    const char* mask;
  } cases[] = {
      {{}, "*.QzN"},
      {{"--ice"}, "*.QzN"},
      {{"packs/1994"}, "*.QzN;*.ANS"},
      {{"--mask=*.ICE", "packs/1994"}, "*.ICE"},
      {{"packs/1994", "--mask", "*.ans"}, "*.ans"},
      {{"--mask", "*.*"}, "*.*"},
      {{"--mask="}, ""},
      {{"--mask", "--ice"}, "--ice"},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(first_mask(p.options), c.mask);
  }
}

TEST(OptionsTest, MaskIsRefusedWhereItMeansNothing) {
  // Giving --mask twice is an error even when the two forms are mixed, unlike --colours, where the
  // last one counts. The last row puts --mask behind the files, so the clash has to be found after
  // the whole line is read, not at the option itself.
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{"--mask"}, "--mask needs a MASK"},
      {{"--mask=a", "--mask", "b"}, "--mask is given more than once"},
      {{"--mask=*.ANS", "--info", "a.ans"}, "--mask goes with viewing, not --render, --record or --info"},
      {{"--render", "o.png", "a.ans", "--mask=*.ANS"},
       "--mask goes with viewing, not --render, --record or --info"},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    EXPECT_FALSE(p.ok);
    // The whole message is compared, not a part of it.
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(OptionsTest, RenderAndInfoTakeTheirFiles) {
  // --whole stands between --render and its OUT, so OUT is not simply the argument after --render:
  // it is the first one that is no option, and those behind it are the files in their given order.
  auto p = parse({"--render", "--whole", "out.png", "a.ans", "b.ans"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.mode, RunMode::render);
  EXPECT_TRUE(p.options.render_whole);
  EXPECT_EQ(p.options.render_out, "out.png");
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"a.ans", "b.ans"}));

  p = parse({"--ice", "--render", "out.bin", "a.ans"});
  ASSERT_TRUE(p.ok) << p.error;
  // The earlier line set render_whole, so this also shows that a new parse starts from the
  // defaults and keeps nothing from the last.
  EXPECT_FALSE(p.options.render_whole);
  EXPECT_EQ(p.options.blink_rule, BlinkRule::ice);

  p = parse({"--info", "a.ans", "b.ans"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.mode, RunMode::info);
  EXPECT_EQ(p.options.files.size(), 2u);
}

TEST(OptionsTest, EveryColourModeHasItsName) {
  for (const auto& n : console::colour_mode_names) {
    // A named string, because the argument handed on is a view of it and must stay valid while the
    // line is parsed.
    const std::string arg = "--colours=" + std::string(n.name);
    auto p = parse({arg});
    ASSERT_TRUE(p.ok) << arg;
    EXPECT_EQ(p.options.colours, n.mode);
  }
}

TEST(OptionsTest, GraphicsNamesHowPicturesAreDrawn) {
  const struct {
    std::vector<std::string_view> args;
    // Leaving the option out and writing "auto" both give nullopt, so later code can't tell the
    // two apart; a value is there just when a way of drawing was named. The "--graph" row shows
    // that a prefix may carry a value with "=".
    std::optional<pictures::Graphics> forced;
  } cases[] = {
      {{}, std::nullopt},
      {{"--graphics=auto"}, std::nullopt},
      {{"--graphics=kitty"}, pictures::Graphics::kitty},
      {{"--graphics", "sixel"}, pictures::Graphics::sixel},
      {{"--graph=iterm"}, pictures::Graphics::iterm},
      {{"--graphics=symbols", "pic.gif"}, pictures::Graphics::symbols},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    // The first row has no arguments, and args[0] of an empty vector is undefined, hence the test
    // before it is printed.
    EXPECT_EQ(p.options.graphics.forced, c.forced) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(OptionsTest, RefusedLinesSayWhy) {
  const struct {
    std::vector<std::string_view> args;
    // A part of the message is enough, so the rows can name the bit that matters, such as
    // "ambiguous" for "--i", which could be --ice or --info. An empty value, as in "--colours=",
    // is looked up like any other and refused, while a missing one gets its own message.
    std::string_view said;
  } cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--colours=65536"}, "unknown colour mode '65536'"},
      {{"--colours="}, "unknown colour mode ''"},
      {{"--render", "out.bin"}, "--render needs OUT and at least one FILE"},
      {{"--render"}, "--render needs OUT"},
      {{"--info"}, "--info needs at least one FILE"},
      {{"--whole", "dir"}, "--whole goes with --render"},
      {{"--i", "x"}, "ambiguous"},
      {{"--ice=1"}, "takes no value"},
      {{"--colours"}, "--colours needs a MODE"},
      {{"-x"}, "unknown option -x"},
      {{"--render", "--info", "a", "b"}, "only one of"},
      {{"one", "two"}, "at most one folder"},
      {{"--graphics=blocks"}, "unknown graphics mode 'blocks'"},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.said;
    EXPECT_NE(p.error.find(c.said), std::string::npos) << p.error;
  }
}

// The GNU ways of writing artview's options reach the same settings.
TEST(OptionsTest, ValuesPrefixesAliasesAndTheLastBlinkRule) {
  // "--col" begins both --colours and --colors, yet it is accepted, because the two spellings
  // reach one setting. In "--bl --ic --bli" the last of three prefixes decides. "-hV" gives help,
  // so the first of two letters in a cluster counts, and "--render --he" gives help although OUT
  // and the files are missing.
  const struct {
    std::vector<std::string_view> args;
    console::ColourMode colours;
    BlinkRule blink;
    RunMode mode;
  } cases[] = {
      {{"--colours", "256"}, console::ColourMode::indexed256, BlinkRule::from_sauce, RunMode::view},
      {{"--colors=16"}, console::ColourMode::ansi16, BlinkRule::from_sauce, RunMode::view},
      {{"--colors", "8"}, console::ColourMode::ansi8, BlinkRule::from_sauce, RunMode::view},
      {{"--col=24bit"}, console::ColourMode::direct, BlinkRule::from_sauce, RunMode::view},
      {{"--colours=8", "--colors=256"},
       console::ColourMode::indexed256,
       BlinkRule::from_sauce,
       RunMode::view},
      {{"--ice", "--blink"}, console::ColourMode::automatic, BlinkRule::blink, RunMode::view},
      {{"--blink", "--ice"}, console::ColourMode::automatic, BlinkRule::ice, RunMode::view},
      {{"--bl", "--ic", "--bli"}, console::ColourMode::automatic, BlinkRule::blink, RunMode::view},
      {{"-h"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::help},
      {{"-V"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::version},
      {{"-hV"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::help},
      {{"--vers"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::version},
      {{"--render", "--he"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::help},
      {{"--inf", "a.ans"}, console::ColourMode::automatic, BlinkRule::from_sauce, RunMode::info},
      {{"--ren", "--wh", "o.bin", "a.ans"},
       console::ColourMode::automatic,
       BlinkRule::from_sauce,
       RunMode::render},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    // Each row of this table has at least one argument, so args[0] needs no check for an empty
    // list; a row without arguments would need one.
    ASSERT_TRUE(p.ok) << p.error << " for " << c.args[0];
    EXPECT_EQ(p.options.colours, c.colours) << c.args[0];
    EXPECT_EQ(p.options.blink_rule, c.blink) << c.args[0];
    EXPECT_EQ(p.options.mode, c.mode) << c.args[0];
  }
}

// The dialect and the aspect: the last of --ansi-sys and --modern counts,
// prefixes reach them, and an aspect other than crt or square is refused.
TEST(OptionsTest, DialectAndAspect) {
  // The dialect and aspect of a refused row are not looked at, because the loop moves on once ok
  // has matched.
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    DialectRule dialect;
    AspectRule aspect;
  };
  const Case cases[] = {
      {{}, true, DialectRule::from_file, AspectRule::from_sauce},
      {{"--ansi-sys"}, true, DialectRule::ansi_sys, AspectRule::from_sauce},
      {{"--modern"}, true, DialectRule::modern, AspectRule::from_sauce},
      {{"--modern", "--ansi"}, true, DialectRule::ansi_sys, AspectRule::from_sauce},
      {{"--ansi-sys", "--mod"}, true, DialectRule::modern, AspectRule::from_sauce},
      {{"--aspect=crt"}, true, DialectRule::from_file, AspectRule::crt},
      {{"--asp", "square"}, true, DialectRule::from_file, AspectRule::square},
      {{"--aspect=wide"}, false, DialectRule::from_file, AspectRule::from_sauce},
      {{"--a"}, false, DialectRule::from_file, AspectRule::from_sauce},  // --ansi-sys or --aspect
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> args = c.args;
    const auto p = parse(args);
    // An assertion and not an expectation: a row that was wrongly refused would otherwise go on to
    // compare settings that were never read.
    ASSERT_EQ(p.ok, c.ok) << p.error << " for " << (args.empty() ? "" : args[0]);
    if (!c.ok) continue;
    EXPECT_EQ(p.options.dialect_rule, c.dialect);
    EXPECT_EQ(p.options.aspect_rule, c.aspect);
  }
}

// Every row is reached by its full name, and --help names every row that
// is not an alias.
TEST(OptionsTest, EveryRowParsesAndHelpNamesIt) {
  const std::string help = usage_text();
  // A bare name is not a full line for every row, so the code below adds what the row needs: a
  // value, operands or a companion option. A new row with such a need has to get its branch here,
  // or the test fails on a line that is rightly refused.
  for (const auto& row : option_table()) {
    const std::string name = "--" + std::string(row.name);
    std::vector<std::string_view> args{name};
    // These are refused without --record, so they are tried behind a complete record line. For
    // pace the arguments become --record o.cast a.ans --pace 3.
    const bool of_record =
        row.name == "pace" || row.name == "seconds-after" || row.name == "seed" || row.name == "music";
    // The value has to be one the row accepts: 3 lies within the pace levels 1 to 4 and is also a
    // valid number of seconds and a seed, and 8 names a colour mode.
    if (row.value == cli::Value::required)
      args.push_back(of_record                ? "3"
                     : row.name == "graphics" ? "symbols"
                     : row.name == "aspect"   ? "crt"
                                              : "8");
    if (of_record) args.insert(args.begin(), {"--record", "o.cast", "a.ans"});
    if (row.name == "record") args.insert(args.end(), {"o.cast", "a.ans"});
    if (row.name == "render") args.insert(args.end(), {"o.bin", "a.ans"});
    if (row.name == "whole") args.insert(args.begin(), {"--render", "o.bin", "a.ans"});
    if (row.name == "info") args.push_back("a.ans");
    const auto p = parse(args);
    EXPECT_TRUE(p.ok) << name << ": " << p.error;
    // An empty help text marks a row that --help leaves out.
    if (!row.help.empty()) {
      EXPECT_NE(help.find(name), std::string::npos) << name;
    }
  }
  EXPECT_NE(help.find("Report bugs to:"), std::string::npos);
  const std::string version = version_text();
  // rfind with position 0 can match at the very start and nowhere else, so this is a test for how
  // the text begins.
  EXPECT_EQ(version.rfind("artview 1.0", 0), 0u);
  EXPECT_NE(version.find("All rights reserved"), std::string::npos);
}

TEST(OptionsTest, RecordTakesOutFilesAndItsSettings) {
  // The second row takes the largest seed 64 bits hold, and the row with one more must be refused
  // rather than wrap to 0. Its "--seconds-after=0" shows that zero is a real setting, distinct
  // from leaving the option out. The numbers in refused rows are not read.
  const struct {
    std::vector<std::string_view> args;
    const char* error;  // "" when the line is read
    int pace;
    int seconds_after;
    std::uint64_t seed;
  } cases[] = {
      {{"--record", "show.gif", "a.ans", "b.ans"}, "", 2, 5, 0},
      {{"--record", "show.cast", "--pace", "1", "--seconds-after=0", "--seed", "18446744073709551615",
        "a.ans"},
       "",
       1,
       0,
       18446744073709551615u},
      {{"--pace=4", "--record", "show.webm", "a.ans", "--seed=7"}, "", 4, 5, 7},
      {{"--record", "show.cast"}, "--record needs OUT and at least one FILE", 0, 0, 0},
      {{"--record", "show.cast", "--pace", "0", "a.ans"}, "--pace '0': the level is 1, 2, 3 or 4", 0, 0, 0},
      {{"--record", "show.cast", "--pace=5", "a.ans"}, "--pace '5': the level is 1, 2, 3 or 4", 0, 0, 0},
      {{"--record", "show.cast", "--pace=2x", "a.ans"}, "--pace '2x': the level is 1, 2, 3 or 4", 0, 0, 0},
      {{"--record", "show.cast", "--seconds-after=-1", "a.ans"},
       "--seconds-after '-1': give whole seconds from 0 to 3600",
       0,
       0,
       0},
      {{"--record", "show.cast", "--seed=18446744073709551616", "a.ans"},
       "--seed '18446744073709551616': the seed is a whole number",
       0,
       0,
       0},
      {{"--pace", "2", "--render", "o.png", "a.ans"},
       "--pace, --seconds-after, --seed and --music go with --record",
       0,
       0,
       0},
      {{"--seed", "2", "a"}, "--pace, --seconds-after, --seed and --music go with --record", 0, 0, 0},
      {{"--record", "--info", "o.cast", "a.ans"},
       "only one of --render, --record and --info may be given",
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const auto p = parse(c.args);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.ok, std::string_view(c.error).empty());
    if (!p.ok) continue;
    EXPECT_EQ(p.options.mode, RunMode::record);
    // The three settings are optional, and the fallbacks 2, 5 and 0 are the figures the first row
    // expects. So a setting left out and one set to that same figure look alike here.
    EXPECT_EQ(p.options.record.pace.value_or(2), c.pace);
    EXPECT_EQ(p.options.record.seconds_after.value_or(5), c.seconds_after);
    EXPECT_EQ(p.options.record.seed.value_or(0), c.seed);
    EXPECT_EQ(p.options.files.front(), "a.ans");
    // The outputs differ in their endings, so just the common start is compared.
    EXPECT_EQ(p.options.record.out.substr(0, 5), "show.");
  }
}

// Two folders are refused when viewing, yet "--help x y" is accepted: asking for help is settled
// before the operands are counted.
TEST(OptionsTest, HelpAndVersionWinOverMissingFiles) {
  EXPECT_EQ(parse({"--help"}).options.mode, RunMode::help);
  EXPECT_EQ(parse({"--version"}).options.mode, RunMode::version);
  EXPECT_TRUE(parse({"--help", "x", "y"}).ok);
}

}  // namespace
