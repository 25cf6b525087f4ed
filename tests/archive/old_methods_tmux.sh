#!/usr/bin/env bash
# Command 6 on a pack as PKZIP 1 made them, in a real terminal: the "?"
# listing names every method, each shrunk, reduced and imploded ANSI shows
# exactly as the same bytes do from a plain file (command 5), and members
# that cannot be shown say why in one line above the press-Enter prompt.
set -euo pipefail
program="$1"
fixture="$2"
session=old
. "$(dirname "$0")/../tmux_session.sh"

mkdir -p "$work/gallery" "$work/plain" "$work/tmp"
"$fixture" "$work/gallery/OLDPACK.ZIP" "$work/plain"
cat >"$work/run.sh" <<SH
cd "$work/gallery"
export TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy
unset COMSPEC
"$program"
echo \$? >"$work/code"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s old -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"
# The fastest pace, and plain copies found as *.PLN by command 5.
t send-keys -t old 4
wait_for "What Speed"
t send-keys -t old 4 Enter
wait_for "Your Command"
t send-keys -t old 8
wait_for "Enter a FileSpec"
t send-keys -t old "*.PLN" Enter
wait_for "Your Command"

t send-keys -t old 6
wait_for "Choose A Zip File :"
wait_for "OLDPACK"
t send-keys -t old Enter
wait_for "Name Of Ansi You Wish To View/Extract [?/List] ["
t send-keys -t old "?" Enter
wait_for "BADCRC.ANS"
listing="$(t capture-pane -p -t old)"
for pair in "Shrunk SHRUNK" "Reduced1 REDUCE1" "Reduced2 REDUCE2" "Reduced3 REDUCE3" "Reduced4 REDUCE4" \
  "Imploded IMPL4K" "Imploded IMPL8K" "LZMA NIGHT"; do
  set -- $pair
  grep -q "$1 .* $2.ANS" <<<"$listing" || fail "$2.ANS not listed as $1"
done
t send-keys -t old Enter
wait_for "Your Command"

for name in SHRUNK REDUCE1 REDUCE2 REDUCE3 REDUCE4 IMPL4K IMPL8K; do
  t send-keys -t old 6
  wait_for "OLDPACK"
  t send-keys -t old Enter
  wait_for "Name Of Ansi You Wish To View/Extract [?/List] ["
  t send-keys -t old "$name.ANS" Enter
  wait_for "Press [Enter] :"
  wait_for "piece"
  sleep 0.2
  screen_look >"$work/zipped.txt"
  cmp -s "$work/plain/$name.ANS" "$work/gallery/Temp.Dat" || fail "Temp.Dat does not hold $name.ANS"
  t send-keys -t old Enter
  wait_for "Your Command"

  cp "$work/plain/$name.ANS" "$work/gallery/X.PLN"
  t send-keys -t old 5
  wait_for "Choose An Ansi :"
  wait_for "║ X        ║"
  t send-keys -t old Enter
  wait_for "Press [Enter] :"
  wait_for "piece"
  sleep 0.2
  screen_look >"$work/plain.txt"
  rm "$work/gallery/X.PLN"
  diff "$work/zipped.txt" "$work/plain.txt" >"$work/screens.diff" ||
    fail "$name.ANS from the archive differs from the plain file: $(head -4 "$work/screens.diff")"
  t send-keys -t old Enter
  wait_for "Your Command"
done

for case in "NIGHT.ANS|Cannot unpack NIGHT.ANS: method LZMA not supported" \
  "BADCRC.ANS|Cannot unpack BADCRC.ANS: damaged member (CRC-32 wrong)" \
  "FISH.ANS|Cannot unpack FISH.ANS: not in the archive"; do
  answer="${case%%|*}"
  line="${case#*|}"
  t send-keys -t old 6
  wait_for "OLDPACK"
  t send-keys -t old Enter
  wait_for "Name Of Ansi You Wish To View/Extract [?/List] ["
  t send-keys -t old "$answer" Enter
  wait_for "Press [Enter] :"
  [ "$(screen_row 1 | sed 's/ *$//')" = "$line" ] || fail "row 1 is not: $line"
  [ -z "$(t capture-pane -p -t old | sed -n 2,24p | tr -d ' \n')" ] || fail "more than one line for $answer"
  [ ! -s "$work/gallery/Temp.Dat" ] || fail "Temp.Dat not empty after $answer"
  t send-keys -t old Enter
  wait_for "Your Command"
done

t send-keys -t old 9
wait_for DONE
[ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code")"
[ -z "$(ls -A "$work/tmp")" ] || fail "scratch left behind: $(ls -A "$work/tmp")"
echo "old methods tmux test passed"
