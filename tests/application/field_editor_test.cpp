#include "joinform/application/field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "joinform/application/key_wait.h"
#include "support.h"

using namespace joinform;
using namespace cp437::literals;
using qz_test::JoinformTest;

namespace {

class FieldEditor : public JoinformTest {
 protected:
  // A light-grey field of dots at columns 10-19 of row 12, cursor on its start.
  void SetUp() override {
    JoinformTest::SetUp();
    restart_key_wait();
    for (int x = 10; x <= 19; ++x) console::cell_at(x, 12) = {'.', 0x78};
    console::set_text_background(7);
    console::set_text_color(8);
    console::goto_xy(10, 12);
  }
  std::string field() { return cells(10, 19, 12); }
};

struct EditCase {
  const char* what;
  std::string initial;
  int max_length;
  std::string keys;  // CP437 bytes; "\x01" marks an extended key, the next byte its scan code
  std::string result;
  std::string shown;  // columns 10-19 afterwards, UTF-8
};

TEST_F(FieldEditor, KeysAndResults) {
  // clang-format off
  const EditCase cases[] = {
      {"Enter first returns the initial text", "Bob", 10, "\r", "Bob", "Bob......."},
      {"Backspace on empty writes nothing", "", 5, "\b\b\r", "", ".........."},
      {"typing appends at the cursor", "", 10, "abc\r", "abc", "abc......."},
      {"Backspace blanks the last character", "abc", 10, "\b\bx\r", "ax", "ax ......."},
      {"typing past max_length is dropped", "", 4, "abcdef\r", "abcd", "abcd......"},
      {"an initial text at max_length takes nothing", "abcd", 4, "xy\r", "abcd", "abcd......"},
      {"an initial text beyond max_length shows whole", "abcdef", 4, "z\bz\bq\bq\r", "abcq", "abcq  ...."},
      {"Up and Down type H and P", "", 10, "\x01\x48\x01\x50\r", "HP", "HP........"},
      {"other extended keys type their scan code", "", 10, "\x01\x3B\x01\x4B\r", ";K", ";K........"},
      {"Esc, Tab and control keys are ignored, 127 is a glyph", "", 10,
       "a\x1b\t\x02" + std::string("⌂b"_cp437) + "\r", std::string("a⌂b"_cp437), "a⌂b......."},
      {"markup escape and field dot are plain text", "", 10,
       std::string("ΘF·"_cp437) + "\r", std::string("ΘF·"_cp437), "ΘF·......."},
  };
  // clang-format on

  for (const EditCase& c : cases) {
    SetUp();
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == '\x01' && i + 1 < c.keys.size()) {
        hb.press_extended(static_cast<std::uint8_t>(c.keys[++i]));
      } else {
        hb.type(std::string(1, c.keys[i]));
      }
    }
    EXPECT_EQ(edit_field(c.initial, c.max_length), c.result) << c.what;
    EXPECT_EQ(field(), c.shown) << c.what;
    EXPECT_TRUE(hb.script.empty()) << c.what << ": editing ends only with Enter";
  }
}

TEST_F(FieldEditor, WhiteTextOnTheCallersBackgroundCursorOnlyWhileEditing) {
  console::CursorShape during{};
  bool polled = false;
  hb.on_idle_poll = [&](console::HeadlessBackend& b) {
    if (polled) return;
    polled = true;
    during = con.cursor_shape;
    b.type("y\r");
  };
  console::hide_cursor();
  hb.type("x");
  EXPECT_EQ(edit_field("ab", 10), "abxy");
  EXPECT_EQ(during, (console::CursorShape{5, 6}));
  EXPECT_FALSE(console::cursor_visible(con.cursor_shape));
  for (int x = 10; x <= 13; ++x) EXPECT_EQ(attr(x, 12), 0x7F) << x;
  EXPECT_EQ(attr(14, 12), 0x78);
  EXPECT_EQ(cursor(), (std::pair{14, 12}));
}

TEST_F(FieldEditor, EveryKeyCostsAtLeastOneAnimationStep) {
  hb.type("ab\b\r");  // all waiting before the editor starts
  const std::int64_t t0 = hb.now_ms();
  edit_field("", 10);
  EXPECT_EQ(anim.slide_step, 5) << "four keys, four slide steps";
  EXPECT_EQ(hb.now_ms() - t0, 40) << "ten 1 ms pauses a step";
}

}  // namespace
