#!/usr/bin/env bash
# joinform's key-wait animation in the multiplexers, against the same
# program on the tmux pane with the pane's own TERM: inside a real GNU
# screen (TERM=screen: no REP, no background colour erase, the wrap kept
# pending after the last column through line feeds and cursor-down), and
# with the outer terminal's TERM=xterm-256color, a common setting, both on
# the tmux pane (whose REP repeats only ASCII) and inside GNU screen (which
# has neither REP nor background colour erase, whatever TERM says). After a
# second and a half of sliding and shimmering, rows 7-25 must look the same,
# cell by cell with their colours, but for the shade the shimmer has
# reached (blue or light blue).
#   multiplexers_tmux.sh JOINFORM
set -euo pipefail
joinform="$(realpath "$1")"
session=gs
. "$(dirname "$0")/../tmux_session.sh"
command -v screen >/dev/null || { echo "GNU screen is not installed (tools/install-deps)"; exit 1; }
# GNU screen ends with its pane rather than detaching and living on.
printf 'autodetach off\n' >"$work/screenrc"
gnu_screen="screen -q -c $work/screenrc"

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
  # The shimmer's two shades of blue are one here: 34 with and without
  # bold in 8 colours, 19 and 63 in 256.
  screen_look | sed -n '7,25p' | python3 -c '
import sys
for line in sys.stdin.read().splitlines():
    cells = []
    for cell in line.split(" "):
        parts = cell.rsplit("/", 3)
        if len(parts) == 4 and parts[1] == "34":
            parts[3] = ",".join(c for c in parts[3].split(",") if c and c != "1")
        if len(parts) == 4 and parts[1] == "38;5;63":
            parts[1] = "38;5;19"
        # A blank shows no foreground, so neither the bold of the shade
        # the shimmer gave it, whichever moment the capture caught.
        if len(parts) == 4 and parts[0] == "" and parts[1] == "":
            parts[3] = ",".join(c for c in parts[3].split(",") if c and c != "1")
        cells.append("/".join(parts))
    print(" ".join(cells))
'
}

same() {  # same NAME REFERENCE LOOK
  [ -n "$2" ] || fail "nothing captured"
  grep -qF '█' <<<"$2" || fail "no frame on the form: $2"
  if [ "$2" != "$3" ]; then
    diff <(tr " " "\n" <<<"$2") <(tr " " "\n" <<<"$3") | head -20 || true
    fail "$1: the form differs from the form on the pane"
  fi
}

# TERM=screen, on the pane and inside GNU screen.
pane="$(form_rows "env TERM=screen $joinform")"
same "GNU screen" "$pane" "$(form_rows "env TERM=screen $gnu_screen env TERM=screen $joinform")"

# 256 colours: the pane's own TERM, then the outer terminal's on the pane
# and inside GNU screen (which draws on the pane in 256 colours too).
pane="$(form_rows "env TERM=tmux-256color $joinform")"
# XTERM_VERSION as a tmux or GNU screen started from xterm passes it on.
xterm="XTERM_VERSION='XTerm(379)' TERM=xterm-256color"
same "TERM=xterm-256color in tmux" "$pane" "$(form_rows "env $xterm $joinform")"
same "TERM=xterm-256color in GNU screen" "$pane" \
  "$(form_rows "env TERM=tmux-256color $gnu_screen env $xterm $joinform")"
echo "multiplexers tmux test passed"
