// The seam between the console's operations and the outside world.
#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"

namespace console {

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the cells and the cursor. force: the program is about to block
  // for a key; otherwise the backend may skip the update to keep to about
  // 60 updates a second.
  virtual void present(const TextConsole& con, bool force) = 0;

  // A key that has arrived by now, without waiting.
  virtual std::optional<Key> poll_key() = 0;
  // Waits until a key arrives and returns it.
  virtual Key wait_key(const TextConsole& con) = 0;

  // Monotonic time and an absolute sleep on the same clock.
  virtual std::int64_t now_ns() = 0;
  virtual void sleep_until_ns(std::int64_t deadline_ns) = 0;

  // The PC speaker when no audio device takes it.
  virtual void tone(int hz) = 0;
  virtual void tone_off() = 0;

  // The columns it shows of a screen wider than 80 (the terminal's width;
  // 80 where it cannot show more).
  virtual int view_columns() const { return screen_width; }
  // The screen was reset by a text-mode change.
  virtual void text_mode_changed(int /*mode*/) {}

  // Hands the terminal to an outside program and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace console
