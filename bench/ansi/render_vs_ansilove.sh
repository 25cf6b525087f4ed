#!/usr/bin/env bash
# Whole-process time of `artview --render OUT.png FILE` over the demo
# gallery (the pieces in demo/ and those in demo/GALLERY.ZIP), one process a
# file as a user or a script would run it, against ansilove rendering the
# same files to PNG. Each tool renders every file ROUNDS times (default 20);
# the report gives the total and the mean per file.
#
#   bench/ansi/render_vs_ansilove.sh ARTVIEW [ROUNDS]
set -euo pipefail
artview=$(realpath "$1")
rounds=${2:-20}
top="$(cd "$(dirname "$0")/../.." && pwd)"
command -v ansilove >/dev/null || { echo "ansilove is not installed (tools/install-deps)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/demo/*.QzN "$top"/demo/*.ANS "$work/"
(cd "$work" && unzip -qj "$top/demo/GALLERY.ZIP" '*.ANS')
files=("$work"/*.QzN "$work"/*.ANS)
cd "$work"

# Seconds (with fractions) that a command line takes.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

run_artview() {
  for _ in $(seq "$rounds"); do
    for f in "${files[@]}"; do "$artview" --render out.png "$f" >/dev/null; done
  done
}
run_ansilove() {
  for _ in $(seq "$rounds"); do
    for f in "${files[@]}"; do ansilove -q -t ans -o out.png "$f" >/dev/null; done
  done
}

runs=$((rounds * ${#files[@]}))
ours=$(seconds run_artview)
theirs=$(seconds run_ansilove)
printf '%d files, %d renders each\n' "${#files[@]}" "$runs"
printf '%-10s %10s %14s\n' tool "total s" "ms per file"
awk -v ours="$ours" -v theirs="$theirs" -v runs="$runs" 'BEGIN {
  printf "%-10s %10.3f %14.2f\n", "artview", ours, ours * 1000 / runs
  printf "%-10s %10.3f %14.2f\n", "ansilove", theirs, theirs * 1000 / runs
  printf "ansilove / artview: %.2f\n", theirs / ours
}'
