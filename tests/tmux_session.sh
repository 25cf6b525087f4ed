# The set-up the real-terminal tests share: a private tmux server, a scratch
# folder, and waiting for text on the pane instead of sleeping a fixed time.
# Set `session` (the tmux session's name) and source this file; it sets
# `sock` and `work`, removes both at exit, and defines t, fail and wait_for.
export LC_ALL=C.UTF-8
sock="qz-${session}-$$"
work="$(mktemp -d)"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

t() { tmux -L "$sock" "$@"; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  t capture-pane -p -t "$session" 2>/dev/null || true
  exit 1
}

wait_for() {  # wait_for TEXT [capture-pane flags, e.g. -e]: 15 s at most
  for _ in $(seq 1 300); do
    # shellcheck disable=SC2086
    if t capture-pane -p ${2:-} -t "$session" | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "did not see: $1"
}
