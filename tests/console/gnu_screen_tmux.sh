#!/usr/bin/env bash
# joinform's key-wait animation inside a real GNU screen (TERM=screen: no
# REP, no background colour erase, the wrap kept pending after the last
# column through line feeds and cursor-down), against the same program on
# the tmux pane itself. After a second and a half of sliding and
# shimmering, rows 7-25 must look the same in both, cell by cell with their
# colours, but for the shade the shimmer has reached (blue or bold blue).
#   gnu_screen_tmux.sh JOINFORM
set -euo pipefail
joinform="$(realpath "$1")"
session=gs
. "$(dirname "$0")/../tmux_session.sh"
command -v screen >/dev/null || { echo "GNU screen is not installed (tools/install-deps)"; exit 1; }

form_rows() {  # form_rows COMMAND: the look of rows 7-25 during the key wait
  stop_server
  mkdir -p "$work/run"
  t -f /dev/null new-session -d -s gs -x 80 -y 25 "cd $work/run && $1; sleep 30"
  wait_for "[1..4] ?"
  t send-keys -t gs 1
  wait_for "Press a key to Continue"
  t send-keys -t gs Space
  wait_for "[CR] SELECT"
  t send-keys -t gs Down
  sleep 0.3
  t send-keys -t gs Enter
  wait_for "Please fill all sections"
  sleep 1.5
  # The shimmer's two shades of blue (34, and 34 with bold) are one here.
  screen_look | sed -n '7,25p' | python3 -c '
import sys
for line in sys.stdin.read().splitlines():
    cells = []
    for cell in line.split(" "):
        parts = cell.rsplit("/", 3)
        if len(parts) == 4 and parts[1] == "34":
            parts[3] = ",".join(c for c in parts[3].split(",") if c and c != "1")
        cells.append("/".join(parts))
    print(" ".join(cells))
'
}

direct="$(form_rows "env TERM=screen $joinform")"
in_screen="$(form_rows "env TERM=screen screen -q -c /dev/null env TERM=screen $joinform")"
[ -n "$direct" ] || fail "nothing captured"
grep -qF '█' <<<"$direct" || fail "no frame on the form: $direct"
if [ "$direct" != "$in_screen" ]; then
  diff <(tr " " "\n" <<<"$direct") <(tr " " "\n" <<<"$in_screen") | head -20 || true
  fail "the form in GNU screen differs from the form on the pane"
fi
echo "GNU screen tmux test passed"
