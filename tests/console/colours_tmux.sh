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
menu truecolor
esc="$(t capture-pane -p -e -t col)"
grep -qF $'\e[38;2;85;85;85mYour' <<<"$esc" || fail "dark grey is not 85,85,85: $(grep -F 'Your' <<<"$esc")"
grep -qF $'\e[48;2;170;170;170m1' <<<"$esc" || fail "light grey is not 170,170,170: $(sed -n 1,12p <<<"$esc")"
t send-keys -t col 9

# 256 colours: entries 240 and 248.
menu ""
esc="$(t capture-pane -p -e -t col)"
grep -qF $'\e[38;5;240mYour' <<<"$esc" || fail "dark grey is not 240: $(grep -F 'Your' <<<"$esc")"
grep -qF $'\e[48;5;248m1' <<<"$esc" || fail "light grey is not 248: $(sed -n 1,12p <<<"$esc")"
grep -qF '38;2;' <<<"$esc" && fail "24-bit colour without COLORTERM"
t send-keys -t col 9

# --colours=16 overrides what the terminal says it has.
t kill-session -t col
t -f /dev/null new-session -d -s col -x 80 -y 25 \
  "cd $work/dir && COLORTERM=truecolor SDL_AUDIODRIVER=dummy $artview --colours=16; sleep 30"
answer_sound_menu
wait_for "Your Command"
esc="$(t capture-pane -p -e -t col)"
grep -qF $'\e[90mYour' <<<"$esc" || fail "--colours=16: $(grep -F 'Your' <<<"$esc")"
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
