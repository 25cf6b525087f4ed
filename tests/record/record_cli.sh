#!/usr/bin/env bash
# artview --record from the command line: artview hands over to its
# recorder program, which writes each format; artview itself loads no libav
# or giflib; usage errors and failures end with one line.
# Usage: record_cli.sh ARTVIEW DEMO_DIR
set -euo pipefail
artview=$(realpath "$1")
demo=$(realpath "$2")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The viewer's own start-up links neither libav nor giflib.
if ldd "$artview" | grep -E 'libav|libgif|libswresample'; then fail "artview links the recorder's libraries"; fi

printf '\e[1;33;44m Quorvane \e[0m\r\n\e[5;31mblinks\e[0m\r\nthe end' >piece.ans
for out in show.cast show.gif show.webm; do
  "$artview" --record "$out" --pace=3 --seed 9 --seconds-after 1 piece.ans 2>err.txt || fail "$out: exit $?: $(cat err.txt)"
  [ -s "$out" ] || fail "$out was not written"
  [ ! -s err.txt ] || fail "$out: unexpected messages: $(cat err.txt)"
done
head -n1 show.cast | grep -q '"width": 80, "height": 25' || fail "cast header: $(head -n1 show.cast)"
[ "$(head -c 6 show.gif)" = "GIF89a" ] || fail "not a GIF89a"
if command -v ffprobe >/dev/null; then
  codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 show.webm)
  [ "$codec" = vp9 ] || fail "webm codec $codec"
  # With the gallery's module: its sound beside the picture.
  "$artview" --record music.webm --music "$demo/QUORVANE.MOD" --pace 4 --seconds-after 2 piece.ans 2>err.txt ||
    fail "--music: exit $?: $(cat err.txt)"
  streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 music.webm | tr '\n' ' ')
  [ "$streams" = "vp9 opus " ] || fail "streams with --music: $streams"
fi

# Usage errors: exit code 2 and the way to the help.
expect_usage() {
  local says=$1; shift
  if "$artview" "$@" >out.txt 2>err.txt; then fail "$* was accepted"; fi
  grep -qF -- "$says" err.txt || fail "$*: $(cat err.txt)"
}
expect_usage "the level is 1, 2, 3 or 4" --record x.cast --pace 5 piece.ans
expect_usage "--record needs OUT and at least one FILE" --record x.cast
expect_usage "go with --record" --pace 2 --render x.png piece.ans
expect_usage "OUT must end in" --record x.avi piece.ans

# A folder that cannot be written: one line, exit code 1, no file.
mkdir locked
chmod a-w locked
if [ "$(id -u)" -ne 0 ]; then
  if "$artview" --record locked/x.gif piece.ans 2>err.txt; then fail "wrote into a read-only folder"; fi
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "more than one line: $(cat err.txt)"
  [ -z "$(ls -A locked)" ] || fail "left $(ls -A locked)"
fi
echo "record cli: ok"
