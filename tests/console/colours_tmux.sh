#!/usr/bin/env bash
# The VGA colours on a real terminal (tmux, TERM=tmux-256color): artview's
# menu with COLORTERM=truecolor in 24-bit colour, without it in the nearest
# xterm-256 entries; and joinform's closing screen left on the terminal in
# its colours after the program has ended.
#   colours_tmux.sh ARTVIEW JOINFORM
set -euo pipefail
artview="$(realpath "$1")"
joinform="$(realpath "$2")"
session=col
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"

menu() {  # menu COLORTERM-VALUE: starts artview and waits for its menu
  t kill-session -t col 2>/dev/null || true
  t -f /dev/null new-session -d -s col -x 80 -y 25 \
    "cd $work/dir && env -u COLORTERM ${1:+COLORTERM=$1} TERM=tmux-256color SDL_AUDIODRIVER=dummy $artview; sleep 30"
  answer_sound_menu
  wait_for "Your Command"
}

# 24-bit: "Your Command" in dark grey, the key labels on light grey.
# The menu may still be on its way when "Your Command" shows: wait for
# each colour rather than read one capture.
menu truecolor
wait_for $'\e[38;2;85;85;85mYour' -e   # dark grey is 85,85,85
wait_for $'\e[48;2;170;170;170m1' -e   # light grey is 170,170,170
t send-keys -t col 9

# 256 colours: entries 240 and 248.
menu ""
wait_for $'\e[38;5;240mYour' -e   # dark grey is entry 240
wait_for $'\e[48;5;248m1' -e      # light grey is entry 248
esc="$(t capture-pane -p -e -t col)"
grep -qF '38;2;' <<<"$esc" && fail "24-bit colour without COLORTERM"
t send-keys -t col 9

# --colours=16 overrides what the terminal says it has.
t kill-session -t col
t -f /dev/null new-session -d -s col -x 80 -y 25 \
  "cd $work/dir && COLORTERM=truecolor SDL_AUDIODRIVER=dummy $artview --colours=16; sleep 30"
answer_sound_menu
wait_for $'\e[90mYour' -e   # --colours=16: dark grey is bright black
t send-keys -t col 9

# joinform to its end, with no abbreviation: the closing screen stays in
# colour once the program has ended.
t kill-session -t col
t -f /dev/null new-session -d -s col -x 80 -y 25 \
  "cd $work/dir && env -u COLORTERM TERM=tmux-256color $joinform; echo code=\$?; sleep 30"
wait_for "[1..4] ?"
t send-keys -t col 2
wait_for "Press a key to Continue"
t send-keys -t col Enter
wait_for "[CR] SELECT"
t send-keys -t col Down Down Down
sleep 0.3
t send-keys -t col Enter
wait_for "abbreviation do you choose"
t send-keys -t col Enter
wait_for "code=0"
[ "$(t display -p -t col '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
esc="$(t capture-pane -p -e -t col)"
row2="$(sed -n 2p <<<"$esc")"
grep -qF $'\e[5m\e[38;5;248m\e[48;5;16m ■ ' <<<"$row2" || fail "no blinking light grey square: $row2"
grep -qF $'\e[38;5;231m\e[48;5;16mSAVING \e[38;5;240m . . . \e[38;5;231mDONE!' <<<"$row2" ||
  fail "SAVING, dots and DONE! not white, dark grey, white on black: $row2"
grep -qF $'\e[38;5;203m-CODER.APP, ' <<<"$esc" || fail "the file name is not light red"
t capture-pane -p -t col | grep -qxF "   thing before submitting it for evaluation ... good luck! :)" ||
  fail "the closing text is not on the terminal"
echo "colours tmux test passed"
