#!/usr/bin/env bash
# The helper in a real terminal: Ctrl+Z with a module playing stops the
# helper with the job and fg lets the music go on; a SIGCONT that no stop
# came before changes nothing; command 7 shows a picture drawn by the
# helper in block symbols until a key and the menu comes back; artview
# PICTURE shows just that picture; a helper its filter kills leaves the
# viewer as any dead helper does.
# Usage: helper_tmux.sh ARTVIEW PICGEN DEMO_DIR
set -euo pipefail
program="$(realpath "$1")"
picgen="$(realpath "$2")"
demo="$3"
session=helper
. "$(dirname "$0")/../tmux_session.sh"

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
wait_growth() {
  local from
  from="$(size_of "$audio")"
  for _ in $(seq 1 200); do
    [ "$(size_of "$audio")" -gt $((from + 20000)) ] && return 0
    sleep 0.05
  done
  fail "no music reached the device"
}
state_of() { ps -o stat= -p "$1" 2>/dev/null | cut -c1; }
wait_state() {
  for _ in $(seq 1 100); do
    [ "$(state_of "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "process $1 is in state '$(state_of "$1")', not $2"
}

mkdir "$work/gallery" "$work/pics"
cp "$demo/QUORVANE.MOD" "$work/gallery/"
"$picgen" "$work/pics"
cp "$work/pics/VGA.PCX" "$work/gallery/"
audio="$work/audio.raw"

# A shell with job control, and the viewer started from it.
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "env -i PATH=$PATH TERM=xterm-256color LC_ALL=C.UTF-8 PS1='ready> ' bash --norc --noprofile -i"
wait_for "ready>"
t send-keys -t "$session" "cd '$work/gallery' && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$audio' '$program' --graphics=symbols" Enter
wait_for "Select Sound Output - [ ]"
t send-keys -t "$session" 2
wait_for "Your Command"
rm -f "$audio"
t send-keys -t "$session" 1
wait_for "Choose A Mod :"
wait_for "QUORVANE"
t send-keys -t "$session" Enter
wait_for "Your Command"
viewer="$(pgrep -f -n "^$program --graphics=symbols")" || fail "no viewer"
helper="$(pgrep -P "$viewer")" || fail "no helper"
wait_growth

# A SIGCONT without a stop: the music goes on as it was.
kill -CONT "$viewer"
[ "$(state_of "$helper")" != T ] || fail "a SIGCONT stopped the helper"
wait_growth

# Ctrl+Z: the job stops, the helper with it, and the music stays where it was.
t send-keys -t "$session" C-z
wait_for "ready>"
wait_state "$viewer" T
wait_state "$helper" T
# Every thread of the helper stopped (the sound library writes from its
# own): then nothing can reach the device until fg, which a size taken
# between two such checks shows. A stop reaches the threads one by one,
# so wait until it has reached all of them.
all_stopped() {
  local task
  for task in /proc/"$1"/task/*; do
    [ "$(cut -d' ' -f3 <"$task/stat")" = T ] || return 1
  done
}
for _ in $(seq 1 100); do
  all_stopped "$helper" && break
  sleep 0.05
done
all_stopped "$helper" || fail "a thread of the stopped helper still runs"
stopped="$(size_of "$audio")"
all_stopped "$helper" || fail "a thread of the stopped helper runs again"
[ "$(size_of "$audio")" = "$stopped" ] || fail "the music went on while the job was stopped"

# fg: the viewer draws its screen again and the music goes on.
t send-keys -t "$session" fg Enter
wait_for "Your Command"
wait_state "$helper" S
wait_growth
[ "$(pgrep -P "$viewer")" = "$helper" ] || fail "another helper plays after fg"

# Command 7 on a picture: drawn in block symbols, until a key.
t send-keys -t "$session" 7
wait_for "Choose A VGA :"
wait_for "VGA"
t send-keys -t "$session" Enter
wait_for "███"
t capture-pane -p -e -t "$session" | grep -q $'\e\\[[0-9;]*[34]8;5;' ||
  t capture-pane -p -e -t "$session" | grep -q $'\e\\[[0-9;]*[34][0-7]m' || fail "the picture has no colours"
grep -q "Your Command" <<<"$(t capture-pane -p -t "$session")" && fail "the menu shows through the picture"
t send-keys -t "$session" x
wait_for "Your Command"
t send-keys -t "$session" 9
wait_for "ready>"

# artview PICTURE: the picture alone, then the shell as it was.
t send-keys -t "$session" "clear; '$program' --graphics=symbols '$work/pics/GIF.GIF'; echo \"code \$?\"" Enter
wait_for "███"
t send-keys -t "$session" x
wait_for "code 0"
t send-keys -t "$session" "'$program' '$work/pics/NONE.GIF'; echo \"code \$?\"" Enter
wait_for "code 2"
# A helper its filter kills (the test-only hook makes it open a file once
# the song plays): the viewer says nothing more than for any dead helper,
# the menu stays as it was, and the exit is clean.
t kill-session -t "$session"
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work/gallery' && QZ_HELPER_TRY=open SDL_AUDIODRIVER=dummy '$program'; echo \"code \$?\"; sleep 30"
wait_for "Select Sound Output - [ ]"
t send-keys -t "$session" 2
wait_for "Your Command"
menu="$(t capture-pane -p -t "$session")"
t send-keys -t "$session" 1
wait_for "Choose A Mod :"
wait_for "QUORVANE"
t send-keys -t "$session" Enter
wait_for "Your Command"
[ "$(t capture-pane -p -t "$session")" = "$menu" ] || fail "the viewer said something after its helper was killed"
viewer="$(pgrep -f -n "^$program\$")" || fail "no viewer"
# The helper is gone (or a zombie until the viewer's next request reaps it).
live_helpers() { pgrep -P "$viewer" | xargs -r ps -o stat= -p | grep -vc Z || true; }
for _ in $(seq 1 100); do
  [ "$(live_helpers)" = 0 ] && break
  sleep 0.05
done
[ "$(live_helpers)" = 0 ] || fail "the helper lives on after opening a file"
t send-keys -t "$session" 9
wait_for "code 0"
echo "helper terminal test passed"
