#!/usr/bin/env bash
# tools/install-deps against stand-ins for dpkg-query, apt-get, sudo and id
# on the PATH: as root it calls apt-get itself, else through sudo; while
# another package manager holds the lock it waits and tries again, and when
# the lock outlives APT_LOCK_TIMEOUT it says so; any other failure of apt
# is passed on at once, without that message.
#   tests/tools/install_deps_test.sh TOOLS_DIR
set -euo pipefail
install_deps="$(realpath "$1")/install-deps"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

fake="$work/bin"
mkdir -p "$fake"
# Every package is missing.
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$fake/id"
printf '#!/bin/sh\necho sudo >>"$FAKE_LOG"\nexec "$@"\n' >"$fake/sudo"
# apt-get: the first FAKE_LOCKED calls find the lock held; FAKE_BROKEN
# makes every call fail for another reason.
cat >"$fake/apt-get" <<'APT'
#!/bin/sh
calls=$(($(cat "$FAKE_CALLS" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$FAKE_CALLS"
echo "apt-get $*" >>"$FAKE_LOG"
if [ -n "${FAKE_BROKEN:-}" ]; then
  echo "E: Unable to locate package quorvane-nothing" >&2
  exit 100
fi
if [ "$calls" -le "${FAKE_LOCKED:-0}" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
exit 0
APT
chmod +x "$fake"/*

# name | uid | locked calls | broken | timeout | expected exit | on stderr | not on stderr | sudo calls
cases=(
  "root, free lock|0|0||60|0||waiting|0"
  "a user, through sudo|1000|0||60|0||waiting|2"
  "the lock goes after a while|0|1||60|0|waiting for another package manager|still holds|0"
  "the lock outlives the timeout|0|1000||1|100|still holds the package lock after 1 s||0"
  "another failure|0|0|yes|60|100|Unable to locate package|package lock|0"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name uid locked broken timeout code said unsaid sudos <<<"$row"
  : >"$work/log"
  rm -f "$work/calls"
  set +e
  PATH="$fake:$PATH" FAKE_UID="$uid" FAKE_LOCKED="$locked" FAKE_BROKEN="$broken" \
    FAKE_LOG="$work/log" FAKE_CALLS="$work/calls" APT_LOCK_TIMEOUT="$timeout" \
    "$install_deps" >"$work/out" 2>"$work/err"
  got=$?
  set -e
  [ "$got" = "$code" ] || fail "$name: exit code $got, not $code: $(cat "$work/err")"
  [ -z "$said" ] || grep -qF "$said" "$work/err" || fail "$name: stderr lacks '$said': $(cat "$work/err")"
  [ -z "$unsaid" ] || ! grep -qF "$unsaid" "$work/err" || fail "$name: stderr says '$unsaid': $(cat "$work/err")"
  [ "$(grep -c '^sudo$' "$work/log" || true)" = "$sudos" ] || fail "$name: sudo ran $(grep -c '^sudo$' "$work/log") times, not $sudos"
  grep -q '^apt-get .*DPkg::Lock::Timeout=' "$work/log" || fail "$name: apt-get was not told to wait for the dpkg lock"
  echo "ok: $name"
done
echo "install-deps test passed"
