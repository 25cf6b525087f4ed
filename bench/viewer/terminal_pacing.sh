#!/usr/bin/env bash
# Wall time of a paced display on a real terminal (tmux): a 4000-byte
# art-like file at pace level 1 (jittered, 2 ms a byte: 8 s nominal), from
# the Enter that picks it to the press-Enter prompt.
#   bench/viewer/terminal_pacing.sh path/to/artview [level]
set -euo pipefail
program="$(realpath "$1")"
level="${2:-1}"
session=av
poll_s=0.01  # the prompt's arrival is timed: look often
wait_timeout_s=30
. "$(dirname "$0")/../../tests/tmux_session.sh"
mkdir "$work/dir"
# 4000 bytes: shaded blocks in changing colours, 78 to a line.
perl -e 'my $s = ""; my $i = 0; my @sh = ("\xB0", "\xB1", "\xB2", "\xDB");
  while (length($s) < 4000) { $s .= "\e[" . (31 + int($i / 40) % 7) . ";1m" if $i % 40 == 0;
    $s .= $sh[$i % 4]; $s .= "\r\n" if $i % 78 == 77; $i++ } print substr($s, 0, 4000)' >"$work/dir/PACE.QzN"
t -f /dev/null new-session -d -s av -x 80 -y 25 "cd $work/dir && SDL_AUDIODRIVER=dummy $program; sleep 30"
answer_sound_menu
wait_for "Your Command"
t send-keys -t av 4
wait_for "What Speed"
t send-keys -t av "$level" Enter
wait_for "Your Command"
t send-keys -t av 5
wait_for "╔══════════╗"
start=$(date +%s.%N)
t send-keys -t av Enter
wait_for "Press [Enter] :"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v l="$level" 'BEGIN { printf "level %s, 4000 bytes: %.3f s on the terminal\n", l, e - s }'
