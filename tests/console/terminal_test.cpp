// The terminal backend's pure parts: terminfo strings without padding, the
// answer to DECRQM among the keys, the too-small message's lines.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminfo.h"

using namespace console;

namespace {

TEST(Terminfo, PaddingIsStrippedAndTheRestKept) {
  struct Case {
    const char* cap;
    const char* stripped;
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},  // vt100's cup
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},                    // vt100's sgr0
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"$<3.5*>\x1b[K", "\x1b[K"},
      {"\x1b[2J$<2*/>x$<1/*>", "\x1b[2Jx"},
      {"a$<10>b$<20>c", "abc"},
      {"$<5.>", ""},  // a dot may end the number
      // Not padding: kept as the terminal gets it.
      {"$<>", "$<>"},
      {"$<x>", "$<x>"},
      {"$<5", "$<5"},
      {"$5>", "$5>"},
      {"$<5**>", "$<5**>"},
      {"$", "$"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(terminfo::strip_padding(c.cap), c.stripped) << c.cap;
}

TEST(Terminal, TheModeReportIsTakenOutOfTheKeys) {
  struct Case {
    std::string input;
    int state;
    std::string left;
  };
  const Case cases[] = {
      {"\x1b[?2026;2$y", 2, ""},
      {"\x1b[?2026;1$y", 1, ""},
      {"\x1b[?2026;0$y", 0, ""},
      {"ab\x1b[?2026;4$ycd", 4, "abcd"},
      {"\x1b[A\x1b[?2026;2$y\x1b[B", 2, "\x1b[A\x1b[B"},
      // Not the answer for this mode, or not whole yet: left for the keys.
      {"\x1b[?2004;2$y", -1, "\x1b[?2004;2$y"},
      {"\x1b[?20260;2$y", -1, "\x1b[?20260;2$y"},
      {"\x1b[?2026;2$", -1, "\x1b[?2026;2$"},
      {"\x1b[?2026;", -1, "\x1b[?2026;"},
      {"\x1b[?2026;x$y", -1, "\x1b[?2026;x$y"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    std::string buffer = c.input;
    EXPECT_EQ(take_mode_report(buffer, 2026), c.state) << c.input;
    EXPECT_EQ(buffer, c.left) << c.input;
  }
}

TEST(Terminal, TheTooSmallMessageFitsEveryWidthFromTwenty) {
  const std::string first_part = "Please make the terminal at least 80 x 25";
  for (int cols = 20; cols <= 120; ++cols) {
    for (const int rows : {1, 5, 24, 25, 100}) {
      const std::vector<std::string> lines = too_small_lines(cols, rows);
      const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
      std::string joined;
      bool size_whole = false;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << "x" << rows << ": " << line;
        EXPECT_FALSE(line.empty()) << cols << "x" << rows;
        if (line.find("(it is " + size + ").") != std::string::npos) size_whole = true;
        if (!joined.empty()) joined += ' ';
        joined += line;
      }
      EXPECT_TRUE(size_whole) << cols << "x" << rows;
      EXPECT_EQ(joined, first_part + " (it is " + size + ").") << cols << "x" << rows;
      // Broken only where the line is full: two lines would not have joined.
      for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GT(lines[i].size() + 1 + lines[i + 1].size(), static_cast<std::size_t>(cols)) << cols;
    }
  }
  EXPECT_EQ(too_small_lines(79, 24), std::vector<std::string>{first_part + " (it is 79 x 24)."});
}

}  // namespace
