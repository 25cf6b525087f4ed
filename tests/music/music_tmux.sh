#!/usr/bin/env bash
# Music in a real terminal: the sound menu, the demo module picked and
# played, then Ctrl+C while it plays: exit code 255, the music stops and
# the terminal is left as it was found.
# Usage: music_tmux.sh ARTVIEW DEMO_DIR
set -euo pipefail
program="$1"
demo="$2"
session=music
. "$(dirname "$0")/../tmux_session.sh"

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# The disk driver stands in for a sound card: it writes the samples to a
# file at the pace a card would take them.
mkdir "$work/gallery"
cp -R "$demo/." "$work/gallery/"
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
t -f /dev/null new-session -d -s music -x 80 -y 25 "bash $work/run.sh"

wait_for "Select Sound Output - [ ]"
t send-keys -t music 2
wait_for "Play Mod"
t send-keys -t music 1
wait_for "Choose A Mod :"
wait_for "QUORVANE"
t send-keys -t music Enter
wait_for "Play Mod"

# The music plays: the device keeps taking samples.
for _ in $(seq 1 100); do
  [ "$(size_of "$audio")" -gt 100000 ] && break
  sleep 0.1
done
first="$(size_of "$audio")"
[ "$first" -gt 100000 ] || fail "no music reached the device ($first bytes)"
[ "$(head -c 100000 "$audio" | tr -d '\000' | wc -c)" -gt 10000 ] || fail "the device got only silence"

t send-keys -t music C-c
for _ in $(seq 1 100); do
  [ -s "$work/code" ] && break
  sleep 0.1
done
[ -s "$work/code" ] || fail "artview did not end after Ctrl+C"
code="$(cat "$work/code")"
[ "$code" = 255 ] || fail "exit code $code, not 255"
wait_for "DONE"

# Nothing more reaches the device once the program has ended: no process
# holds it open any more, and its size stays.
wait_unheld "$audio"
stopped="$(size_of "$audio")"
[ "$(size_of "$audio")" = "$stopped" ] || fail "the music went on after the end"

cmp -s "$work/before" "$work/after" || fail "terminal settings changed: $(cat "$work/before") -> $(cat "$work/after")"
# Back on the normal screen, without the program's leftovers.
t capture-pane -p -t music | grep -qF "Play Mod" && fail "the menu is still on the screen"
echo "music tmux test passed"
