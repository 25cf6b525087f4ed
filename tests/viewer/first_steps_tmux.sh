#!/usr/bin/env bash
# The README's first steps on a copy of the demo gallery, started as
# tools/run-demo starts it (artview in the folder, the folder given): the
# sound menu takes 5 without Enter, command 5 lists every piece of the
# gallery (the group's .QzN and the .ANS), a pace outside 1-4 is said so,
# and 9 leaves. Then --mask overrules the first mask, and without a folder
# the group's own *.QzN stays.
set -euo pipefail
program="$1"
gallery="$2"
session=steps
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
cp "$gallery"/*.QzN "$gallery"/*.ANS "$work/dir/"

# start ARGS...: artview in the gallery copy with those arguments.
start() {
  stop_server
  {
    echo "cd '$work/dir'"
    printf 'SDL_AUDIODRIVER=dummy %q' "$program"
    for arg in "$@"; do printf ' %q' "$arg"; done
    echo
    echo 'echo "code=$?"'
    echo 'exec cat >/dev/null'  # the pane and its exit line stay until the server goes
  } >"$work/run.sh"
  t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
}
# listed: the names in the picker's box, one a line.
listed() { t capture-pane -p -t "$session" | sed -n '3,24p' | cut -c36-49 | tr -d '│║═─┌┐└┘╔╗╚╝█▓▒░ ' | grep -v '^$' | sort; }

# shows_list "NAMES ": command 5 lists exactly NAMES; Esc goes back to the menu.
shows_list() {
  t send-keys -t "$session" 5
  wait_for "Choose An Ansi"
  wait_for "${1%% *}"
  [ "$(listed | tr '\n' ' ')" = "$1" ] || fail "listed: $(listed | tr '\n' ' '), not $1"
  t send-keys -t "$session" Escape
  wait_for "Your Command"
}
# leaves: 9 ends the viewer with exit code 0.
leaves() {
  t send-keys -t "$session" 9
  wait_for "code=0"
}

start .
wait_for "Select Sound Output"
wait_for "5 - No Sound"
t send-keys -t "$session" 5
wait_for "Your Command"
shows_list "CHART MOTION QUORVANE WELCOME "

t send-keys -t "$session" 4
wait_for "What Speed"
t send-keys -t "$session" 16 Enter
wait_for "16 is not a pace from 1 to 4: pictures now show as fast as at 4"
wait_for "Press [Enter] :"
t send-keys -t "$session" Enter
wait_for "Your Command"
leaves

# lists_at_first "NAMES " ARGS...: started with ARGS, command 5 lists NAMES.
lists_at_first() {
  local expected="$1"
  shift
  start "$@"
  answer_sound_menu
  wait_for "Your Command"
  shows_list "$expected"
  leaves
}
lists_at_first "WELCOME " --mask '*.ANS' .
lists_at_first "CHART MOTION QUORVANE "
echo "first steps: ok"
