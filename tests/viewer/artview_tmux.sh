#!/usr/bin/env bash
# artview on a real terminal in an empty directory: the menu's rows and
# colours, the pace and file-mask prompts, an empty mask's message, the
# exit's two cyan lines left in the shell, and exit code 0.
set -euo pipefail
program="$1"
session=av
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"

cat >"$work/run.sh" <<SH
cd "$work/dir"
SDL_AUDIODRIVER=dummy "$program" --colours=16  # the checks read ANSI colour numbers
echo "code=\$?"
ls
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s av -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"

[ "$(screen_row 5)" = "             · ─ ─:─|─|─|─: ─── Q·Z·N Ansi Viewer ───:─|─|─|─:─ ─ ·" ] || fail "row 5: $(screen_row 5)"
[ "$(screen_row 8)" = "                : ▐1▌ Play Mod         :: ▐5▌ View Ansi        :" ] || fail "row 8: $(screen_row 8)"
[ "$(screen_row 13)" = "                             |▐9▌ Exit To Dos     |" ] || fail "row 13: $(screen_row 13)"
[ "$(screen_row 20)" = "Your Command ·-──[ ]" ] || fail "row 20: $(screen_row 20)"
[ -f "$work/dir/Temp.Dat" ] || fail "no Temp.Dat at start-up"
row8="$(t capture-pane -p -e -t av | sed -n 8p)"
# The digit keys black on light grey between a white and a dark grey half
# block; the entries' names dark grey.
grep -qE $'\e\\[[0-9;]*(30;47|47;30)[0-9;]*m1' <<<"$row8" || grep -qE $'\e\\[30m\e\\[47m1|\e\\[47m\e\\[30m1' <<<"$row8" \
  || fail "key 1 not black on light grey: $row8"
grep -qE $'\e\\[[0-9;]*(97|1;37|37;1)[0-9;]*m▐' <<<"$row8" || fail "left half block not white: $row8"
grep -qE $'\e\\[[0-9;]*(90|1;30)[0-9;]*m(\e\\[[0-9;]*m)*▌ Play Mod' <<<"$row8" || fail "entry not dark grey: $row8"
pos="$(t display -p -t av '#{cursor_x},#{cursor_y}')"
[ "$pos" = "18,19" ] || fail "cursor at $pos"

# Command 4: the pace prompt; 3 is taken.
t send-keys -t av 4
wait_for "What Speed Would You Like To View At [1(Slow)-4(Fast)] : [ ]"
t send-keys -t av x y Enter
wait_for "What Speed Would You Like To View At"
t send-keys -t av 3 Enter
wait_for "Your Command"

# Command 8: an empty mask, then command 5 reports that nothing matches.
t send-keys -t av 8
wait_for "Enter a FileSpec (i.e. *.ANS) :"
t send-keys -t av Enter
wait_for "Your Command"
t send-keys -t av 5
wait_for "No Files Match FileSpec"
[ "$(screen_row 25)" = "Press [Enter] :" ] || fail "prompt row: $(screen_row 25)"
t send-keys -t av Enter
wait_for "Your Command"

# Command 9: the two lines stay in the shell, in cyan; exit code 0.
t send-keys -t av 9
wait_for DONE
out="$(t capture-pane -p -e -t av)"
grep -qE $'\e\\[[0-9;]*36[0-9;]*m(\e\\[[0-9;]*m)*QzN Ansi Viewer 1.0' <<<"$out" || fail "no cyan title line"
grep -qE $'\e\\[[0-9;]*(40|48;5;16)[0-9;]*m(\e\\[[0-9;]*m)*QzN Ansi Viewer 1.0' <<<"$out" ||
  fail "the title line is not on black: $(head -2 <<<"$out" | cat -v)"
grep -qF "Updated On 12/28/93" <<<"$out" || fail "no date line"
t capture-pane -p -t av | grep -qx "code=0" || fail "exit code"
if ls "$work/dir" | grep -qx Temp.Dat; then fail "Temp.Dat left behind"; fi
echo "artview tmux test passed"
