/*
 * Plays scripted keys against a virtual clock and dumps the screen as text. The clock advances in
 * wait_key and sleep_until_ns, while poll_key only compares against it. Keys leave strictly from
 * the front of the script, so one with a later time holds back those queued behind it.
 */
#include "console/headless.h"

#include <cstdio>

#include "console/cp437.h"

namespace console {

void HeadlessBackend::type(std::string_view cp437_text, std::int64_t at_ms) {
  for (char c : cp437_text) press(Key{static_cast<std::uint8_t>(c), 0}, at_ms);
}

void HeadlessBackend::press(Key k, std::int64_t at_ms) { script.push_back(TimedKey{at_ms, k}); }

void HeadlessBackend::press_extended(std::uint8_t scan, std::int64_t at_ms) { press(Key{0, scan}, at_ms); }

void HeadlessBackend::present(const TextConsole&, bool) { ++presents; }

std::optional<Key> HeadlessBackend::poll_key() {
  if (script.empty()) {
    ++idle_polls;
    if (on_idle_poll) on_idle_poll(*this);
    // The hook may have added keys, so the script is checked again before giving up.
    if (script.empty()) {
      if (idle_poll_limit > 0 && idle_polls >= idle_poll_limit)
        throw ScriptExhausted{screen_text(text_console)};
      return std::nullopt;
    }
  }
  // A key that is queued but not yet due also ends the run of idle polls.
  idle_polls = 0;
  if (script.front().at_ms * 1'000'000 > clock_ns) return std::nullopt;
  const Key k = script.front().key;
  script.pop_front();
  return k;
}

Key HeadlessBackend::wait_key(const TextConsole& con) {
  ++waits;
  if (on_wait) on_wait(*this);
  if (script.empty()) throw ScriptExhausted{screen_text(con)};
  const TimedKey next = script.front();
  script.pop_front();
  // Jumps to the key's arrival time; an overdue key leaves the clock alone, so time does not run
  // backwards.
  if (next.at_ms * 1'000'000 > clock_ns) clock_ns = next.at_ms * 1'000'000;
  return next.key;
}

void HeadlessBackend::sleep_until_ns(std::int64_t deadline_ns) {
  ++sleeps;
  if (deadline_ns > clock_ns) clock_ns = deadline_ns;
}

std::string cells_text(const TextConsole& con, int x1, int x2, int y) {
  std::string out;
  for (int x = x1; x <= x2; ++x) {
    // Coordinates are 1-based: column 3 of row 2 on an 80-column screen is index 82.
    const ScreenCell& c =
        con.screen_cells[static_cast<std::size_t>((y - 1) * con.screen_cells.width() + x - 1)];
    out += cp437::encode_utf8(cp437::to_unicode[c.ch]);
  }
  return out;
}

std::string row_text(const TextConsole& con, int y) {
  // An all-blank row brings last down to 0, and cells_text then returns an empty string.
  int last = con.screen_cells.width();
  while (last >= 1 &&
         con.screen_cells[static_cast<std::size_t>((y - 1) * con.screen_cells.width() + last - 1)].ch == ' ')
    --last;
  return cells_text(con, 1, last, y);
}

std::string row_attrs(const TextConsole& con, int y) {
  std::string out;
  // Two hex digits and the terminating null.
  char buf[3];
  for (int x = 1; x <= con.screen_cells.width(); ++x) {
    std::snprintf(
        buf, sizeof buf, "%02X",
        con.screen_cells[static_cast<std::size_t>((y - 1) * con.screen_cells.width() + x - 1)].attr);
    out += buf;
  }
  return out;
}

std::string screen_text(const TextConsole& con) {
  std::string out;
  for (int y = 1; y <= screen_height; ++y) {
    out += cells_text(con, 1, con.screen_cells.width(), y);
    out += '\n';
  }
  return out;
}

}  // namespace console
