#!/usr/bin/env bash
# Command 7 with picture programs that cannot run, on a real terminal: the
# built-in interpreter's message stays on the screen with the press-Enter
# prompt until Enter, and only then does the menu come back.
set -euo pipefail
program="$1"
session=pm
. "$(dirname "$0")/../tmux_session.sh"
mkdir -p "$work/gallery" "$work/tmp" "$work/bin"
cat >"$work/run.sh" <<SH
cd "$work/gallery"
export TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy
unset COMSPEC
PATH="$work/bin" "$program"  # no dosbox to be found
echo \$? >"$work/code"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s pm -x 80 -y 25 "/bin/bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"

# pick_and_see FILE MESSAGE: the only program in the folder is FILE.
pick_and_see() {
  t send-keys -t pm 7
  wait_for "Choose A VGA :"
  wait_for "$1"
  t send-keys -t pm Enter
  wait_for "$2"
  wait_for "Press [Enter] :"
  sleep 0.3  # the menu must not cover it on its own
  t capture-pane -p -t pm | grep -qF "$2" || fail "$1: the message went away before Enter"
  if t capture-pane -p -t pm | grep -qF "Your Command"; then fail "$1: the menu came back before Enter"; fi
  t send-keys -t pm Enter
  wait_for "Your Command"
}

printf '#!/bin/sh\necho ran >RAN\n' >"$work/gallery/LOCKED.EXE"  # no permission to run
pick_and_see LOCKED "Access denied"
rm "$work/gallery/LOCKED.EXE"
printf 'MZ a DOS program' >"$work/gallery/GAME.EXE"
chmod +x "$work/gallery/GAME.EXE"
pick_and_see GAME "Cannot run GAME.EXE: it is a DOS program and no DOS emulator (dosbox) is on the"
[ ! -e "$work/gallery/RAN" ] || fail "the locked program ran"

t send-keys -t pm 9
wait_for DONE
[ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code")"
echo "program message tmux test passed"
