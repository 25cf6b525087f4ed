#!/usr/bin/env bash
# artview on a folder of art as it really is, in a real terminal: started
# in another folder (artview DIR), long names shown as DOS aliases and
# opened by them, Esc ending a slow display at once with the picture drawn
# to its end, and the rows a tall picture scrolled off seen again at the
# prompt with Home, PgDn, End and Up.
set -euo pipefail
program="$1"
session=art
. "$(dirname "$0")/../tmux_session.sh"
pack="$work/pack of 1994"
mkdir "$pack" "$work/elsewhere"
printf '\e[1;33mfirst piece\r\n' >"$pack/al_clX-al.ans"
printf '\e[1;36msecond piece\r\n' >"$pack/al_clX-bl.ans"
for i in $(seq 1 60); do printf 'line %d\r\n' "$i"; done >"$pack/tall picture.ans"
{ for i in $(seq 1 1500); do printf 'row %04d ..........................\r\n' "$i"; done; printf 'THE END\r\n'; } \
  >"$pack/huge.ans"  # 54,000 bytes: 108 s at pace 1

cat >"$work/run.sh" <<SH
cd "$work/elsewhere"
SDL_AUDIODRIVER=dummy "$program" "$pack"
echo "code=\$?"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"
[ -f "$pack/Temp.Dat" ] || fail "no Temp.Dat in the start folder"
[ ! -e "$work/elsewhere/Temp.Dat" ] || fail "Temp.Dat made where the program was started"

box_row() { local r; r="$(screen_row "$1")"; echo "${r:35:12}"; }  # columns 36 to 47
t send-keys -t "$session" 8
wait_for "Enter a FileSpec"
t send-keys -t "$session" "*.ANS" Enter
wait_for "Your Command"

# The list: the aliases in sorted order; the one of al_clX-bl.ans is shown.
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
first="$(dos_alias al_clX-al.ans)" second="$(dos_alias al_clX-bl.ans)" tall="$(dos_alias "tall picture.ans")"
mapfile -t sorted < <(printf '%s\n' "${first%.ANS}" "${second%.ANS}" huge "${tall%.ANS}" | sort -f)
for i in 0 1 2 3; do
  printf -v want '║ %-8s ║' "${sorted[$i]}"
  [ "$(box_row $((3 + i)))" = "$want" ] || fail "row $((3 + i)): $(box_row $((3 + i))), not $want"
done
# The row below the box (and its shadow) names the highlighted file by
# its long name.
declare -A long_name=(["${first%.ANS}"]=al_clX-al.ans ["${second%.ANS}"]=al_clX-bl.ans [huge]=huge.ans
  ["${tall%.ANS}"]="tall picture.ans")
[ "$(screen_row 9 | sed 's/ *$//')" = "${long_name[${sorted[0]}]}" ] || fail "long-name row: $(screen_row 9)"
downs=0
for i in 0 1 2 3; do [ "${sorted[$i]}" = "${second%.ANS}" ] && downs=$i; done
for _ in $(seq 1 "$downs"); do t send-keys -t "$session" Down; done
wait_for "al_clX-bl.ans"
t send-keys -t "$session" Enter
wait_for "Press [Enter] :"
[ "$(screen_row 1)" = "second piece" ] || fail "$second showed: $(screen_row 1)"
t send-keys -t "$session" Enter
wait_for "Your Command"

# The tall picture: its first rows come back at the prompt.
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
t send-keys -t "$session" Down Down Down Enter
wait_for "line 60"
wait_for "Press [Enter] :"
[ "$(screen_row 1)" = "line 37" ] || fail "final screen row 1: $(screen_row 1)"
view_is() {  # FIRST-LINE: rows 1 to 24 show lines FIRST.., row 25 the prompt
  wait_for "line $(($1 + 23))"
  for y in 1 12 24; do
    [ "$(screen_row $y)" = "line $(($1 + y - 1))" ] || fail "row $y: $(screen_row $y), wanted line $(($1 + y - 1))"
  done
  [ "$(screen_row 25)" = "Press [Enter] :" ] || fail "prompt row: $(screen_row 25)"
}
t send-keys -t "$session" Home
view_is 1
t send-keys -t "$session" PageDown
view_is 25
t send-keys -t "$session" End
view_is 37
t send-keys -t "$session" Up
view_is 36
t send-keys -t "$session" Enter
wait_for "Your Command"

# Esc at the slowest pace: the rest is drawn at once, the prompt waits.
t send-keys -t "$session" 4
wait_for "What Speed"
t send-keys -t "$session" 1 Enter
wait_for "Your Command"
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
t send-keys -t "$session" Down Down Enter
wait_for "row 0005"
t send-keys -t "$session" Escape
wait_timeout_s=5 wait_for "THE END"
wait_for "Press [Enter] :"
[ "$(screen_row 24)" = "THE END" ] || fail "row 24: $(screen_row 24)"
[ "$(screen_row 23)" = "row 1500 .........................." ] || fail "row 23: $(screen_row 23)"
t send-keys -t "$session" Enter
wait_for "Your Command"

t send-keys -t "$session" 9
wait_for DONE
t capture-pane -p -t "$session" | grep -qx "code=0" || fail "exit code"
[ ! -e "$pack/Temp.Dat" ] || fail "Temp.Dat left behind"
echo "long art tmux test passed"
