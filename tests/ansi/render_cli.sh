#!/usr/bin/env bash
# artview --render from the command line: the .BIN image, the cursor line,
# nothing else on stdout (no terminal is opened), no Temp.Dat, the run-time
# error number of a file that cannot be read, --whole, and the messages
# for an OUT of no known format and a missing font.
# Usage: render_cli.sh ARTVIEW FIXTURES
set -euo pipefail
artview=$(realpath "$1")
fixtures=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Byte N (0-based) of a file, as two hex digits.
byte_at() { od -An -tx1 -j "$2" -N1 "$1" | tr -d ' \n'; }
# Cell (x, y): character and attribute, as "cc aa".
cell() { local off=$(( (($3 - 1) * 80 + $2 - 1) * 2 )); echo "$(byte_at "$1" $off) $(byte_at "$1" $((off + 1)))"; }

# The second file continues a sequence the first leaves open at its
# end-of-file mark; stdin is not a terminal and TERM names none.
out=$(TERM=dumb "$artview" --render screen.bin "$fixtures/first_half.ans" "$fixtures/second_half.ans" </dev/null 2>err.txt) ||
  fail "render exited with $?: $(cat err.txt)"
[ "$out" = "cursor=4,1 attr=0xA0" ] || fail "stdout was: $(printf '%q' "$out")"
[ ! -s err.txt ] || fail "stderr was: $(cat err.txt)"
[ "$(stat -c %s screen.bin)" = 4000 ] || fail "image is $(stat -c %s screen.bin) bytes"
[ "$(cell screen.bin 1 1)" = "41 70" ] || fail "cell 1,1 is $(cell screen.bin 1 1)"
[ "$(cell screen.bin 3 1)" = "45 a0" ] || fail "cell 3,1 is $(cell screen.bin 3 1)"
[ "$(cell screen.bin 10 10)" = "44 a0" ] || fail "cell 10,10 is $(cell screen.bin 10 10)"
[ "$(cell screen.bin 80 25)" = "20 07" ] || fail "cell 80,25 is $(cell screen.bin 80 25)"
[ ! -e Temp.Dat ] || fail "render created Temp.Dat"

# A missing file: its run-time error number, the message on stderr, no image.
set +e
out=$("$artview" --render missing.bin "$fixtures/box.ans" "no such.ans" </dev/null 2>err.txt)
code=$?
set -e
[ "$code" = 2 ] || fail "missing file gave exit code $code"
[ -z "$out" ] || fail "stdout after a failure: $out"
grep -q "no such.ans" err.txt || fail "message does not name the file: $(cat err.txt)"
[ ! -e missing.bin ] || fail "an image was written after a failure"
# --whole: 30 lines scroll 6 rows off; the empty cursor row is left out.
for i in $(seq 1 30); do printf 'line %d\r\n' "$i"; done >tall.ans
"$artview" --render --whole tall.bin tall.ans </dev/null >/dev/null 2>err.txt || fail "--whole: $(cat err.txt)"
[ "$(stat -c %s tall.bin)" = $((30 * 160)) ] || fail "--whole image is $(stat -c %s tall.bin) bytes"
[ "$(cell tall.bin 1 1)" = "6c 07" ] || fail "--whole row 1 is $(cell tall.bin 1 1)"

# OUT without a known extension, and a PNG without its font: a clear
# message, no picture.
set +e
"$artview" --render out.txt "$fixtures/box.ans" </dev/null >/dev/null 2>err.txt
code=$?
set -e
[ "$code" = 2 ] || fail "OUT .txt gave exit code $code"
grep -q "must end in .bin or .png" err.txt || fail "OUT .txt: $(cat err.txt)"
set +e
ARTVIEW_FONT="$work/no-font.psf.gz" "$artview" --render out.png "$fixtures/box.ans" </dev/null >/dev/null 2>err.txt
code=$?
set -e
[ "$code" = 2 ] || fail "a missing font gave exit code $code"
grep -q "no-font.psf.gz cannot be opened.*console-data" err.txt || fail "missing font: $(cat err.txt)"
[ ! -e out.png ] || fail "a picture was written without its font"
echo "render_cli: ok"
