// Shared set-up of the application tests: a fresh headless console and a
// fresh joinform state for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "joinform/application/record.h"

namespace qz_test {

class JoinformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::start_console(hb);
    // A polling wait that the script can never end fails instead of hanging.
    hb.idle_poll_limit = 20000;
    joinform::joinform_state = joinform::JoinformState{};
    joinform::joinform_state.slide_pace = 7;
  }

  console::HeadlessBackend hb;
  console::TextConsole& con = console::text_console;
  joinform::ApplicationRecord& app = joinform::joinform_state.application;
  joinform::KeyWaitAnimation& anim = joinform::joinform_state.key_wait;

  std::string row(int y) { return console::row_text(con, y); }
  std::string cells(int x1, int x2, int y) { return console::cells_text(con, x1, x2, y); }
  std::uint8_t attr(int x, int y) { return console::cell_at(x, y).attr; }
  std::pair<int, int> cursor() { return {console::where_x(), console::where_y()}; }
};

}  // namespace qz_test
