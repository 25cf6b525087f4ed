#!/usr/bin/env bash
# "Temp.Dat" on a disk that refuses writes: the run ends with run-time error
# 150 and its message on stderr, before the terminal is touched (nothing on
# stdout, a terminal made by script(1)). The read-only disk is a bind mount in a private mount namespace.
set -euo pipefail
program="$1"
if ! unshare -rm true 2>/dev/null; then
  echo "no private mount namespaces here; skipped"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk"
set +e
unshare -rm bash -c '
  mount --bind "$1/disk" "$1/disk" && mount -o remount,bind,ro "$1/disk" || exit 99
  cd "$1/disk" && QZ_WORK="$1" QZ_PROGRAM="$2" \
    script -qec "\"\$QZ_PROGRAM\" 2>\"\$QZ_WORK/err\"" /dev/null </dev/null >"$1/out"' _ "$work" "$program"
code=$?
set -e
[ "$code" = 150 ] || { echo "FAIL: exit code $code"; cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { echo "FAIL: stdout written:"; cat -v "$work/out"; exit 1; }
grep -qx "artview: cannot create Temp.Dat: Read-only file system (run-time error 150)" "$work/err" ||
  { echo "FAIL: message:"; cat "$work/err"; exit 1; }
echo "read-only scratch test passed"
