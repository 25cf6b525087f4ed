#!/usr/bin/env bash
# Both programs started without a terminal (keys from a pipe, or input from
# /dev/null): one line on stderr saying so, nothing on stdout, exit code 2,
# and no file made in the folder (no Temp.Dat). --help still answers.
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
      printf '5\r9\r' | "$program" >out.txt 2>err.txt
    else
      "$program" </dev/null >out.txt 2>err.txt
    fi
    code=$?
    set -e
    [ "$code" = 2 ] || fail "$name ($how): exit code $code"
    [ ! -s out.txt ] || fail "$name ($how): stdout: $(cat -v out.txt)"
    [ "$(wc -l <err.txt)" = 1 ] || fail "$name ($how): stderr is not one line: $(cat -v err.txt)"
    grep -qx "$name: needs a terminal: standard input and output must be a terminal" err.txt ||
      fail "$name ($how): message: $(cat err.txt)"
    [ "$(ls -A | sort | tr '\n' ' ')" = "err.txt out.txt " ] || fail "$name ($how): files made: $(ls -A)"
  done
  "$program" --help </dev/null | grep -q "Usage" || fail "$name --help without a terminal"
done
echo "no-terminal test passed"
