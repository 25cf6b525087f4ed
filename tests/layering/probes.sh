#!/usr/bin/env bash
# Builds each layering probe and checks the outcome: "missing" means the
# compiler must stop at the probe's one include for want of the header
# (any other failure is a fault of the probe), "builds" that it compiles.
#   probes.sh BUILD_DIR TARGET:HEADER:EXPECTED...
set -uo pipefail
build="$1"
shift
failures=0
for probe in "$@"; do
  IFS=: read -r target header expected <<<"$probe"
  log="$(cmake --build "$build" --target "$target" 2>&1)"
  status=$?
  case "$expected" in
    missing)
      if [ $status -eq 0 ]; then
        echo "FAIL: $target: $header was found, though its layer is not linked"
        failures=$((failures + 1))
      elif ! grep -q "$header: No such file or directory\|'$header' file not found" <<<"$log"; then
        echo "FAIL: $target failed for another reason than the missing $header:"
        echo "$log" | tail -n 20
        failures=$((failures + 1))
      else
        echo "ok: $target does not see $header"
      fi ;;
    builds)
      if [ $status -ne 0 ]; then
        echo "FAIL: $target does not build:"
        echo "$log" | tail -n 20
        failures=$((failures + 1))
      else
        echo "ok: $target sees $header"
      fi ;;
    *) echo "FAIL: $target: unknown expectation $expected"; failures=$((failures + 1)) ;;
  esac
done
[ $failures -eq 0 ]
