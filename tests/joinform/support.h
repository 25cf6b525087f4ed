// Shared helpers of joinform's presentation tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "joinform/application/record.h"

namespace jtest {

using console::ScreenCell;
using console::text_console;

// A fresh console and a fresh joinform state for every test.
class JoinformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::start_console(hb);
    joinform::joinform_state = joinform::JoinformState{};
  }

  console::HeadlessBackend hb;

  static std::string text(int x1, int x2, int y) { return console::cells_text(text_console, x1, x2, y); }
  static std::string row(int y) { return console::row_text(text_console, y); }
  static const ScreenCell& cell(int x, int y) { return console::cell_at(x, y); }
  // The attributes of columns x1-x2 of row y, two hex digits each.
  static std::string attrs(int x1, int x2, int y) {
    return console::row_attrs(text_console, y)
        .substr(static_cast<std::size_t>(2 * (x1 - 1)), static_cast<std::size_t>(2 * (x2 - x1 + 1)));
  }
  // n copies of a two-digit attribute, for attrs() comparisons.
  static std::string same(std::string_view attr, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += attr;
    return out;
  }
  static std::vector<ScreenCell> cells() {
    return {text_console.screen_cells.begin(), text_console.screen_cells.end()};
  }
  static void fill_screen(ScreenCell c) { text_console.screen_cells.fill(c); }
};

inline std::string cp(std::string_view utf8) { return std::string(*cp437::from_utf8(utf8)); }

}  // namespace jtest

using console::ScreenCell;
using console::text_console;
