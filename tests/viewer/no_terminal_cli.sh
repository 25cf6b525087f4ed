#!/usr/bin/env bash
# Both programs started without a terminal (keys from a pipe, or input from
# /dev/null): one line on stderr saying so, nothing on stdout, exit code 2,
# and no file made in the folder (no Temp.Dat); likewise on a terminal they
# cannot draw on. --help still answers.
set -euo pipefail
artview="$1"
joinform="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

for program in "$artview" "$joinform"; do
  name="$(basename "$program")"
  for how in pipe null; do
    set +e
    if [ "$how" = pipe ]; then
      # The program's own code: the writer may die of SIGPIPE when the
      # program has already left, and pipefail would report that instead.
      printf '5\r9\r' | "$program" >out.txt 2>err.txt
      code=${PIPESTATUS[1]}
    else
      "$program" </dev/null >out.txt 2>err.txt
      code=$?
    fi
    set -e
    [ "$code" = 2 ] || fail "$name ($how): exit code $code"
    [ ! -s out.txt ] || fail "$name ($how): stdout: $(cat -v out.txt)"
    [ "$(wc -l <err.txt)" = 1 ] || fail "$name ($how): stderr is not one line: $(cat -v err.txt)"
    grep -qx "$name: needs a terminal: standard input and output must be a terminal" err.txt ||
      fail "$name ($how): message: $(cat err.txt)"
    [ "$(ls -A | sort | tr '\n' ' ')" = "err.txt out.txt " ] || fail "$name ($how): files made: $(ls -A)"
  done
  "$program" --help </dev/null | grep -q "Usage" || fail "$name --help without a terminal"
  # A terminal it cannot draw on is a usage error too: exit code 2 and the
  # reason in one line (script(1) gives the program a pseudo-terminal).
  for case in "no-such-terminal:cannot use this terminal (TERM=no-such-terminal)" \
    "dumb:this terminal has no ANSI cursor addressing"; do
    term="${case%%:*}"
    said="${case#*:}"
    set +e
    TERM="$term" script -qec "$program" /dev/null </dev/null >out.txt 2>&1
    code=$?
    set -e
    [ "$code" = 2 ] || fail "$name on TERM=$term: exit code $code: $(cat -v out.txt)"
    grep -qF "$name: $said" out.txt || fail "$name on TERM=$term said: $(cat -v out.txt)"
    [ "$(ls -A | sort | tr '\n' ' ')" = "err.txt out.txt " ] || fail "$name on TERM=$term: files made: $(ls -A)"
  done
done
echo "no-terminal test passed"
