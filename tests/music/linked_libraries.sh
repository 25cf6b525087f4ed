#!/usr/bin/env bash
# The viewer loads neither libxmp nor SDL2, nor libzip and the libcrypto
# that comes with it (ldd lists what it loads, directly or not); the helper
# loads them all, so the names are the right ones.
# Usage: linked_libraries.sh ARTVIEW HELPER
set -euo pipefail
viewer="$(ldd "$1")"
helper="$(ldd "$2")"
status=0
for lib in libxmp libSDL2 libzip libcrypto; do
  if grep -q "$lib" <<<"$viewer"; then
    echo "FAIL: artview loads $lib"
    status=1
  fi
  if ! grep -q "$lib" <<<"$helper"; then
    echo "FAIL: the helper does not load $lib (is the name right?)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "ok: artview loads $(wc -l <<<"$viewer") objects, none of them libxmp, SDL2, libzip or libcrypto"
exit $status
