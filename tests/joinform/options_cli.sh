#!/usr/bin/env bash
# joinform's options from the command line: --help and --version print and
# end with exit code 0 without opening a terminal or writing a file; any
# other argument is refused with exit code 2 and a hint on stderr.
# Usage: options_cli.sh JOINFORM
set -euo pipefail
joinform=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs joinform with the arguments, stdin not a terminal and TERM naming none,
# so a run that tried to start the program would fail rather than wait.
run() {
  set +e
  TERM=dumb "$joinform" "$@" </dev/null >out.txt 2>err.txt
  code=$?
  set -e
}

run --help
[ "$code" = 0 ] || fail "--help exited with $code: $(cat err.txt)"
head -n 1 out.txt | grep -qxF "Usage: joinform [--colours=MODE] [--help | --version]" || fail "--help printed: $(cat out.txt)"
grep -qE -- "--colours=MODE +auto, 24bit, 256, 16, 8 or mono" out.txt || fail "--help does not name --colours"
grep -qF -- "--version" out.txt || fail "--help does not name --version"
grep -q "^Report bugs to: " out.txt || fail "--help has no bug-report line"
[ ! -s err.txt ] || fail "--help wrote to stderr: $(cat err.txt)"
! grep -q $'\e' out.txt || fail "--help wrote escape sequences"

# Every spelling of help and version answers the same; help wins.
for args in "-h" "--he" "--help --version" "--version --help" "--help x"; do
  # shellcheck disable=SC2086
  run $args
  [ "$code" = 0 ] || fail "'$args' exited with $code: $(cat err.txt)"
  head -n 1 out.txt | grep -q "^Usage: joinform" || fail "'$args' printed: $(cat out.txt)"
done

for args in "--version" "-V" "--vers" "--version x"; do
  # shellcheck disable=SC2086
  run $args
  [ "$code" = 0 ] || fail "'$args' exited with $code"
  head -n 1 out.txt | grep -qE '^joinform .*1\.1$' || fail "'$args' printed: $(cat out.txt)"
  grep -q "^Copyright (C) " out.txt || fail "'$args' has no copyright line: $(cat out.txt)"
  grep -q "All rights reserved" out.txt || fail "'$args' has no licence line: $(cat out.txt)"
  [ ! -s err.txt ] || fail "'$args' wrote to stderr: $(cat err.txt)"
done

for args in "--bogus" "-x" "extra" "--colours=12" "--colours=" "--colours" "--colors 12" "--help=1"; do
  # shellcheck disable=SC2086
  run $args
  [ "$code" = 2 ] || fail "'$args' exited with $code"
  [ ! -s out.txt ] || fail "'$args' wrote to stdout: $(cat out.txt)"
  grep -qF "joinform --help" err.txt || fail "'$args' gave no hint: $(cat err.txt)"
done

[ -z "$(ls -A | grep -v -e '^out.txt$' -e '^err.txt$')" ] || fail "files left behind: $(ls -A)"
echo "joinform options test passed"
