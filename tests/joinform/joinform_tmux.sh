#!/usr/bin/env bash
# joinform on a real terminal: the title page, the turning title screen,
# the main menu, the help text to its end and back, and out by Exit with
# exit code 0; a look at the colours of a few cells on the way.
set -euo pipefail
program="$(realpath "$1")"
session=jf
. "$(dirname "$0")/../tmux_session.sh"

screen() { t capture-pane -p ${1:-} -t jf; }

# SGR parameters of a bright colour: 9N where the terminal has 16 colours,
# bold plus 3N where it has 8.
bright() { echo "(9$1|1;3$1|3$1;1)"; }

# The application file, should the program write one, lands in $work.
cat >"$work/run.sh" <<SH
cd "$work"
"$program" --colours=16  # the checks read ANSI colour numbers
echo \$? >"$work/code"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s jf -x 80 -y 25 "bash $work/run.sh"

# The title page: white title on row 2, the prompt waiting on row 14.
wait_for "[1..4] ?"
row2="$(screen -e | sed -n 2p)"
grep -qE $'\e\\[[0-9;]*'"$(bright 7)"$'[0-9;]*m ?The Quorvane Application Generator' <<<"$row2" || fail "title not white: $row2"
screen | sed -n 14p | grep -qF -- "- Select - [1..4] ?" || fail "prompt not on row 14"

# Keys other than 1-4 are ignored.
t send-keys -t jf x Enter 7
sleep 0.3
screen | grep -qF "You are applying" && fail "a key other than 1-4 chose a role"
t send-keys -t jf 2
wait_for "You are applying to Quorvane as a Coder"
wait_for "Loading ..."

# The title screen turns while it waits for a key.
wait_for "Press a key to Continue"
prompt="$(screen -e | sed -n 23p)"
grep -qE $'P\e\\[[0-9;]*'"$(bright 1)"$'[0-9;]*mr\e\\[[0-9;]*31[0-9;]*mess a key' <<<"$prompt" || fail "prompt colours: $prompt"
logo1="$(screen | sed -n 5,11p)"
turned=0
for _ in $(seq 1 30); do
  sleep 0.1
  [ "$(screen | sed -n 5,11p)" != "$logo1" ] && { turned=1; break; }
done
[ $turned = 1 ] || fail "the title logo does not turn"

# Enter ends the marquee and does not reach the menu: the panel shows, not the help.
t send-keys -t jf Enter
wait_for "MAIN MENU"
wait_for "[CR] SELECT"
sleep 0.3
screen | grep -qF "Welcome to the Quorvane" && fail "the key that ended the title reached the menu"
screen | sed -n 13p | grep -qF "» Help File «" || fail "entry 1 not marked"
row20="$(screen -e | sed -n 20p)"
grep -qE $'\e\\[[0-9;]*'"$(bright 5)"$'[0-9;]*mMandatory' <<<"$row20" || fail "Mandatory not light magenta: $row20"
screen | sed -n 20p | grep -qF "Personal Infoform [Mandatory]: Not Filled" || fail "personal status"

# The help text, scrolled to its end mark and left with Esc.
t send-keys -t jf Enter
wait_for "Welcome to the Quorvane Application"
wait_for "[ESC] EXIT"
for _ in $(seq 1 40); do t send-keys -t jf Down; done
wait_for "- EOF -"
screen | sed -n 22p | grep -qF -- "- EOF -" || fail "end mark not on row 22"
t send-keys -t jf Escape
wait_for "[CR] SELECT"
wait_for "» Help File «"
screen | grep -qF "Welcome to the Quorvane" && fail "help text left on the menu"

# Exit; should the file writer ask for an abbreviation, Enter takes none.
t send-keys -t jf Down Down Down
sleep 0.3
screen | sed -n 16p | grep -qF "» Exit «" || fail "Exit not marked"
t send-keys -t jf Enter
for _ in $(seq 1 150); do
  s="$(screen)"
  grep -qF DONE <<<"$s" && break
  if grep -qF "abbreviation do you choose" <<<"$s"; then t send-keys -t jf Enter; sleep 0.5; fi
  sleep 0.1
done
wait_for DONE
[ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code")"
echo "joinform tmux test passed"
