// The music's screens on the headless console: the sound output menu, the
// play command and the volume prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "artview/music.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/headless.h"
#include "music/minimod.h"
#include "music_support.h"

namespace {

using console::row_attrs;
using console::row_text;
using console::text_console;

// What the screen showed at one wait for a key.
struct Wait {
  std::string screen;
  std::string first_row_attrs;
  int x = 0;
  int y = 0;

  std::string row(int y_row) const {  // 1-based, trailing blanks removed
    // Each row takes 81 characters, its 80 cells and one separator, so row 2 starts at offset 81.
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is an empty string.
    std::string r = screen.substr(static_cast<std::size_t>(y_row - 1) * 81, 80);
    return r.erase(r.find_last_not_of(' ') + 1);
  }
};

class MusicScreens : public ::testing::Test {
 protected:
  // The viewer is a global that outlives a test, so it is reset here; otherwise the device, module
  // name or volume answer of one test would carry into the next.
  void SetUp() override {
    console::start_console(hb);
    artview::viewer = artview::ViewerState{};
    artview::viewer.sound_device = minimod::device_none;
    // The sound menu tries the chosen output: SDL's disk driver is one
    // that opens.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // setenv copies its value, so the temporary path string may die at the end of the statement.
    setenv("SDL_DISKAUDIOFILE", (scratch.path() / "out.raw").c_str(), 1);
    minimod::minimod_init();
  }
  void TearDown() override {
    // Shutdown comes first, while the output file's directory still exists: `scratch` is a member
    // and is destroyed only after TearDown.
    minimod::minimod_shutdown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  // At each wait: `look` sees the screen, then the next step's keys are typed.
  void script(std::vector<std::function<void(console::HeadlessBackend&)>> steps,
              std::function<void()> look = {}) {
    // A new script replaces the old steps, used or not, and starts from the first. It leaves
    // `waits` alone, so a test that runs several scripts clears `waits` itself before it counts
    // again.
    steps_ = std::move(steps);
    next_ = 0;
    hb.on_wait = [this, look](console::HeadlessBackend& b) {
      // The snapshot is taken before `look` and before the keys, so what `look` writes on the
      // screen can show up only in the next wait's snapshot.
      waits.push_back({console::screen_text(text_console), row_attrs(text_console, 1), console::where_x(),
                       console::where_y()});
      if (look) look();
      // Once the steps run out, a further wait is still recorded but gets no keys. The size checks
      // on `waits` therefore count surplus waits too.
      if (next_ < steps_.size()) steps_[next_++](b);
    };
  }
  static std::function<void(console::HeadlessBackend&)> type(std::string text) {
    // The text is captured by value because the step runs long after this call has returned.
    return [text](console::HeadlessBackend& b) { b.type(text); };
  }

  console::HeadlessBackend hb;
  music_test::ScratchDir scratch;
  std::vector<Wait> waits;

 private:
  std::vector<std::function<void(console::HeadlessBackend&)>> steps_;
  std::size_t next_ = 0;
};

TEST_F(MusicScreens, SoundMenuShowsTheOutputsAndWaitsBetweenTheBrackets) {
  script({type("2")});
  artview::choose_sound_output();
  ASSERT_EQ(waits.size(), 1u);
  const char* rows[] = {"Select Sound Output - [ ]",
                        "",
                        "1 - PC Scweeler",
                        "2 - Soundblaster or Compatible",
                        "3 - Disney's Sound Source",
                        "4 - D/A Converter on LPT1",
                        "5 - No Sound",
                        ""};
  for (int y = 1; y <= 8; ++y) EXPECT_EQ(waits[0].row(y), rows[y - 1]) << "row " << y;
  // The title's opening bracket is in column 23 and the closing one in column 25, so the cursor
  // sits on the blank between them.
  EXPECT_EQ(waits[0].x, 24);
  EXPECT_EQ(waits[0].y, 1);
  // Magenta title, light blue entries.
  std::string magenta;
  // row_attrs gives two hex digits a cell, so the 25 cells of the title make 50 characters.
  for (int i = 0; i < 25; ++i) magenta += "05";
  EXPECT_EQ(row_attrs(text_console, 1).substr(0, 2 * 25), magenta);
  for (int row = 3; row <= 7; ++row) EXPECT_EQ(row_attrs(text_console, row).substr(0, 2), "09") << row;
}

TEST_F(MusicScreens, SoundMenuKeysChooseTheDevice) {
  struct Case {
    char key;
    std::int16_t device;
  };
  // Device numbers don't follow the menu's order: key 3 gives 11 and key 4 gives 1, so the key
  // can't be turned into a device by subtraction.
  const Case cases[] = {{'1', 0}, {'2', 7}, {'3', 11}, {'4', 1}, {'5', 15}};
  for (const Case& c : cases) {
    waits.clear();
    // The key is queued before the call, so no script is needed here.
    hb.type(std::string(1, c.key));
    artview::choose_sound_output();
    EXPECT_EQ(artview::viewer.sound_device, c.device) << c.key;
  }
}

TEST_F(MusicScreens, SoundMenuRedrawsOnAnyOtherKey) {
  // Before each key the test scribbles on the screen: a redraw wipes it.
  script({type("x"), type("6"), type("0"), type("\x1b"),
          [](console::HeadlessBackend& b) { b.press_extended(59); }, type("\r"), type("4")},
         [] { console::cell_at(40, 12).ch = '#'; });
  artview::choose_sound_output();
  // Six keys that choose nothing, Esc, an extended key and Enter among them, and then the 4 that
  // ends the menu: one wait for each.
  ASSERT_EQ(waits.size(), 7u);
  // The first snapshot precedes any scribble; the six after it are the ones that prove the redraw.
  for (const Wait& w : waits) {
    EXPECT_EQ(w.screen.substr(0, 25), "Select Sound Output - [ ]");
    EXPECT_EQ(w.screen.find('#'), std::string::npos) << "not redrawn:\n" << w.screen;
    EXPECT_EQ(w.x, 24);
    EXPECT_EQ(w.y, 1);
  }
  EXPECT_EQ(artview::viewer.sound_device, minimod::device_dac_lpt1);
}

TEST_F(MusicScreens, SoundMenuSaysOnceWhenTheOutputFallsBackToSilence) {
  struct Case {
    const char* driver;
    const char* key;
    bool said;
  };
  const Case cases[] = {{"no-such-driver", "2", true},
                        {"no-such-driver", "1", true},
                        {"no-such-driver", "5", false},  // no sound asked for
                        {"disk", "2", false},            // a device that opens
                        {"dummy", "3", false}};          // silence asked for by name
  for (const Case& c : cases) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    waits.clear();
    // The Enter is used only when the message is held. In the other cases it stays untyped and the
    // next script drops it.
    script({type(c.key), type("\r")});
    artview::choose_sound_output();
    const std::string what = std::string(c.driver) + " " + c.key;
    // One wait is the menu alone; a second is the message held on the screen. A count of two also
    // shows that the message came once.
    ASSERT_EQ(waits.size(), c.said ? 2u : 1u) << what;
    if (!c.said) continue;
    EXPECT_EQ(waits[1].row(1), "Select Sound Output - [ ]") << "under the menu, which stays";
    EXPECT_EQ(waits[1].row(9), "No sound device found: music will be silent") << what;
    EXPECT_NE(waits[1].row(25).find("Enter"), std::string::npos) << "held until Enter";
  }
}

TEST_F(MusicScreens, PlayWithoutModulesReportsNotAMod) {
  script({type("\r")});
  artview::play_module();
  // With no module to list there is no picker, so the only wait is the prompt under the message.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].row(1), "Not a mod");
  EXPECT_EQ(waits[0].first_row_attrs.substr(0, 2), "07") << "light grey when nothing matched";
  EXPECT_NE(waits[0].screen.rfind("Enter"), std::string::npos) << "held with the press-Enter prompt";
  EXPECT_EQ(artview::viewer.module_name, "?");
  EXPECT_EQ(artview::last_play.play_status, minimod::status_not_a_module);
  EXPECT_FALSE(minimod::minimod_state().playing);
}

TEST_F(MusicScreens, PlayPicksAModuleAndStartsItAtFullVolume) {
  music_test::write_file("STEADY.MOD", modgen::write_mod(music_test::steady_module()));
  music_test::write_file("notes.txt", std::string("not listed"));
  // Low volumes are set first, so that full volume afterwards can only come from play_module and
  // not from an earlier state.
  minimod::minimod_set_volumes(3, 3, 3, 3);
  script({type("\r")});
  artview::play_module();
  ASSERT_EQ(waits.size(), 1u) << "no prompt after a module that plays";
  EXPECT_EQ(waits[0].screen.substr(0, 14), "Choose A Mod :");
  EXPECT_NE(waits[0].screen.find("STEADY"), std::string::npos);
  EXPECT_EQ(waits[0].screen.find("notes"), std::string::npos);
  EXPECT_EQ(artview::viewer.module_name, "STEADY.MOD");
  EXPECT_EQ(artview::last_play.play_status, minimod::status_playing);
  EXPECT_EQ(artview::last_play.mixing_rate, 8000);
  EXPECT_EQ(artview::last_play.slide_switch, 0);
  EXPECT_EQ(artview::last_play.song_end_mode, 4);
  EXPECT_TRUE(minimod::minimod_state().playing);
  // The four channel volumes are packed one byte each, 255 in all four.
  EXPECT_EQ(minimod::minimod_state().volumes, 0xFFFFFFFFu);
  // This reads the live console after the return, not a snapshot: the picker must have been wiped.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(text_console, row), "") << row;

  // Playing again stops the first module, so it is never "Already playing".
  waits.clear();
  script({type("\r")});
  artview::play_module();
  EXPECT_EQ(artview::last_play.play_status, minimod::status_playing);
  EXPECT_EQ(waits.size(), 1u);
}

TEST_F(MusicScreens, PlayAfterEscOrOnAFileThatIsNoModule) {
  music_test::write_file("JUNK.MOD", std::string(3000, 'j'));
  // Esc leaves the picker without a choice, Enter takes the junk file; both must end in the same
  // message and status.
  for (const char* key : {"\x1b", "\r"}) {
    waits.clear();
    script({type(key), type("\r")});
    artview::play_module();
    ASSERT_EQ(waits.size(), 2u) << "picker, then the press-Enter prompt";
    EXPECT_EQ(waits[1].row(1), "Not a mod");
    EXPECT_EQ(waits[1].first_row_attrs.substr(0, 2), "0F") << "white on black after a drawn list";
    EXPECT_EQ(artview::last_play.play_status, minimod::status_not_a_module);
  }
}

TEST_F(MusicScreens, PlayOfAModuleTooLargeToHoldReportsOutOfMemory) {
  music_test::write_file("HUGE.MOD", modgen::write_mod(music_test::steady_module()));
  // The good module stays at the front and the file grows with zero bytes to one past the limit,
  // so it is the size that is refused, not the contents.
  std::filesystem::resize_file("HUGE.MOD", minimod::module_size_limit + 1);  // sparse: costs no disk
  script({type("\r"), type("\r")});
  artview::play_module();
  ASSERT_EQ(waits.size(), 2u) << "picker, then the press-Enter prompt";
  EXPECT_EQ(waits[1].row(1), "Out of memory");
  EXPECT_EQ(waits[1].first_row_attrs.substr(0, 2), "0F");
  EXPECT_EQ(artview::last_play.play_status, minimod::status_out_of_memory);
  EXPECT_FALSE(minimod::minimod_state().playing);
}

TEST_F(MusicScreens, VolumePromptTakesANumberForAllChannels) {
  struct Case {
    std::string line;
    std::int16_t answer;
    std::uint32_t volumes;
  };
  // The answer keeps the whole number, but each channel takes only its low byte: 300 is 0x12C and
  // gives 0x2C, and -1 gives 0xFF, full volume. In "12 34" the blank ends the number and the rest
  // is ignored.
  const Case cases[] = {
      {"300\r", 300, 0x2C2C2C2Cu}, {"  12 34\r", 12, 0x0C0C0C0Cu}, {"-1\r", -1, 0xFFFFFFFFu}, {"0\r", 0, 0u}};
  for (const Case& c : cases) {
    waits.clear();
    script({type(c.line)});
    console::clear_window();
    artview::ask_volume();
    ASSERT_EQ(waits.size(), 1u) << c.line;
    EXPECT_EQ(waits[0].screen.substr(0, 80),
              "What Volume Would You Like The Mod To Play At [0(Silence)-255(Max)] : [   ]     ");
    // Column 71 holds the opening bracket, so 72 is the first of the three cells for the answer.
    EXPECT_EQ(waits[0].x, 72);
    EXPECT_EQ(waits[0].y, 1);
    EXPECT_EQ(row_attrs(text_console, 1).substr(0, 2), "05");
    // Columns count from 1 but the attribute string from 0, so column 72 starts at 2 * 71.
    EXPECT_EQ(row_attrs(text_console, 1).substr(2 * 71, 2), "07") << "the answer in light grey";
    EXPECT_EQ(artview::viewer.volume_answer, c.answer) << c.line;
    EXPECT_EQ(minimod::minimod_state().volumes, c.volumes) << c.line;
  }
}

TEST_F(MusicScreens, VolumePromptWaitsOnBlankLinesAndRefusesOtherAnswers) {
  minimod::minimod_set_volumes(9, 9, 9, 9);
  // The refused answers are a word, a number too big for the 16-bit answer, and digits with a
  // letter attached. The last differs from "12 34", where a blank follows the digits.
  script({type("\r"), type("   \r"), type("loud\r"), type("99999\r"), type("12x\r"), type("200\r")});
  console::clear_window();
  artview::ask_volume();
  ASSERT_EQ(waits.size(), 6u);
  // Blank lines wait on below the prompt...
  EXPECT_EQ(waits[1].y, 2);
  EXPECT_EQ(waits[2].y, 3);
  // ...a refused answer asks again on a cleared screen.
  for (std::size_t i : {3u, 4u, 5u}) {
    EXPECT_EQ(waits[i].x, 72) << i;
    EXPECT_EQ(waits[i].y, 1) << i;
    // Offset 81 is the start of row 2.
    EXPECT_EQ(waits[i].screen.substr(81, 80), std::string(80, ' ')) << i;
  }
  EXPECT_EQ(artview::viewer.volume_answer, 200);
  // 200 is 0xC8, repeated for the four channels.
  EXPECT_EQ(minimod::minimod_state().volumes, 0xC8C8C8C8u);
}

}  // namespace
