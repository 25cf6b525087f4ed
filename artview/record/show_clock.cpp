/*
 * Turns the console's present, poll and sleep calls into timed updates for a sink, on a clock that
 * moves only in sleep_until_ns. present either draws at once or leaves the screen marked dirty;
 * tick, run by polls and sleeps, later draws what was held back and turns the blink phase. The
 * console given to present is kept by pointer and read again then, so it must still exist.
 */
#include "show_clock.h"

#include <algorithm>
#include <limits>

#include "console/program.h"

namespace artview {

void ShowClock::draw(const console::TextConsole& con) {
  dirty_ = false;
  last_present_ns_ = clock_ns_;
  // The whole screen, however wide: the recording's canvas is.
  const console::ScreenCells& screen = con.screen_cells;
  frame_.width = screen.width();
  frame_.cells.resize(screen.size());
  bool blink = false;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    console::ScreenCell c = screen[i];
    if (!con.ice_colours) {
      const bool blinking = (c.attr & 0x80) != 0;
      blink = blink || blinking;
      c.attr &= 0x7F;
      if (blinking && !blink_shown_) c.ch = console::ascii::space;
    }
    frame_.cells[i] = c;
  }
  has_blink_ = blink;
  if (const console::CellColours* colours = screen.colours()) {
    frame_.colours.assign(colours, colours + screen.size());
  } else {
    frame_.colours.clear();
  }
  // Window edge and cursor both count from 1, so two ones come off: left 1 and cursor_x 1 give
  // column 0.
  const int x = con.window_rect.left + con.cursor_x - 2;
  const int y = con.window_rect.top + con.cursor_y - 2;
  const bool visible = console::cursor_visible(con.cursor_shape) && x >= 0 && x < frame_.width;
  ShowUpdate u;
  u.at_ns = clock_ns_;
  u.frame = &frame_;
  u.cursor_x = visible ? x : -1;
  u.cursor_y = visible ? y : -1;
  sink_.update(u);
}

void ShowClock::present(const console::TextConsole& con, bool force) {
  last_con_ = &con;
  // A poll since the last present earns the shorter interval. Each present uses the flag up, even
  // one that is held back.
  const std::int64_t interval = polled_ ? show_frame_ns : show_mid_step_frame_ns;
  polled_ = false;
  if (!force && clock_ns_ - last_present_ns_ < interval) {
    dirty_ = true;
    return;
  }
  draw(con);
}

void ShowClock::tick() {
  if (has_blink_ && clock_ns_ - last_blink_ns_ >= show_blink_half_ns) {
    blink_shown_ = !blink_shown_;
    last_blink_ns_ = clock_ns_;
    dirty_ = true;
  }
  if (dirty_ && last_con_ && clock_ns_ - last_present_ns_ >= show_mid_step_frame_ns) draw(*last_con_);
}

std::optional<console::Key> ShowClock::poll_key() {
  polled_ = true;
  tick();
  return std::nullopt;
}

console::Key ShowClock::wait_key(const console::TextConsole&) {
  console::end_program(1, console::program_name() + ": a recording cannot wait for a key");
}

void ShowClock::sleep_until_ns(std::int64_t deadline_ns) {
  // The waits of a terminal's sleep, each at the time its work falls due.
  constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  for (;;) {
    std::int64_t due = never;
    if (dirty_ && last_con_) due = last_present_ns_ + show_mid_step_frame_ns;
    if (has_blink_) due = std::min(due, last_blink_ns_ + show_blink_half_ns);
    if (due > deadline_ns) break;
    // Each pass draws or turns the blink, which moves its due time on, so the loop ends. Work
    // already overdue never takes the clock back.
    clock_ns_ = std::max(clock_ns_, due);
    tick();
  }
  clock_ns_ = std::max(clock_ns_, deadline_ns);
}

}  // namespace artview
