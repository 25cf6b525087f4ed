#!/usr/bin/env bash
# Commands 6 and 7 in a real terminal: a zipped ANSI of the demo gallery
# listed with "?" and shown, the gallery's picture program run and the menu
# back after it, and nothing left behind at the exit.
set -euo pipefail
program="$1"
picture="$2"
gallery_zip="$3"
session=view
. "$(dirname "$0")/../tmux_session.sh"

mkdir -p "$work/gallery" "$work/tmp"
cp "$gallery_zip" "$work/gallery/GALLERY.ZIP"
cp "$picture" "$work/gallery/PLASMA.EXE"
cat >"$work/run.sh" <<SH
cd "$work/gallery"
export TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy
unset COMSPEC
"$program" --colours=16  # the checks read ANSI colour numbers
echo \$? >"$work/code"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s view -x 80 -y 25 "bash $work/run.sh"
wait_for "Select Sound Output"
t send-keys -t view 5
wait_for "Your Command"

# Command 6: the archive list, then "?" lists the ANSI members below the
# prompt and asks again below the listing.
t send-keys -t view 6
wait_for "Choose A Zip File :"
wait_for "GALLERY"
t send-keys -t view Enter
wait_for "Name Of Ansi You Wish To View/Extract [?/List] ["
t send-keys -t view "?" Enter
wait_for "ART/NIGHT.ANS"
screen="$(t capture-pane -p -t view)"
grep -q "QZLOGO.ANS" <<<"$screen" || fail "QZLOGO.ANS not listed"
grep -q "Stored .*QZLOGO.ANS" <<<"$screen" || fail "stored method not named"
grep -q "Deflated .*SUNSET.ANS" <<<"$screen" || fail "deflated method not named"
! grep -q "README.TXT" <<<"$screen" || fail "a member that is no ANSI was listed"
[ "$(grep -c "Name Of Ansi You Wish" <<<"$screen")" = 2 ] || fail "the prompt was not asked again"
last_prompt="$(grep -n "Name Of Ansi You Wish" <<<"$screen" | tail -1 | cut -d: -f1)"
totals="$(grep -n "^ *[0-9]\+ .* 3$" <<<"$screen" | tail -1 | cut -d: -f1)"
[ -n "$totals" ] && [ "$last_prompt" -gt "$totals" ] || fail "prompt not below the listing"

# The member, typed in lower case, shown from Temp.Dat.
t send-keys -t view "qzlogo.ans" Enter
wait_for "Press [Enter] :"
wait_for "the zipped ANSI gallery"
wait_for "Quorvane"
colours="$(t capture-pane -p -e -t view)"
grep -qE $'\e\\[[0-9;]*(96|1;36|36;1)[0-9;]*m' <<<"$colours" || fail "logo colours missing"
unzip -p "$gallery_zip" QZLOGO.ANS | cmp -s - "$work/gallery/Temp.Dat" || fail "Temp.Dat does not hold the member"
[ ! -e "$work/gallery/QZLOGO.ANS" ] || fail "member unpacked into the gallery"
t send-keys -t view Enter
wait_for "Your Command"
[ "$(ls "$work/gallery" | sort | tr '\n' ' ')" = "GALLERY.ZIP PLASMA.EXE Temp.Dat " ] || fail "gallery changed: $(ls "$work/gallery")"

# Command 7: the picture program gets the terminal and gives it back.
t send-keys -t view 7
wait_for "Choose A VGA :"
wait_for "PLASMA"
t send-keys -t view Enter
wait_for "QUORVANE PLASMA - press any key"
t capture-pane -p -e -t view | grep -qF $'\e[38;5;' || fail "picture not in 256 colours"
t send-keys -t view x
wait_for "Your Command"
wait_for "View VGA Graphic"

# The exit deletes Temp.Dat; the scratch directory goes too.
t send-keys -t view 9
wait_for DONE
[ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code")"
[ ! -e "$work/gallery/Temp.Dat" ] || fail "Temp.Dat left behind"
[ -z "$(ls -A "$work/tmp")" ] || fail "scratch left behind: $(ls -A "$work/tmp")"
echo "archive tmux test passed"
