#!/usr/bin/env bash
# A 320 x 200 VGA picture of eight colour stripes drawn as block symbols in
# tmux: every cell inside a stripe shows the stripe's colour (24-bit, 256
# and 16 colours), the picture is 4:3 (64 of the 80 columns, centred) and
# nothing is drawn beside it; a damaged picture shows its one-line refusal.
#   pictures_tmux.sh PICGEN DRAW_FILE
set -euo pipefail
picgen="$1"
draw="$2"
session=pictures
# shellcheck source=../tmux_session.sh
source "$(dirname "$0")/../tmux_session.sh"
"$picgen" "$work"

check_stripes() {  # MODE
  t new-session -d -s "$session" -x 80 -y 25 "$draw $work/VGA.PCX $1"
  wait_for drawn
  t capture-pane -p -e -t "$session" | python3 -c '
import re, sys
mode = sys.argv[1]
stripes = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255),
           (255, 255, 0), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
def expected(rgb):
    if mode == "24bit":
        return "2;%d;%d;%d" % rgb
    if mode == "256":
        return "5;%d" % (16 + 36 * (rgb[0] // 51) + 6 * (rgb[1] // 51) + rgb[2] // 51)
    bright = (rgb[0] > 0) + 2 * (rgb[1] > 0) + 4 * (rgb[2] > 0)
    return "i%d" % (bright + 8 if bright else 0)
def colour(codes, i):
    c = int(codes[i])
    if c in (38, 48):
        n = 3 if codes[i + 1] == "5" else 5
        return ";".join(codes[i + 1:i + n]), n
    if 30 <= c <= 37 or 40 <= c <= 47: return "i%d" % (c % 10), 1
    if 90 <= c <= 97 or 100 <= c <= 107: return "i%d" % (c % 10 + 8), 1
    return None, 1
fg = bg = None
rows = []
for line in sys.stdin.read().split("\n")[:24]:
    cells = []
    for sgr, ch in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
        if ch == "":
            codes = sgr.split(";") if sgr else ["0"]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == "0": fg = bg = None; i += 1; continue
                if c in ("39", "49"):
                    fg, bg = (None, bg) if c == "39" else (fg, None); i += 1; continue
                value, n = colour(codes, i)
                if c.startswith("3") or c.startswith("9"): fg = value
                else: bg = value
                i += n
            continue
        cells.append((ch, fg, bg))
    rows.append(cells + [(" ", None, None)] * (80 - len(cells)))
faults = []
for r, cells in enumerate(rows):
    for c, (ch, f, b) in enumerate(cells):
        shown = b if ch == " " else f if ch == "\u2588" or f == b else "mixed"
        if c < 8 or c >= 72:
            if ch != " " or b is not None: faults.append("cell %d,%d beside the picture: %r %s %s" % (c, r, ch, f, b))
            continue
        k, x = divmod(c - 8, 8)
        if x in (0, 7): continue
        if shown != expected(stripes[k]):
            faults.append("cell %d,%d of stripe %d shows %s (%r %s %s), not %s" % (c, r, k, shown, ch, f, b, expected(stripes[k])))
if faults:
    print("\n".join(faults[:10]))
    sys.exit(1)
' "$1" || fail "the $1 stripes are not as drawn"
  t send-keys -t "$session" Enter
  stop_server
}

for mode in 24bit 256 16; do
  check_stripes "$mode"
  echo "ok: $mode"
done

# The same picture cut short (its palette, at the end, goes first).
head -c 2000 "$work/VGA.PCX" >"$work/CUT.PCX"
t new-session -d -s "$session" -x 80 -y 25 "$draw $work/CUT.PCX 24bit"
wait_for "Damaged PCX: its 256-colour palette is missing"
t send-keys -t "$session" Enter
stop_server
echo "ok: damaged"
