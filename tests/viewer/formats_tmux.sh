#!/usr/bin/env bash
# The other picture formats in a real terminal: an XBin with its own
# palette shows those colours (in 24-bit, or the nearest VGA colours; none
# in 24-bit with --colours=16), the prompt notes its own font, the view pans with Right,
# and command 6 shows the same piece from a ZIP.
set -euo pipefail
program="$1"
session=formats
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
# An 120 x 3 XBin: its palette's entry 1 is orange (63,32,0 -> 255,130,0),
# entry 0 a dark blue (0,0,16 -> 0,0,65); row 1 reads QUORVANE in colour 1
# on 0, and column 81 on holds "RIGHT"; an 8 x 16 font comes along.
python3 - "$work/dir" <<'PY'
import struct, sys, zipfile
w, h = 120, 3
pal = bytearray(48)
pal[0:3] = bytes([0, 0, 16])
pal[3:6] = bytes([63, 32, 0])
font = bytes((g * 7 + r) & 0xFF for g in range(256) for r in range(16))
cells = bytearray()
for r in range(h):
    text = ("QUORVANE" if r == 0 else "row %d" % r).ljust(80) + "RIGHT".ljust(w - 80)
    for ch in text:
        cells += bytes([ord(ch), 0x01])
data = b"XBIN\x1a" + struct.pack("<HHBB", w, h, 16, 0x01 | 0x02) + pal + font + cells
open(sys.argv[1] + "/PIECE.XB", "wb").write(data)
with zipfile.ZipFile(sys.argv[1] + "/PACK.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("PIECE.XB", data)
PY
run() {  # the program with the given options and COLORTERM, in the test folder
  cat >"$work/run.sh" <<SH
cd "$work/dir"
env -u COLORTERM ${2:+COLORTERM=$2} TERM=tmux-256color SDL_AUDIODRIVER=dummy "$program" $1
echo DONE
sleep 30
SH
  stop_server
  t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
  answer_sound_menu
  wait_for "Your Command"
}
view() {
  t send-keys -t "$session" 8
  wait_for "Enter a FileSpec"
  t send-keys -t "$session" "*.XB" Enter
  wait_for "Your Command"
  t send-keys -t "$session" 5
  wait_for "Choose An Ansi"
  t send-keys -t "$session" Enter
  wait_for "Press [Enter] :"
}

run "" truecolor
view
# The piece's colours, not the attribute's (blue on black): exactly, or
# as the nearest of the 16 (light red on black) where the terminal
# backend brings true colours to those.
palette_shown() {
  local first
  first="$(t capture-pane -p -e -t "$session" | head -n 1)"
  grep -qE $'\e\\[38;2;(255;130;0|255;85;85)m\e\\[48;2;(0;0;65|0;0;0)mQUORVANE' <<<"$first" ||
    fail "row 1 is not in the piece's palette: $(cat -v <<<"$first")"
}
palette_shown
[[ "$(screen_row 1)" == QUORVANE* ]] || fail "row 1: $(screen_row 1)"
[[ "$(screen_row 25)" == *"own font: shown in the PNG render"* ]] || fail "no font note: $(screen_row 25)"
# Right pans by 8 columns, five times: column 81 comes to column 41.
for _ in 1 2 3 4 5; do t send-keys -t "$session" Right; done
wait_for "RIGHT"  # not on the screen before the view pans
[ "$(screen_row 1 | cut -c41-45)" = RIGHT ] || fail "after five Rights row 1 is: $(screen_row 1)"
t send-keys -t "$session" Enter
wait_for "Your Command"

# Command 6: the same piece from the ZIP.
t send-keys -t "$session" 6
wait_for "Choose A Zip File"
t send-keys -t "$session" Enter
wait_for "Name Of Ansi"
t send-keys -t "$session" "PIECE.XB" Enter
wait_for "Press [Enter] :"
[[ "$(screen_row 1)" == QUORVANE* ]] || fail "from the ZIP row 1: $(screen_row 1)"
palette_shown
t send-keys -t "$session" Enter
wait_for "Your Command"
t send-keys -t "$session" 9
wait_for DONE

# A 16-colour terminal: the attribute's own colours, no 24-bit at all.
run "--colours=16" truecolor
view
esc="$(t capture-pane -p -e -t "$session")"
grep -qF '38;2;' <<<"$esc" && fail "24-bit colour on a 16-colour terminal"
[[ "$(screen_row 1)" == QUORVANE* ]] || fail "16 colours, row 1: $(screen_row 1)"
echo "formats tmux test passed"
