#!/usr/bin/env bash
# Command 6 in a real terminal with helpers that their filter kills as soon
# as their question is under way: the member is not shown, the screen says
# the archive is damaged in one line, and Enter brings the menu back.
set -euo pipefail
program="$1"
gallery_zip="$2"
session=view
. "$(dirname "$0")/../tmux_session.sh"

mkdir -p "$work/gallery" "$work/tmp"
cp "$gallery_zip" "$work/gallery/GALLERY.ZIP"
cat >"$work/run.sh" <<SH
cd "$work/gallery"
export TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy QZ_HELPER_TRY=open
unset COMSPEC
"$program"
echo \$? >"$work/code"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s view -x 80 -y 25 "bash $work/run.sh"
wait_for "Select Sound Output"
t send-keys -t view 5
wait_for "Your Command"

t send-keys -t view 6
wait_for "Choose A Zip File :"
wait_for "GALLERY"
t send-keys -t view Enter
wait_for "Name Of Ansi You Wish To View/Extract [?/List] ["
t send-keys -t view "qzlogo.ans" Enter
wait_for "Cannot unpack qzlogo.ans: damaged archive or no ZIP file"
wait_for "Press [Enter] :"
[ ! -s "$work/gallery/Temp.Dat" ] || fail "Temp.Dat holds something"
t send-keys -t view Enter
wait_for "Your Command"
t send-keys -t view 9
wait_for "DONE"
[ "$(cat "$work/code")" = 0 ] || fail "exit status $(cat "$work/code")"
echo "ok: a killed helper reads as a damaged archive"
