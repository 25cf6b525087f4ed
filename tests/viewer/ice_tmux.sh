#!/usr/bin/env bash
# iCE colours in a real terminal: a piece whose SAUCE asks for them keeps
# its blink-bit cells steady (their background bright), one without blinks
# them, and --blink blinks even the iCE piece.
set -euo pipefail
program="$1"
session=ice
. "$(dirname "$0")/../tmux_session.sh"
. "$(dirname "$0")/sauce_fixture.sh"
mkdir "$work/dir"
{ printf '\e[5;41mSTEADY\x1a'; sauce_record "Ice" "kfx" "Quorvane" 1; } >"$work/dir/ICE.ANS"
{ printf '\e[5;41mBLINKS\x1a'; sauce_record "Plain" "kfx" "Quorvane" 0; } >"$work/dir/PLAIN.ANS"

# Samples row 1 for about 1.5 s: "steady" when TEXT was always there,
# "blinks" when it also went dark.
watch_row1() {
  local on=0 off=0
  for _ in $(seq 1 30); do
    if [[ "$(screen_row 1)" == *"$1"* ]]; then on=1; else off=1; fi
    sleep 0.05
  done
  [ $on = 1 ] || fail "never saw $1"
  if [ $off = 1 ]; then echo blinks; else echo steady; fi
}
# view NAME INDEX: command 5, the INDEX-th name of the list (0-based).
view() {
  t send-keys -t "$session" 8
  wait_for "Enter a FileSpec"
  t send-keys -t "$session" "$1" Enter
  wait_for "Your Command"
  t send-keys -t "$session" 5
  wait_for "Choose An Ansi"
  t send-keys -t "$session" Enter
  wait_for "Press [Enter] :"
}
run() {  # the program with the given options, in the test folder
  cat >"$work/run.sh" <<SH
cd "$work/dir"
SDL_AUDIODRIVER=dummy "$program" $*
echo "code=\$?"
echo DONE
sleep 30
SH
  stop_server
  t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
  answer_sound_menu
  wait_for "Your Command"
}

run
view ICE.ANS
[ "$(watch_row1 STEADY)" = steady ] || fail "the iCE piece blinked"
t send-keys -t "$session" Enter
wait_for "Your Command"
view PLAIN.ANS
[ "$(watch_row1 BLINKS)" = blinks ] || fail "the piece without iCE did not blink"
t send-keys -t "$session" Enter
wait_for "Your Command"

run --blink
view ICE.ANS
[ "$(watch_row1 STEADY)" = blinks ] || fail "--blink did not blink the iCE piece"
t send-keys -t "$session" Enter
wait_for "Your Command"
t send-keys -t "$session" 9
wait_for DONE

run --ice
view PLAIN.ANS
[ "$(watch_row1 BLINKS)" = steady ] || fail "--ice blinked"
echo "ice tmux test passed"
