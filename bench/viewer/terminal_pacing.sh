#!/usr/bin/env bash
# Wall time of a paced display on a real terminal (tmux): a 4000-byte
# art-like file at pace level 1 (jittered, 2 ms a byte: 8 s nominal), from
# the Enter that picks it to the press-Enter prompt.
#   bench/viewer/terminal_pacing.sh path/to/artview [level]
set -euo pipefail
program="$(realpath "$1")"
level="${2:-1}"
export LC_ALL=C.UTF-8
sock="pacing-$$"
work="$(mktemp -d)"
mkdir "$work/dir"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
t() { tmux -L "$sock" "$@"; }
wait_for() {
  for _ in $(seq 1 3000); do
    t capture-pane -p -t av | grep -qF -- "$1" && return 0
    sleep 0.01
  done
  echo "did not see: $1" >&2
  exit 1
}
# 4000 bytes: shaded blocks in changing colours, 78 to a line.
perl -e 'my $s = ""; my $i = 0; my @sh = ("\xB0", "\xB1", "\xB2", "\xDB");
  while (length($s) < 4000) { $s .= "\e[" . (31 + int($i / 40) % 7) . ";1m" if $i % 40 == 0;
    $s .= $sh[$i % 4]; $s .= "\r\n" if $i % 78 == 77; $i++ } print substr($s, 0, 4000)' >"$work/dir/PACE.QzN"
t -f /dev/null new-session -d -s av -x 80 -y 25 "cd $work/dir && SDL_AUDIODRIVER=dummy $program; sleep 30"
for _ in $(seq 1 50); do
  s="$(t capture-pane -p -t av)"
  if grep -qF "Select Sound Output" <<<"$s"; then t send-keys -t av 5; break; fi
  grep -qF "Your Command" <<<"$s" && break
  sleep 0.1
done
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
