#!/usr/bin/env bash
# Command 5 in a copy of the demo gallery on a real terminal: the list of
# pieces, a piece drawn exactly as `artview --render` draws it, the
# press-Enter prompt (also after a piece that asks for the cursor position),
# and back to the menu.
set -euo pipefail
program="$1"
gallery="$2"
session=av
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
cp "$gallery"/*.QzN "$work/dir/"
screen_row() { t capture-pane -p -t av | sed -n "$1p"; }
box_row() { local r; r="$(screen_row "$1")"; echo "${r:35:12}"; }  # columns 36 to 47
answer_sound_menu() {
  for _ in $(seq 1 50); do
    local s; s="$(t capture-pane -p -t av)"
    if grep -qF "Select Sound Output" <<<"$s"; then t send-keys -t av 5; return 0; fi
    if grep -qF "Your Command" <<<"$s"; then return 0; fi
    sleep 0.1
  done
}
# The 24 art rows of a --render screen dump as text, trailing blanks cut.
render_rows() {
  "$program" --render "$work/out.bin" "$1" >/dev/null
  perl -e 'local $/; my $d = <STDIN>; for my $y (0..23) { my $l = "";
           for my $x (0..79) { $l .= substr($d, ($y * 80 + $x) * 2, 1) } print "$l\n" }' <"$work/out.bin" |
    iconv -f CP437 -t UTF-8 | sed 's/ *$//'
}

cat >"$work/run.sh" <<SH
cd "$work/dir"
SDL_AUDIODRIVER=dummy "$program"
echo "code=\$?"
sleep 30
SH
t -f /dev/null new-session -d -s av -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"

# The fastest pace, so the pieces draw at once.
t send-keys -t av 4
wait_for "What Speed"
t send-keys -t av 4 Enter
wait_for "Your Command"

t send-keys -t av 5
wait_for "Choose An Ansi :"
wait_for "╔══════════╗"
[ "$(box_row 3)" = "║ CHART    ║" ] || fail "row 3: $(screen_row 3)"
[ "$(box_row 4)" = "║ MOTION   ║" ] || fail "row 4: $(screen_row 4)"
[ "$(box_row 5)" = "║ QUORVANE ║" ] || fail "row 5: $(screen_row 5)"
[ "$(box_row 6)" = "╚══════════╝" ] || fail "row 6: $(screen_row 6)"
t send-keys -t av Down Down Enter
wait_for "Press [Enter] :"
sleep 0.2  # the last frame
diff <(t capture-pane -p -t av | sed -n 1,24p | sed 's/ *$//') <(render_rows "$work/dir/QUORVANE.QzN") ||
  fail "the piece on the terminal differs from its render"
[ "$(screen_row 25)" = "Press [Enter] :" ] || fail "prompt: $(screen_row 25)"
t send-keys -t av h i Enter
wait_for "Your Command"

# A piece whose cursor report reaches the prompt as typed keys: one Enter
# still ends the wait.
t send-keys -t av 5
wait_for "╔══════════╗"
t send-keys -t av Down Enter
wait_for "Press [Enter] :"
sleep 0.2
diff <(t capture-pane -p -t av | sed -n 1,24p | sed 's/ *$//') <(render_rows "$work/dir/MOTION.QzN") ||
  fail "MOTION differs from its render"
t send-keys -t av Enter
wait_for "Your Command"

# Esc in the list goes straight back to the menu.
t send-keys -t av 5
wait_for "╔══════════╗"
t send-keys -t av Escape
wait_for "Your Command"
t send-keys -t av 9
wait_for "code=0"
echo "gallery tmux test passed"
