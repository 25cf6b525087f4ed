#!/usr/bin/env bash
# A whole application typed into joinform on a real terminal, as a newcomer
# would: role, title screen, both forms, Exit, abbreviation. The file on disk
# must equal the golden coder application byte for byte, and the closing
# screen must name it.
set -euo pipefail
program="$1"
golden="$2"
session=app
. "$(dirname "$0")/../tmux_session.sh"

keys() { t send-keys -t app "$@"; }
text() { t send-keys -t app -l -- "$1"; }

# One field: Enter opens the editor, the text, Enter stores it, Down moves on.
field() { keys Enter; text "$1"; keys Enter Down; }

cat >"$work/run.sh" <<SH
cd "$work"
"$program"
echo "exit code \$?"
sleep 30
SH
t -f /dev/null new-session -d -s app -x 80 -y 25 "bash $work/run.sh"

wait_for "Select"
keys 2
wait_for "You are applying to Quorvane as a Coder"
wait_for "ress a key to Contin"
keys Space
wait_for "Mandatory"

# Entry 2: the personal infoform.
keys Down Enter
wait_for "Please fill all sections!"
field "Nightshade"
field "Jonas Albrecht"
field "03/14/1976"
field "(503) 555-0142"
field "(503) 555-0177, 14.4k"
field "1142 Larchmont Avenue, Apt. 3B"
field "Portland, OR"
field "Yes, two nodes, 14.4k"
field "The Tin Lantern (503) 555-0177"
field "Five years, since the summer of 1989"
wait_for "Five years, since the summer of 1989"
keys Escape
wait_for "Mandatory"

# Entry 3: the skill infoform of a coder.
keys Down Enter
wait_for "What languages do you code in?"
field "none"
field "Since 1988"
field "Two weeks for a small one"
field "Forty hours"
field "Intros and BBS doors"
field "Pascal, C and assembler"
field "References: Sable knows my work from the Umber Signal packs."
field "I want to join because Quorvane releases the best packs around."
field "I can draw two ANSIs a month and help with the news files."
field "Greets to all of Quorvane!"
wait_for "Greets to all of Quorvane!"
keys Escape
wait_for "Mandatory"
screen="$(t capture-pane -p -t app)"
[ "$(grep -c 'Filled' <<<"$screen")" = 2 ] && ! grep -qF "Not Filled" <<<"$screen" || fail "both forms should read Filled"

# Entry 4: Exit, then the abbreviation.
keys Down Enter
wait_for "What abbreviation do you choose?"
text "rv"
keys Enter
wait_for "exit code 0"

[ -f "$work/RV-CODER.APP" ] || fail "no RV-CODER.APP in $(ls -A "$work")"
cmp "$work/RV-CODER.APP" "$golden/coder-filled.app" || fail "the file differs from the golden application"
[ "$(ls -A "$work" | grep -v -e '^run.sh$' -e '^tmux.sock$')" = "RV-CODER.APP" ] || fail "stray files: $(ls -A "$work")"

# The closing screen stays on the terminal after the program ends.
screen="$(t capture-pane -p -t app)"
row() { sed -n "$1p" <<<"$screen"; }
[ "$(row 2)" = " ■ SAVING  . . . DONE!" ] || fail "row 2: $(row 2)"
[ "$(row 4)" = "   Thank you for using KTF 1.1" ] || fail "row 4: $(row 4)"
[ "$(row 13)" = "   Please, read the instructions at the end of the file RV-CODER.APP, and" ] ||
  fail "row 13: $(row 13)"
[ "$(row 14)" = "   do what it says!  Check the file to make sure you have completed the whole" ] ||
  fail "row 14: $(row 14)"
[ "$(row 15)" = "   thing before submitting it for evaluation ... good luck! :)" ] || fail "row 15: $(row 15)"
echo "joinform application tmux test passed"
