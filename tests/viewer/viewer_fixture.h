// Shared pieces of the viewer tests: a scratch directory to run in, files
// to put there, and a driver that answers the program's waits step by step.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "artview/viewer.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "support/scratch_dir.h"

namespace viewer_test {

// Runs the test inside a fresh directory and goes back afterwards.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    unsetenv("COMSPEC");
    scratch.emplace("viewer_test");
    dir = scratch->path();
  }
  void TearDown() override {
    scratch.reset();
    console::set_farewell({});
  }
  static void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::optional<test_support::ScratchDir> scratch;
  std::filesystem::path dir;
};

// Answers the program's waits for keys: the sound output menu (when the
// program has one) with "No Sound", then each step in turn. A step may
// look at the screen and type what comes next.
struct Driver {
  std::vector<std::function<void(console::HeadlessBackend&)>> steps;
  std::size_t next = 0;

  void attach(console::HeadlessBackend& hb) {
    hb.on_wait = [this](console::HeadlessBackend& b) {
      if (!b.script.empty()) return;
      if (console::row_text(console::text_console, 1).starts_with("Select Sound Output")) {
        b.type("5");
        return;
      }
      if (next < steps.size()) steps[next++](b);
    };
  }
};

struct RunResult {
  int exit_code = -1;
  bool script_ran_out = false;
  std::string screen;  // where the script ran out
};

// The whole program on the headless console, to its end or until the
// driver has nothing more to type.
inline RunResult run_headless(console::HeadlessBackend& hb) {
  RunResult r;
  try {
    artview::run_artview(hb);
  } catch (const console::ProgramExit& e) {
    r.exit_code = e.code;
  } catch (const console::ScriptExhausted& e) {
    r.script_ran_out = true;
    r.screen = e.screen;
  }
  console::run_cleanups();  // as at the program's end: the scratch folder goes, the music stops
  return r;
}

inline std::string row(int y) { return console::row_text(console::text_console, y); }

}  // namespace viewer_test
