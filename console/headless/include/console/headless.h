// The headless backend, for tests: a virtual clock, scripted keys with the
// virtual times at which they arrive, and a hook at every wait for a key.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace console {

// The program waited for a key the script does not have.
struct ScriptExhausted {
  std::string screen;  // the screen at that moment, for the failure message
};

class HeadlessBackend final : public Backend {
 public:
  struct TimedKey {
    std::int64_t at_ms = 0;
    Key key;
  };

  std::deque<TimedKey> script;
  // Called whenever the program blocks for a key, before the script is
  // consulted; it may inspect the screen and add keys.
  std::function<void(HeadlessBackend&)> on_wait;
  // A program that polls for its key (key_pressed in a loop, as an animated
  // wait does) never blocks in wait_key. on_idle_poll is called whenever a
  // poll finds the script empty; it may inspect the screen and add keys.
  // When idle_poll_limit is positive, that many such polls in a row throw
  // ScriptExhausted, so a polling program cannot spin forever in a test.
  std::function<void(HeadlessBackend&)> on_idle_poll;
  int idle_poll_limit = 0;
  int idle_polls = 0;  // polls in a row that found the script empty

  std::int64_t clock_ns = 0;
  int waits = 0;           // number of blocking waits so far
  int presents = 0;        // number of (forced or not) updates
  std::vector<int> tones;  // every speaker_tone (hz) and 0 for every off
  int text_mode_changes = 0;
  int suspends = 0;
  int sleeps = 0;  // number of delays that slept (one per delay_ms of 1 ms or more)

  // Adds keys arriving at the given virtual time (default: already there).
  void type(std::string_view cp437_text, std::int64_t at_ms = 0);
  void press(Key k, std::int64_t at_ms = 0);
  void press_extended(std::uint8_t scan, std::int64_t at_ms = 0);
  std::int64_t now_ms() const { return clock_ns / 1'000'000; }

  void present(const TextConsole& con, bool force) override;
  std::optional<Key> poll_key() override;
  Key wait_key(const TextConsole& con) override;
  std::int64_t now_ns() override { return clock_ns; }
  void sleep_until_ns(std::int64_t deadline_ns) override;
  void tone(int hz) override { tones.push_back(hz); }
  void tone_off() override { tones.push_back(0); }
  void text_mode_changed(int) override { ++text_mode_changes; }
  void suspend() override { ++suspends; }
};

// Screen dumps: the oracle of the screen tests.
// One line per row, the glyphs as UTF-8, trailing blanks kept.
std::string screen_text(const TextConsole& con);
// Row y (1-based) as UTF-8, trailing blanks removed.
std::string row_text(const TextConsole& con, int y);
// Row y's attributes as two hex digits per cell, cells separated by nothing.
std::string row_attrs(const TextConsole& con, int y);
// The text of row y from column x1 to x2 inclusive, as UTF-8.
std::string cells_text(const TextConsole& con, int x1, int x2, int y);

}  // namespace console
