# The set-up the real-terminal tests share: a private tmux server, a scratch
# folder, and waiting for text on the pane instead of sleeping a fixed time.
# Set `session` (the tmux session's name) and source this file; it sets
# `work` and `sock` (the server's socket, inside `work`), stops the server
# and removes both at exit, and defines t, stop_server, fail, wait_for,
# wait_unheld, screen_row and answer_sound_menu.
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

t() { tmux -S "$sock" "$@"; }

# stop_server: ends the server and waits until its socket is gone, so that
# a server started next cannot lose its new socket to the old one's exit.
stop_server() {
  t kill-server 2>/dev/null || true
  for _ in $(seq 1 100); do
    [ -e "$sock" ] || return 0
    sleep 0.02
  done
  rm -f "$sock"
}

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  t capture-pane -p -t "$session" 2>/dev/null || true
  exit 1
}

# wait_for TEXT [capture-pane flags, e.g. -e]: polls the pane every
# ${poll_s:-0.05} s for up to ${wait_timeout_s:-15} s.
wait_for() {
  local end=$((SECONDS + ${wait_timeout_s:-15}))
  while [ "$SECONDS" -le "$end" ]; do
    # shellcheck disable=SC2086
    if t capture-pane -p ${2:-} -t "$session" | grep -qF -- "$1"; then return 0; fi
    sleep "${poll_s:-0.05}"
  done
  fail "did not see: $1"
}

# wait_unheld FILE: waits until no process has FILE open any more (a
# writer that died or ended), for up to ${wait_timeout_s:-15} s.
wait_unheld() {
  local end=$((SECONDS + ${wait_timeout_s:-15}))
  while [ "$SECONDS" -le "$end" ]; do
    [ -z "$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$1" -print -quit 2>/dev/null)" ] && return 0
    sleep "${poll_s:-0.05}"
  done
  fail "a process still has $1 open"
}

screen_row() { t capture-pane -p -t "$session" | sed -n "$1p"; }  # row N, 1-based

# artview asks for the sound output first: answer "No Sound" when it does,
# and go on at once when the menu is already up.
answer_sound_menu() {
  for _ in $(seq 1 50); do
    local s
    s="$(t capture-pane -p -t "$session")"
    if grep -qF "Select Sound Output" <<<"$s"; then
      t send-keys -t "$session" 5
      return 0
    fi
    if grep -qF "Your Command" <<<"$s"; then return 0; fi
    sleep 0.1
  done
}

# screen_look: the pane as it looks, one line a row, each cell as its
# character with its colours, except that a blank shows only its
# background: the renderer leaves a blank's foreground as it finds it, so
# two equal screens may differ there in what tmux recorded. tmux writes a
# colour only where it changes, from one line to the next too, so the
# colours carry over the line ends.
screen_look() {
  t capture-pane -p -e -t "$session" | python3 -c '
import re, sys
fg, bg, rest = "39", "49", ()
for line in sys.stdin.read().split("\n"):
    out = []
    for sgr, ch in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
        if ch == "":
            codes = sgr.split(";") if sgr else ["0"]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c in ("38", "48"):
                    n = 3 if codes[i + 1] == "5" else 5
                    value = ";".join(codes[i:i + n])
                    fg, bg = (value, bg) if c == "38" else (fg, value)
                    i += n
                    continue
                if c == "0": fg, bg, rest = "39", "49", ()
                elif c == "39": fg = "39"
                elif c == "49": bg = "49"
                elif (30 <= int(c) <= 37) or (90 <= int(c) <= 97): fg = c
                elif (40 <= int(c) <= 47) or (100 <= int(c) <= 107): bg = c
                else: rest = tuple(sorted(set(rest + (c,))))
                i += 1
            continue
        out.append("%s/%s/%s/%s" % (ch, "" if ch == " " else fg, bg, ",".join(rest)))
    print(" ".join(out))
'
}

# dos_alias NAME...: the DOS aliases artview gives long ASCII names of one
# folder (the first two letters of the stem, four hex digits of FNV-1a over
# the name's bytes with the halves folded, ~1, three letters of the
# extension; names that make the same alias numbered ~1, ~2, ... in
# case-blind order), one a line in the order given, written out again here
# as the tests' own oracle.
dos_alias() {
  python3 - "$@" <<'PY'
import sys
bad = '"*+,/:;<=>?[\\]|'
def basis(name):
  h = 2166136261
  for b in name.encode():
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
  folded = ((h >> 16) ^ (h & 0xFFFF)) & 0xFFFF
  dot = name.rfind(".")
  stem_part, ext_part = (name[:dot], name[dot + 1:]) if dot > 0 else (name, "")
  stem = "".join("_" if c in bad else c.upper() for c in stem_part if c not in " .")[:2] or "_"
  ext = "".join("_" if c in bad else c.upper() for c in ext_part if c != " ")[:3]
  return stem + "%04X" % folded, ext
names = sys.argv[1:]
groups = {}
for n in names:
  groups.setdefault(basis(n), []).append(n)
alias = {}
for (stem, ext), group in groups.items():
  for number, n in enumerate(sorted(group, key=lambda n: (n.upper(), n)), 1):
    suffix = "~%d" % number
    alias[n] = stem[:8 - len(suffix)] + suffix + ("." + ext if ext else "")
for n in names:
  print(alias[n])
PY
}
