#!/usr/bin/env bash
# The ways out of artview on a real terminal: Ctrl+C and SIGTERM end the
# run with code 255 and leave neither Temp.Dat nor the scratch folder; a
# TMPDIR that does not exist does not stop the start-up; output sent to a
# file is refused with one line and exit code 2 before Temp.Dat is made;
# a link at Temp.Dat ends the start-up and its target stays as it was.
set -euo pipefail
program="$1"
session=ends
. "$(dirname "$0")/../tmux_session.sh"
mkdir -p "$work/dir" "$work/tmp"

# start NAME EXTRA-SHELL-LINES: artview in a fresh tmux session, its pid in
# $work/NAME.pid, its exit code in $work/NAME.code.
start() {
  cat >"$work/$1.sh" <<SH
cd "$work/dir"
export SDL_AUDIODRIVER=dummy TMPDIR="$work/tmp"
unset COMSPEC
$2
sh -c 'echo \$\$ >"$work/$1.pid"; exec "$program"'
echo \$? >"$work/$1.code"
echo "code=\$(cat "$work/$1.code")"
sleep 30
SH
  t -f /dev/null new-session -d -s "$1" -x 80 -y 25 "bash $work/$1.sh"
}
code_of() {  # waits for the run NAME to end and prints its code
  for _ in $(seq 1 200); do
    [ -s "$work/$1.code" ] && { cat "$work/$1.code"; return; }
    sleep 0.05
  done
  echo "none"
}
expect_clean() {  # no Temp.Dat and no scratch folder left
  [ ! -e "$work/dir/Temp.Dat" ] || fail "$1: Temp.Dat left behind"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$1: scratch folder left: $(ls -A "$work/tmp")"
}

# Ctrl+C at the menu.
start brk ""
session=brk answer_sound_menu
session=brk wait_for "Your Command"
[ -f "$work/dir/Temp.Dat" ] || session=brk fail "no Temp.Dat at start-up"
[ -n "$(ls -A "$work/tmp")" ] || session=brk fail "no scratch folder at start-up"
t send-keys -t brk C-c
[ "$(code_of brk)" = 255 ] || session=brk fail "Ctrl+C: exit code $(code_of brk)"
session=brk expect_clean "Ctrl+C"

# SIGTERM at the menu, with a TMPDIR that does not exist: the start-up goes
# on in the default temporary folder.
start term "export TMPDIR=$work/no-such-folder"
session=term answer_sound_menu
session=term wait_for "Your Command"
kill -TERM "$(cat "$work/term.pid")"
[ "$(code_of term)" = 255 ] || session=term fail "SIGTERM: exit code $(code_of term)"
session=term expect_clean "SIGTERM"
[ ! -e "$work/no-such-folder" ] || session=term fail "the missing TMPDIR was made"

# Output into a file: one line on the terminal, code 2, no Temp.Dat.
start file "exec 3>&1; sh -c 'exec \"$program\"' >\"$work/out.txt\" 2>&3; echo \$? >\"$work/file.code\"; sleep 30"
[ "$(code_of file)" = 2 ] || session=file fail "stdout to a file: exit code $(code_of file)"
session=file wait_for "artview: needs a terminal"
[ ! -s "$work/out.txt" ] || session=file fail "written into the file: $(cat -v "$work/out.txt")"
[ ! -e "$work/dir/Temp.Dat" ] || session=file fail "Temp.Dat made without a terminal"

# A link at Temp.Dat: the run ends with its message, the target is kept.
echo precious >"$work/dotfile"
ln -s "$work/dotfile" "$work/dir/Temp.Dat"
start link ""
[ "$(code_of link)" = 5 ] || session=link fail "link at Temp.Dat: exit code $(code_of link)"
session=link wait_for "artview: cannot create Temp.Dat: it is a symbolic link (run-time error 5)"
[ "$(cat "$work/dotfile")" = precious ] || session=link fail "the link's target was changed"
[ -L "$work/dir/Temp.Dat" ] || session=link fail "the link was removed"
echo "clean-end tmux test passed"
