#!/usr/bin/env bash
# A recorded cast played by asciinema in a real terminal (tmux, 80 x 25,
# and 160 x 25 for a piece that wide) ends on the screen the piece draws: its text where the piece puts it, in
# the VGA colours the cast sends. Skipped where asciinema is missing.
# Usage: record_play_tmux.sh ARTVIEW
set -euo pipefail
artview=$(realpath "$1")
command -v asciinema >/dev/null || { echo "asciinema is not installed"; exit 77; }
session=play
. "$(dirname "$0")/../tmux_session.sh"
cd "$work"

# Row 1 yellow on blue, a box of line-drawing glyphs, text at row 10.
printf '\e[0;1;33;44m Quorvane \e[0m records\r\n\xda\xc4\xc4\xbf\r\n\xc0\xc4\xc4\xd9\e[10;30H\e[1;35mthe end\e[0m' >piece.ans
"$artview" --record show.cast --pace 2 --seed 3 --seconds-after 0 piece.ans || fail "record: exit $?"

t new-session -d -s "$session" -x 80 -y 25 \
  "asciinema play -i 0.2 show.cast; tmux -S '$sock' wait-for -S played; cat"
timeout 30 tmux -S "$sock" wait-for played || fail "asciinema play did not end"

[ "$(screen_row 1)" = " Quorvane  records" ] || fail "row 1: '$(screen_row 1)'"
[ "$(screen_row 2)" = "┌──┐" ] || fail "row 2: '$(screen_row 2)'"
[ "$(screen_row 3)" = "└──┘" ] || fail "row 3: '$(screen_row 3)'"
row10=$(screen_row 10)
[ "$row10" = "                             the end" ] || fail "row 10: '$row10'"
# The colours as sent: bright yellow on blue, 24-bit.
colours=$(t capture-pane -p -e -t "$session" | sed -n 1p)
grep -qF '38;2;255;255;85' <<<"$colours" || fail "no bright yellow: $colours"
grep -qF '48;2;0;0;170' <<<"$colours" || fail "no blue background: $colours"
stop_server

# A piece 160 columns wide by its SAUCE, with a 24-bit colour, played in a
# terminal as wide as the cast's header: all its columns, its colour exact.
{
  printf '\e[0;36mleft'
  printf '\e[1;100H\e[1;0;128;255tfar right\e[0m'
  printf '\e[3;150H\e[33medge'
  printf '\x1aSAUCE00%-35s%-40s20260101' "Wide" ""
  printf '\0\0\0\0\001\001\240\0\031\0\0\0\0\0\0\0'
  head -c 22 /dev/zero
} >wide.ans
"$artview" --record wide.cast --pace 4 --seconds-after 0 wide.ans || fail "record wide: exit $?"
grep -q '"width": 160, "height": 25' wide.cast || fail "header: $(head -1 wide.cast)"
t new-session -d -s "$session" -x 160 -y 25 \
  "asciinema play -i 0.2 wide.cast; tmux -S '$sock' wait-for -S played; cat"
timeout 30 tmux -S "$sock" wait-for played || fail "asciinema play did not end"
row1=$(screen_row 1)
[ "$row1" = "left$(printf '%95s' '')far right" ] || fail "wide row 1: '$row1'"
row3=$(screen_row 3)
[ "$row3" = "$(printf '%149s' '')edge" ] || fail "wide row 3: '$row3'"
colours=$(t capture-pane -p -e -t "$session" | sed -n 1p)
grep -qF '38;2;0;128;255' <<<"$colours" || fail "no 24-bit colour: $colours"
echo "record play tmux: ok"
