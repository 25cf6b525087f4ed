#!/usr/bin/env bash
# artview's peak memory with the demo module playing: the program is run in
# tmux on SDL's disk driver (a stand-in for a sound card, at a card's pace),
# the module is picked and plays for a few seconds, and the kernel's peak
# resident size (VmHWM) and heap are read before and after, for the viewer
# and for its player process.
# Usage: bench/music/peak_memory.sh ARTVIEW [DEMO_DIR]
set -euo pipefail
program="$(realpath "$1")"
demo="$(realpath "${2:-$(dirname "$0")/../../demo}")"
session=mem
. "$(dirname "$0")/../../tests/tmux_session.sh"
cp -R "$demo/." "$work/"
t -f /dev/null new-session -d -s mem -x 80 -y 25 \
  "cd $work && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec $program"
wait_for "Select Sound Output"
pid="$(t display -p -t mem '#{pane_pid}')"
t send-keys -t mem 2
wait_for "Play Mod"
report() {
  local what="$1" of="${2:-$pid}"
  awk -v w="$what" '/^VmHWM|^VmRSS|^VmData/ { printf "%-30s %s %s %s\n", w, $1, $2, $3 }' "/proc/$of/status"
}
report "menu, no music:"
t send-keys -t mem 1
wait_for "QUORVANE"
t send-keys -t mem Enter
wait_for "Play Mod"
sleep 3
report "module playing 3 s:"
player="$(pgrep -P "$pid")"
report "its player process:" "$player"
t send-keys -t mem 2
sleep 0.5
report "after stop:"
t send-keys -t mem 9
