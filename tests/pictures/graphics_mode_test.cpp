// The graphics mode from --graphics and what the terminal tells.
#include "pictures/graphics_mode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using pictures::Graphics;
using pictures::TerminalFacts;

// An empty forced has two meanings here, auto or a refused value, and valid tells them apart.
TEST(GraphicsOption, ParsesEachNameAndNothingElse) {
  struct Case {
    const char* value;
    bool valid;
    std::optional<Graphics> forced;
  };
  // The match is exact: a capital letter, an extra letter or a trailing space is refused.
  const Case cases[] = {
      {"auto", true, std::nullopt},         {"kitty", true, Graphics::kitty},
      {"sixel", true, Graphics::sixel},     {"iterm", true, Graphics::iterm},
      {"symbols", true, Graphics::symbols}, {"", false, std::nullopt},
      {"Kitty", false, std::nullopt},       {"sixels", false, std::nullopt},
      {"auto ", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = pictures::parse_graphics_option(c.value);
    EXPECT_EQ(got.has_value(), c.valid) << c.value;
    // Refused values have no choice to look into, so forced is compared only after a successful
    // parse.
    if (got) {
      EXPECT_EQ(got->forced, c.forced) << c.value;
    }
  }
}

TEST(DeviceAttributes, FindsSixelsOnlyAsParameterFour) {
  struct Case {
    const char* reply;
    bool sixel;
  };
  // The 4 must be a whole parameter, so 14 and 44 do not count, and the reply must be complete up
  // to its final c. It may open with the one-byte form 0x9b, and a secondary reply, marked by '>',
  // may come before the one that counts.
  const Case cases[] = {
      {"\x1b[?62;4;22c", true},
      {"\x1b[?64;1;2;4;6;9;15;18;21;22c", true},
      {"\x1b[?4c", true},
      {"\x1b[?1;2c", false},
      {"\x1b[?62;14;22c", false},
      {"\x1b[?62;44c", false},
      {"", false},
      {"\x1b[?62;4", false},
      {"garbage 4c", false},
      {"\x9b?63;4c", true},
      {"\x1b[>41;354;0c\x1b[?62;4c", true},
  };
  for (const Case& c : cases) EXPECT_EQ(pictures::reply_has_sixel(c.reply), c.sixel) << c.reply;
}

TEST(ChooseGraphics, FromTheOptionAndTheTerminal) {
  struct Case {
    const char* what;
    const char* option;
    // Filled by position in the rows below: the TERM value, the program name, the LC_TERMINAL
    // value, whether a kitty window id is set, whether a multiplexer is running, and the device
    // attributes reply.
    TerminalFacts facts;
    Graphics want;
  };
  const TerminalFacts kitty{"xterm-kitty", "", "", true, false, ""};
  // The rows also fix the order of precedence. A forced mode beats everything; a multiplexer beats
  // kitty's window id and a sixel reply; and a known terminal name beats the reply, as iTerm2 gets
  // its own mode although it reports sixels. Screen is recognised from TERM alone, with its flag
  // false.
  const Case cases[] = {
      {"plain xterm", "auto", {"xterm-256color", "", "", false, false, "\x1b[?1;2c"}, Graphics::symbols},
      {"xterm with sixels",
       "auto",
       {"xterm-256color", "", "", false, false, "\x1b[?63;1;2;4;6c"},
       Graphics::sixel},
      {"kitty", "auto", kitty, Graphics::kitty},
      {"kitty's window id alone", "auto", {"xterm-256color", "", "", true, false, ""}, Graphics::kitty},
      {"ghostty", "auto", {"xterm-ghostty", "ghostty", "", false, false, ""}, Graphics::kitty},
      {"iTerm2", "auto", {"xterm-256color", "iTerm.app", "", false, false, "\x1b[?62;4c"}, Graphics::iterm},
      {"iTerm2 over ssh", "auto", {"xterm-256color", "", "iTerm2", false, false, ""}, Graphics::iterm},
      {"WezTerm", "auto", {"xterm-256color", "WezTerm", "", false, false, ""}, Graphics::iterm},
      {"foot", "auto", {"foot", "", "", false, false, ""}, Graphics::sixel},
      {"mlterm", "auto", {"mlterm", "", "", false, false, ""}, Graphics::sixel},
      {"the Linux console", "auto", {"linux", "", "", false, false, ""}, Graphics::symbols},
      {"tmux in kitty", "auto", {"tmux-256color", "", "", true, true, "\x1b[?62;4c"}, Graphics::symbols},
      {"screen", "auto", {"screen.xterm-256color", "", "", false, false, ""}, Graphics::symbols},
      {"forced symbols in kitty", "symbols", kitty, Graphics::symbols},
      {"forced sixel in tmux", "sixel", {"tmux-256color", "", "", false, true, ""}, Graphics::sixel},
      {"forced kitty", "kitty", {"linux", "", "", false, false, ""}, Graphics::kitty},
      {"forced iterm", "iterm", kitty, Graphics::iterm},
  };
  for (const Case& c : cases) {
    const auto choice = pictures::parse_graphics_option(c.option);
    // Fatal, because the choice is dereferenced on the next line.
    ASSERT_TRUE(choice) << c.what;
    EXPECT_EQ(pictures::choose_graphics(*choice, c.facts), c.want) << c.what;
  }
}

TEST(TerminalFacts, ComeFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    Graphics want;
  };
  // KITTY_WINDOW_ID counts by being set, even to an empty value. TMUX or STY turns the same kitty
  // environment into symbols, and an empty environment gives symbols too.
  const Case cases[] = {
      {{{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}}, Graphics::kitty},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", ""}}, Graphics::kitty},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "iTerm.app"}}, Graphics::iterm},
      {{{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, Graphics::iterm},
      {{{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}, {"TMUX", "/tmp/x,1,0"}}, Graphics::symbols},
      {{{"TERM", "xterm-kitty"}, {"STY", "1.pts-0"}}, Graphics::symbols},
      {{{"TERM", "foot"}}, Graphics::sixel},
      {{}, Graphics::symbols},
  };
  for (const Case& c : cases) {
    // Behaves like getenv: nullptr for a variable that is not set, but a pointer to an empty
    // string for one set to nothing. The pointers lead into c.env, which outlives the call.
    const auto lookup = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const TerminalFacts f = pictures::terminal_facts(lookup);
    // A default choice forces nothing, so the result comes from the facts alone.
    EXPECT_EQ(pictures::choose_graphics({}, f), c.want)
        << (c.env.count("TERM") ? c.env.at("TERM") : "no TERM");
    EXPECT_EQ(f.term, c.env.count("TERM") ? c.env.at("TERM") : "");
  }
  // The reply is passed on.
  const auto none = [](const char*) -> const char* { return nullptr; };
  // No variable is set here, so only the reply can lead to sixels.
  EXPECT_EQ(pictures::choose_graphics({}, pictures::terminal_facts(none, "\x1b[?62;4c")), Graphics::sixel);
}

}  // namespace
