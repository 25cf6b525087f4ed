#!/usr/bin/env bash
# The console on a real terminal: glyphs, colours, blink, cursor, decoded
# keys, keys left unread while the terminal is too small, Ctrl+C ending with
# 255, and the terminal left as it was found; then a second run: stderr kept
# off the screen while the program has it and shown after, and SIGTERM
# ending through the same clean-up; a third: SIGSEGV gives the terminal
# back, shows what went to stderr, and kills the program by that signal.
set -euo pipefail
program="$1"
session=demo
. "$(dirname "$0")/../tmux_session.sh"

# The pane runs a shell that records the terminal settings before and after
# the program, and its exit code.
cat >"$work/run.sh" <<SH
stty -g >"$work/before"
"$program"
echo \$? >"$work/code"
stty -g >"$work/after"
echo DONE
"$program"
echo \$? >"$work/code2"
stty -g >"$work/after2"
echo SECOND DONE
read -r _
clear
"$program"
echo \$? >"$work/code3"
stty -g >"$work/after3"
echo THIRD DONE
sleep 30
SH
t -f /dev/null new-session -d -s demo -x 80 -y 25 "bash $work/run.sh"
wait_for "keys:"

screen="$(t capture-pane -p -t demo)"
first="$(echo "$screen" | sed -n 1p)"
[[ "$first" == "░▒▓█ ┌─┐ ☺♦ Θ·■ ABCDEFGHIJKLMNOP"* ]] || fail "row 1 glyphs: $first"
echo "$screen" | sed -n 25p | grep -qF 'bottom-right->' || fail "row 25"
[[ "$(echo "$screen" | sed -n 25p)" == *"#" ]] || fail "bottom-right cell not drawn"

esc="$(t capture-pane -p -e -t demo | sed -n 1p)"
# The pane's terminal has 256 colours: the VGA colours' nearest entries.
# White on blue for the glyphs, then the sixteen colours.
grep -qF $'\e[38;5;231m\e[48;5;19m░▒▓█' <<<"$esc" || fail "not white on blue: $esc"
grep -qF $'\e[38;5;124mE' <<<"$esc" || fail "no red E: $esc"
grep -qF $'\e[38;5;203mM' <<<"$esc" || fail "no light red M: $esc"
grep -qF $'\e[38;5;248mH\e[38;5;240mI' <<<"$esc" || fail "no light grey H, dark grey I: $esc"

# The cursor stands at column 10, row 5 (tmux counts from 0).
pos="$(t display -p -t demo '#{cursor_x},#{cursor_y}')"
[ "$pos" = "9,4" ] || fail "cursor at $pos"

# Keys decoded to PC codes.
t send-keys -t demo Up
wait_for "[0,72]"
t send-keys -t demo a
wait_for "[97]"
t send-keys -t demo Escape
wait_for "[27]"
t send-keys -t demo F5
wait_for "[0,63]"
t send-keys -t demo M-x
wait_for "[0,45]"
t send-keys -t demo BSpace
wait_for "[8]"

# Blinking cells go dark and come back.
seen_on=0; seen_off=0
for _ in $(seq 1 40); do
  line2="$(t capture-pane -p -t demo | sed -n 2p)"
  [[ "$line2" == BLINK* ]] && seen_on=1
  [[ "$line2" != *BLINK* ]] && seen_off=1
  [ $seen_on = 1 ] && [ $seen_off = 1 ] && break
  sleep 0.05
done
[ $seen_on = 1 ] && [ $seen_off = 1 ] || fail "blink: on=$seen_on off=$seen_off"

# A terminal smaller than 80 x 25 gets a message, and a key typed then
# stays unread until the screen can be seen again.
t set-option -t demo window-size manual
t resize-window -t demo -x 79 -y 24
wait_for "at least 80 x 25"
t send-keys -t demo z
sleep 0.3
t resize-window -t demo -x 80 -y 25
wait_for "░▒▓█ ┌─┐"
wait_for "[122]"
t capture-pane -p -t demo | sed -n 1p | grep -qF "░▒▓█ ┌─┐" || fail "screen not restored after resize"
t resize-window -t demo -x 60 -y 20
wait_for "it is 60 x 20"
t send-keys -t demo y
sleep 0.3
t capture-pane -p -t demo | grep -qF "[121]" && fail "a key was read while the terminal was too small"
t resize-window -t demo -x 80 -y 25
wait_for "[121]"
# At 20 columns the message comes in lines that fit, the size whole on one.
t resize-window -t demo -x 20 -y 10
wait_for "(it is 20 x 10)."
t capture-pane -p -t demo | grep -qxF "Please make the" || fail "the message is not broken to fit 20 columns"
t capture-pane -p -t demo | grep -qxF "terminal at least" || fail "the second line at 20 columns"
t capture-pane -p -t demo | grep -qxF "80 x 25" || fail "80 x 25 is not whole at 20 columns"
t resize-window -t demo -x 80 -y 25
wait_for "░▒▓█ ┌─┐"

# The pid of the first run, to tell the second run's screen from it.
first_pid="$(t capture-pane -p -t demo | sed -n 22p)"
t send-keys -t demo C-c
for _ in $(seq 1 300); do [ -s "$work/after" ] && break; sleep 0.05; done
[ -s "$work/after" ] || fail "the program did not end at Ctrl+C"
[ "$(cat "$work/code")" = 255 ] || fail "exit code $(cat "$work/code")"
cmp -s "$work/before" "$work/after" || fail "terminal settings changed: $(cat "$work/before") vs $(cat "$work/after")"

# The second run: what goes to stderr while the program owns the terminal
# does not reach the screen; it is printed once the terminal is given back.
for _ in $(seq 1 300); do
  row22="$(t capture-pane -p -t demo | sed -n 22p)"
  [[ "$row22" == pid=* && "$row22" != "$first_pid" ]] && break
  sleep 0.05
done
wait_for "keys:"
t send-keys -t demo e
wait_for "[101]"
t capture-pane -p -t demo | grep -qF "a note on stderr" && fail "stderr reached the screen"
pid="$(t capture-pane -p -t demo | sed -n 22p | sed -n 's/^pid=\([0-9]*\).*/\1/p')"
[ -n "$pid" ] || fail "no pid on row 22"
kill -TERM "$pid"
wait_for "SECOND DONE"
[ "$(cat "$work/code2")" = 255 ] || fail "SIGTERM gave exit code $(cat "$work/code2")"
cmp -s "$work/before" "$work/after2" || fail "terminal settings changed by SIGTERM: $(cat "$work/after2")"
t capture-pane -p -t demo | grep -qxF "console_demo: a note on stderr" || fail "the stderr note was not shown after the run"

# The third run: a crash.
t send-keys -t demo Enter
for _ in $(seq 1 300); do
  row22="$(t capture-pane -p -t demo | sed -n 22p)"
  [[ "$row22" == pid=* ]] && break
  sleep 0.05
done
t send-keys -t demo e
wait_for "[101]"
[ "$(t display -p -t demo '#{alternate_on}')" = 1 ] || fail "the program did not take the alternate screen"
pid="$(t capture-pane -p -t demo | sed -n 22p | sed -n 's/^pid=\([0-9]*\).*/\1/p')"
kill -SEGV "$pid"
wait_for "THIRD DONE"
# Death by the signal (128 + 11); a sanitizer build reports the signal
# instead and ends with its own exit code, on the restored terminal.
if [ "$(cat "$work/code3")" != 139 ]; then
  t capture-pane -p -S -100 -t demo | grep -qF "Sanitizer" ||
    fail "SIGSEGV gave exit code $(cat "$work/code3"), not death by the signal"
fi
[ "$(t display -p -t demo '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on after SIGSEGV"
cmp -s "$work/before" "$work/after3" || fail "terminal settings changed by SIGSEGV: $(cat "$work/after3")"
t capture-pane -p -S -200 -t demo | grep -qxF "console_demo: a note on stderr" || fail "stderr was lost at SIGSEGV"
echo "console tmux test passed"
