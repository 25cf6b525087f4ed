#!/usr/bin/env bash
# Pieces drawn since 1993 in a real terminal: a SAUCE record without the
# end-of-file mark is not drawn; 24-bit colours go out as 24-bit SGR, the
# nearest xterm-256 entry or the nearest of the 16 colours; a 160-column
# piece pans at the prompt (Right, >, <, Left) and its view follows the
# cursor while it is drawn; Tab at the prompt switches iCE colours and
# blinking.
set -euo pipefail
program="$1"
session=modern
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
python3 - "$work/dir" <<'PY'
import sys
d = sys.argv[1]
def sauce(width, flags=0, comments=()):
    out = b""
    if comments:
        out += b"COMNT" + b"".join(c.ljust(64).encode() for c in comments)
    r = b"SAUCE00" + b"Angry Birds".ljust(35) + b" " * 40 + b"20240101" + b"\0" * 4
    r += bytes([1, 1]) + width.to_bytes(2, "little") + (25).to_bytes(2, "little") + b"\0" * 4
    r += bytes([len(comments), flags]) + b"\0" * 22
    return out + r
open(d + "/NOMARK.ANS", "wb").write(b"\x1b[2J\x1b[1;33mART ONLY\r\n" + sauce(80, 0, ["A COMMENT"]))
open(d + "/TRUE.ANS", "wb").write(b"\x1b[2J\x1b[0;10;20;30t\x1b[1;200;100;50tEXACT\x1b[0m plain\r\n" + sauce(80))
wide = b"\x1b[2J"
for row in range(20):
    wide += b"L%02d" % row + b"." * 74 + b"MID" + b"." * 77 + b"R%02d" % row
wide += b"\x1b[1;150HEND"
open(d + "/WIDE.ANS", "wb").write(wide + sauce(160))
open(d + "/BLINK.ANS", "wb").write(b"\x1b[2J\x1b[5;41mFLASHY\x1b[0m\r\n" + sauce(80))
PY

run() {  # run COLORTERM-VALUE OPTION...: the program in the test folder
  local colorterm="$1"
  shift
  cat >"$work/run.sh" <<SH
cd "$work/dir"
env -u COLORTERM ${colorterm:+COLORTERM=$colorterm} TERM=tmux-256color SDL_AUDIODRIVER=dummy "$program" $*
echo "code=\$?"
sleep 30
SH
  stop_server
  t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
  answer_sound_menu
  wait_for "Your Command"
  t send-keys -t "$session" 4
  wait_for "What Speed"
  t send-keys -t "$session" 4 Enter
  wait_for "Your Command"
}
view() {  # view NAME: command 8 for the name alone, then command 5
  t send-keys -t "$session" 8
  wait_for "Enter a FileSpec"
  t send-keys -t "$session" "$1" Enter
  wait_for "Your Command"
  t send-keys -t "$session" 5
  wait_for "Choose An Ansi"
  t send-keys -t "$session" Enter
  wait_for "Press [Enter] :"
}
back() {
  t send-keys -t "$session" Enter
  wait_for "Your Command"
}

run truecolor
view NOMARK.ANS
wait_for "ART ONLY"
screen="$(t capture-pane -p -t "$session")"
grep -qE "SAUCE|COMNT|COMMENT|Angry" <<<"$screen" && fail "the SAUCE record was drawn"
back

# 24-bit: the exact colours; ESC[0m gives the palette's grey back.
view TRUE.ANS
esc="$(t capture-pane -p -e -t "$session")"
grep -qF $'38;2;200;100;50m\e[48;2;10;20;30mEXACT' <<<"$esc" || fail "no 24-bit EXACT: $(sed -n 1p <<<"$esc" | cat -v)"
back

# The 16 VGA colours of a 24-bit terminal never carry a true colour.
run "" --colours=256
view TRUE.ANS
esc="$(t capture-pane -p -e -t "$session")"
# 200,100,50 is nearest the cube's (215,95,95), entry 16 + 4*36 + 1*6 + 1 =
# 167; 10,20,30 the grey 18,18,18, entry 233.
grep -qF $'38;5;167m\e[48;5;233mEXACT' <<<"$esc" || fail "no nearest 256 colours: $(sed -n 1p <<<"$esc" | cat -v)"
grep -qF '38;2;' <<<"$esc" && fail "24-bit colour on a 256-colour terminal"
back

run "" --colours=16
view TRUE.ANS
esc="$(t capture-pane -p -e -t "$session")"
grep -qF '38;5;' <<<"$esc" && fail "256 colours on a 16-colour terminal"
# 200,100,50 is nearest light red... as the VGA palette's brown; 10,20,30 black.
grep -qE $'\e\\[[0-9;]*(33|31)[;m][^\e]*EXACT|\e\\[[0-9;]*mEXACT' <<<"$esc" || fail "EXACT not drawn: $esc"
back

# A wide piece: the view follows the cursor to column 153 (after END), so
# it shows columns 81 to 160 when drawing ends; the prompt stays on row 25.
view WIDE.ANS
wait_for "END"
row1="$(screen_row 1)"
[[ "$row1" == *"END"*"R00" ]] || fail "the view did not follow the cursor: $row1"
[[ "$(screen_row 25)" == *"Press [Enter] :"* ]] || fail "the prompt left the view"
t send-keys -t "$session" '<'
wait_for "MID"
[[ "$(screen_row 1)" == *"MID"* && "$(screen_row 1)" != *"END"* ]] || fail "< did not pan half a screen: $(screen_row 1)"
t send-keys -t "$session" '<'
wait_for "L00"
[[ "$(screen_row 1)" == "L00"* ]] || fail "< did not go back: $(screen_row 1)"
t send-keys -t "$session" Right
for _ in $(seq 1 50); do [[ "$(screen_row 1)" == "00"* ]] && break; sleep 0.05; done
[[ "$(screen_row 1)" == "00"* ]] || fail "Right did not pan one column: $(screen_row 1)"
t send-keys -t "$session" Left
wait_for "L00"
t send-keys -t "$session" '>' '>'
wait_for "R00"
[[ "$(screen_row 1)" == *"R00" ]] || fail "> > did not reach the right edge: $(screen_row 1)"
back
[[ "$(screen_row 1)" == *"L00"* ]] && fail "the wide piece is still on the menu's screen"

# Tab at the prompt: the blinking piece shows steady bright backgrounds.
view BLINK.ANS
watch_row1() {  # "blinks" when the text also went dark within about 1.5 s
  local on=0 off=0
  for _ in $(seq 1 30); do
    if [[ "$(screen_row 1)" == *FLASHY* ]]; then on=1; else off=1; fi
    sleep 0.05
  done
  [ $on = 1 ] || fail "never saw FLASHY"
  if [ $off = 1 ]; then echo blinks; else echo steady; fi
}
[ "$(watch_row1)" = blinks ] || fail "the piece without iCE did not blink"
t send-keys -t "$session" Tab
[ "$(watch_row1)" = steady ] || fail "Tab did not switch to iCE colours"
t send-keys -t "$session" Tab
[ "$(watch_row1)" = blinks ] || fail "Tab did not switch back to blinking"
back
echo PASS
