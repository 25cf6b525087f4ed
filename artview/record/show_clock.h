// The terminal's way of sending updates, on a virtual clock: the recorder's
// console backend.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/backend.h"
#include "console/screen_diff.h"

namespace artview {

// The whole screen as it is shown, as wide as the screen is (80, or the
// canvas of a wider piece): its cells with blink and iCE resolved
// (foreground in bits 0-3, background in 4-7) and, where the screen has
// one, its true-colour layer, one entry a cell.
struct ShowFrame {
  int width = console::screen_width;
  std::vector<console::ScreenCell> cells;
  std::vector<console::CellColours> colours;  // empty: none
  friend bool operator==(const ShowFrame&, const ShowFrame&) = default;
};

// The true colours of cell i of a frame (none where it has no layer).
inline console::CellColours frame_colours(const ShowFrame& f, std::size_t i) {
  return f.colours.empty() ? console::CellColours{} : f.colours[i];
}

// One update as the terminal would send it: the frame, where the cursor
// is left (-1 when hidden), and when.
struct ShowUpdate {
  std::int64_t at_ns = 0;
  const ShowFrame* frame = nullptr;
  int cursor_x = -1;  // 0-based
  int cursor_y = -1;
};

// What a recording is written through.
class ShowSink {
 public:
  virtual ~ShowSink() = default;
  virtual void update(const ShowUpdate& u) = 0;
  // The show ends at end_ns (the final screen held until then).
  virtual void finish(std::int64_t end_ns) = 0;
};

// A backend with the terminal backend's update rules (at most one update
// a frame while a program asks for keys, one every two frames in the
// middle of a step, blinking cells turned on the blink timer) on a virtual
// clock that sleeps take forward at once. No keys ever arrive.
class ShowClock final : public console::Backend {
 public:
  explicit ShowClock(ShowSink& sink) : sink_(sink) {}

  void present(const console::TextConsole& con, bool force) override;
  std::optional<console::Key> poll_key() override;
  console::Key wait_key(const console::TextConsole& con) override;
  std::int64_t now_ns() override { return clock_ns_; }
  void sleep_until_ns(std::int64_t deadline_ns) override;
  void tone(int) override {}
  void tone_off() override {}

 private:
  void draw(const console::TextConsole& con);
  void tick();

  ShowSink& sink_;
  const console::TextConsole* last_con_ = nullptr;
  ShowFrame frame_;
  std::int64_t clock_ns_ = 0;
  std::int64_t last_present_ns_ = 0;
  std::int64_t last_blink_ns_ = 0;
  bool polled_ = false;
  bool dirty_ = false;
  bool blink_shown_ = true;
  bool has_blink_ = false;
};

// The terminal's pacing of updates, as its backend keeps it.
inline constexpr std::int64_t show_frame_ns = 16'666'667;
inline constexpr std::int64_t show_mid_step_frame_ns = 2 * show_frame_ns;
inline constexpr std::int64_t show_blink_half_ns = 267'000'000;

}  // namespace artview
