#!/usr/bin/env bash
# The player process in a real terminal: files of other formats and broken
# modules say "Not a mod" and the viewer goes on; a player killed with
# SIGKILL mid-song stops the music, the viewer says nothing and goes on,
# the next Play starts a new player; the exit leaves the terminal as it
# was found and no player behind.
# Usage: music_player_tmux.sh ARTVIEW WRITE_FIXTURES DEMO_DIR
set -euo pipefail
program="$1"
write_fixtures="$2"
demo="$3"
session=player
. "$(dirname "$0")/../tmux_session.sh"

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Waits until the device file has grown by more than $1 bytes past $2.
wait_growth() {
  for _ in $(seq 1 100); do
    [ "$(size_of "$audio")" -gt $(($2 + $1)) ] && return 0
    sleep 0.05
  done
  fail "no music reached the device ($(size_of "$audio") bytes)"
}

mkdir "$work/gallery"
"$write_fixtures" "$work/gallery"
cp "$demo/QUORVANE.MOD" "$work/gallery/"
# The picker's order: the names sorted.
picks=(ASYLUM.MOD DIGI.MOD OVERSIZE.MOD QUORVANE.MOD SIZES.MOD TRUNCATE.MOD)
audio="$work/audio.raw"
cat >"$work/run.sh" <<SH
cd "$work/gallery"
stty -g >"$work/before"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$program"
echo \$? >"$work/code"
stty -g >"$work/after"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
wait_for "Select Sound Output - [ ]"
viewer="$(pgrep -P "$(t display -p -t "$session" '#{pane_pid}')")" || fail "no viewer process"
t send-keys -t "$session" 2
wait_for "Your Command"
rm -f "$audio"  # the sound menu's try of the device

# Picks the module at index $1 of the list.
pick() {
  t send-keys -t "$session" 1
  wait_for "Choose A Mod :"
  wait_for "ASYLUM"
  for _ in $(seq 1 "$1"); do t send-keys -t "$session" Down; done
  t send-keys -t "$session" Enter
}

for i in 0 1 2 4 5; do
  pick "$i"
  wait_for "Not a mod"
  [ "$(screen_row 1)" = "Not a mod" ] || fail "${picks[$i]}: row 1 is '$(screen_row 1)'"
  pgrep -P "$viewer" >/dev/null && fail "${picks[$i]} started a player"
  t send-keys -t "$session" Enter
  wait_for "Your Command"
done
[ -e "$audio" ] && fail "a refused module opened the device"

# The demo module plays in a player process of its own.
pick 3
wait_for "Your Command"
wait_growth 50000 0
player="$(pgrep -P "$viewer")" || fail "no player process"
menu="$(t capture-pane -p -t "$session")"

kill -KILL "$player"
wait_unheld "$audio"
stopped="$(size_of "$audio")"
[ "$(size_of "$audio")" = "$stopped" ] || fail "the music went on after its player died"
[ "$(t capture-pane -p -t "$session")" = "$menu" ] || fail "the viewer said something"
kill -0 "$viewer" || fail "the viewer ended with its player"

# The viewer answers as before, and the next Play starts a new player.
t send-keys -t "$session" 4
wait_for "What Speed Would You Like To View At"
t send-keys -t "$session" 3 Enter
wait_for "Your Command"
pick 3
wait_for "Your Command"
wait_growth 50000 0
second="$(pgrep -P "$viewer")" || fail "no new player"
[ "$second" != "$player" ] || fail "the same player"

t send-keys -t "$session" 9
wait_for "DONE"
[ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code")"
kill -0 "$second" 2>/dev/null && fail "the player outlived the viewer"
cmp -s "$work/before" "$work/after" || fail "terminal settings changed"

# A viewer killed with SIGKILL runs no clean-up: its player ends with it
# all the same.
t kill-session -t "$session"
rm -f "$work/code"
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
wait_for "Select Sound Output - [ ]"
viewer="$(pgrep -P "$(t display -p -t "$session" '#{pane_pid}')")" || fail "no viewer process"
t send-keys -t "$session" 2
wait_for "Your Command"
pick 3
wait_for "Your Command"
player="$(pgrep -P "$viewer")" || fail "no player process"
kill -KILL "$viewer"
for _ in $(seq 1 50); do
  kill -0 "$player" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$player" 2>/dev/null && fail "the player outlived a killed viewer"

# No output that opens: the sound menu says so once, then the menu.
t kill-session -t "$session"
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work/gallery' && SDL_AUDIODRIVER=no-such-driver '$program'; sleep 30"
wait_for "Select Sound Output - [ ]"
t send-keys -t "$session" 1
wait_for "No sound device found: music will be silent"
[ "$(screen_row 9)" = "No sound device found: music will be silent" ] || fail "row 9: $(screen_row 9)"
t send-keys -t "$session" Enter
wait_for "Your Command"
t capture-pane -p -t "$session" | grep -qF "No sound device" && fail "the message stayed"
t send-keys -t "$session" 9
wait_for "Updated On"
echo "music player tmux test passed"
