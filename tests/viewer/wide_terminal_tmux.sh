#!/usr/bin/env bash
# A terminal wider than 80 columns: a 160-column ANSI piece and a
# 160-column BIN are shown whole on a 160-column terminal (the menu stays
# 80 x 25 in the top left), the BIN's palette in exact 24-bit colours; on
# an 80-column terminal the same BIN's view still pans. A folder given on
# the command line lists the other formats and the groups' extensions too.
set -euo pipefail
program="$1"
session=wide
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
python3 - "$work/dir" <<'PY'
import sys
d = sys.argv[1]
def sauce(width, data_type=1, file_type=1):
    r = b"SAUCE00" + b"Wide".ljust(35) + b" " * 40 + b"20240101" + b"\0" * 4
    r += bytes([data_type, file_type]) + width.to_bytes(2, "little") + (25).to_bytes(2, "little") + b"\0" * 4
    r += bytes([0, 0]) + b"\0" * 22
    return r
wide = b"\x1b[2J"
for row in range(20):
    wide += b"L%02d" % row + b"." * 74 + b"MID" + b"." * 77 + b"R%02d" % row
open(d + "/WIDE.ANS", "wb").write(wide + b"\x1a" + sauce(160))
# A 160 x 4 BIN (SAUCE data type 5, its width in file type: 160 / 2): "B-LEFT"
# at column 1 and "B-RIGHT" ending at column 160, yellow on blue.
cells = bytearray()
for r in range(4):
    text = ("B-LEFT%d" % r).ljust(153) + "B-RIGHT"
    for ch in text:
        cells += bytes([ord(ch), 0x1E])
open(d + "/WIDE.BIN", "wb").write(bytes(cells) + b"\x1a" + sauce(0, 5, 80))
# A 160 x 2 XBin whose palette's entry 1 is orange (63,32,0 -> 255,130,0)
# and entry 0 a dark blue (0,0,16 -> 0,0,65): "X-RIGHT" ends at column 160.
import struct
pal = bytearray(48)
pal[0:3] = bytes([0, 0, 16])
pal[3:6] = bytes([63, 32, 0])
cells = bytearray()
for r in range(2):
    for ch in ("X-LEFT%d" % r).ljust(153) + "X-RIGHT":
        cells += bytes([ord(ch), 0x01])
open(d + "/GROUP.ICE", "wb").write(b"group\r\n")
open(d + "/TUNDRA.TND", "wb").write(b"\x18TUNDRA24" + b"\0" * 8)
open(d + "/NOTES.TXT", "wb").write(b"notes\r\n")
open(d + "/WIDE.XB", "wb").write(b"XBIN\x1a" + struct.pack("<HHBB", 160, 2, 16, 0x01) + pal + bytes(cells))
PY

run() {  # run COLUMNS [ARG]: the program in the test folder on a terminal that wide
  cat >"$work/run.sh" <<SH
cd "$work/dir"
env COLORTERM=truecolor TERM=tmux-256color SDL_AUDIODRIVER=dummy "$program" ${2:-}
echo "code=\$?"
sleep 30
SH
  stop_server
  t -f /dev/null new-session -d -s "$session" -x "$1" -y 25 "bash $work/run.sh"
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

run 160
# The menu is the 80-column screen: nothing of it beyond column 80.
menu_row="$(t capture-pane -p -t "$session" | grep -F "Your Command")"
[ "${#menu_row}" -le 80 ] || fail "the menu is wider than 80 columns: $menu_row"
view WIDE.ANS
row1="$(screen_row 1)"
[[ "$row1" == "L00"*"MID"*"R00" && "${#row1}" -eq 160 ]] || fail "the ANSI is not shown whole: $row1"
[[ "$(screen_row 20)" == "L19"*"R19" ]] || fail "row 20: $(screen_row 20)"
[[ "$(screen_row 25)" == "Press [Enter] :"* ]] || fail "the prompt moved: $(screen_row 25)"
back
[[ "$(screen_row 1)" == *"L00"* ]] && fail "the wide piece is still on the menu's screen"

view WIDE.BIN
row1="$(screen_row 1)"
[[ "$row1" == "B-LEFT0"*"B-RIGHT" && "${#row1}" -eq 160 ]] || fail "the BIN is not shown whole: $row1"
[[ "$(screen_row 4)" == "B-LEFT3"*"B-RIGHT" ]] || fail "BIN row 4: $(screen_row 4)"
# Its colours are the palette's, exactly: yellow on blue in 24-bit VGA values.
esc="$(t capture-pane -p -e -t "$session" | head -n 1)"
grep -qF $'38;2;255;255;85m\e[48;2;0;0;170mB-LEFT0' <<<"$esc" ||
  fail "BIN colours: $(cat -v <<<"$esc")"
back

view WIDE.XB
[[ "$(screen_row 1)" == "X-LEFT0"*"X-RIGHT" ]] || fail "the XBin is not shown whole: $(screen_row 1)"
esc="$(t capture-pane -p -e -t "$session" | head -n 1)"
grep -qF $'38;2;255;130;0m\e[48;2;0;0;65mX-LEFT0' <<<"$esc" || fail "XBin palette: $(cat -v <<<"$esc")"
grep -qF $'X-RIGHT' <<<"$esc" || fail "XBin right edge: $(cat -v <<<"$esc")"
back

# 80 columns: the BIN's view followed the drawing to its right edge and pans.
run 80
view WIDE.BIN
[[ "$(screen_row 1)" == *"B-RIGHT" && "$(screen_row 1)" != *"B-LEFT"* ]] ||
  fail "the view did not follow the drawing: $(screen_row 1)"
t send-keys -t "$session" '<' '<'
wait_for "B-LEFT0"
[[ "$(screen_row 1)" == "B-LEFT0"* ]] || fail "< did not pan back: $(screen_row 1)"
back
# The folder's art: ANSI, the other formats and the groups' own ANSIs,
# and nothing else.
run 80 "$work/dir"
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
wait_for "TUNDRA"
listed="$(t capture-pane -p -t "$session")"
for name in GROUP TUNDRA WIDE; do grep -qF "║ $name " <<<"$listed" || fail "$name is not listed"; done
[ "$(grep -cF "║ WIDE " <<<"$listed")" = 3 ] || fail "not every WIDE piece is listed"
grep -qF NOTES <<<"$listed" && fail "a text file is listed"
echo "wide terminal tmux test passed"
