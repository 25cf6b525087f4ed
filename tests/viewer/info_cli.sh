#!/usr/bin/env bash
# artview --info on files with and without SAUCE, and artview DIR where DIR
# is not a folder: a usage error with exit code 2, before any screen.
# Usage: info_cli.sh ARTVIEW
set -euo pipefail
artview=$(realpath "$1")
. "$(dirname "$0")/sauce_fixture.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

{ printf '\e[5;41mBRIGHT\x1a'; sauce_record "Night Watch" "kfx" "Quorvane" 1 "first comment" "second"; } >ice.ans
{ printf 'plain\x1a'; sauce_record "Plain" "someone" "" 0; } >plain.ans
printf 'no record at all\r\n' >bare.ans

out=$("$artview" --info ice.ans plain.ans bare.ans 2>err.txt) || fail "exit code $?: $(cat err.txt)"
expected="ice.ans:
  title:       Night Watch
  author:      kfx
  group:       Quorvane
  date:        19940412
  size:        16
  data type:   character (1), file type 1
  dimensions:  80 x 25
  flags:       0x01 (iCE colours)
  font:        
  comments:    first comment
               second
  dialect:     modern (SAUCE record)
  canvas:      80 x 25
  aspect:      square pixels
plain.ans:
  title:       Plain
  author:      someone
  group:       
  date:        19940412
  size:        16
  data type:   character (1), file type 1
  dimensions:  80 x 25
  flags:       0x00 (blinking)
  font:        
  dialect:     modern (SAUCE record)
  canvas:      80 x 25
  aspect:      square pixels
bare.ans:
  no SAUCE record
  dialect:     ANSI.SYS 1993 (no sign of later art)
  canvas:      80 columns
  aspect:      square pixels"
[ "$out" = "$expected" ] || fail "info printed:
$out
--- diff:
$(diff <(echo "$expected") <(echo "$out") || true)"
[ ! -s err.txt ] || fail "stderr: $(cat err.txt)"
[ ! -e Temp.Dat ] || fail "--info made Temp.Dat"

# The dialect, the canvas and the aspect of each kind of piece, and the
# overrides.
{ printf 'wide\x1a'; SAUCE_WIDTH=160 sauce_record "Wide" "kfx" "" 8; } >wide.ans
printf 'unix\nlines\n' >unix.ans
printf '\e[?33hice\r\n' >ice33.ans
printf '\e[1;1;2;3tx\r\n' >rgb.ans
check() {  # check FILE 'OPTIONS' DIALECT-LINE CANVAS-LINE ASPECT-LINE
  local got
  # shellcheck disable=SC2086
  got=$("$artview" --info $2 "$1" | tail -n 3) || fail "--info $2 $1 failed"
  [ "$got" = "  dialect:     $3
  canvas:      $4
  aspect:      $5" ] || fail "--info $2 $1 printed: $got"
}
check wide.ans "" "modern (SAUCE record)" "160 x 25" "4:3 CRT (rows 1.35 times as tall)"
check wide.ans "--ansi-sys --aspect=square" "ANSI.SYS 1993 (--ansi-sys)" "80 x 25" "square pixels"
check unix.ans "" "modern (LF without CR)" "80 columns" "square pixels"
check ice33.ans "" "modern (iCE colours by ESC[?33h)" "80 columns" "square pixels"
check rgb.ans "" "modern (24-bit colours (ESC[...t))" "80 columns" "square pixels"
check bare.ans "--modern --aspect=crt" "modern (--modern)" "80 columns" "4:3 CRT (rows 1.35 times as tall)"

# A file that is not there: named on stderr, exit code 1, the others printed.
set +e
out=$("$artview" --info "no such.ans" bare.ans 2>err.txt)
code=$?
set -e
[ "$code" = 1 ] || fail "missing file gave exit code $code"
grep -qF "no such.ans" err.txt || fail "message: $(cat err.txt)"
grep -qF "no SAUCE record" <<<"$out" || fail "the other file was not printed: $out"

# artview DIR with a file, or nothing, where the folder should be.
for dir in bare.ans "no such folder"; do
  set +e
  out=$("$artview" "$dir" </dev/null 2>err.txt)
  code=$?
  set -e
  [ "$code" = 2 ] || fail "artview $dir gave exit code $code"
  [ -z "$out" ] || fail "stdout for $dir: $out"
  grep -qF "$dir: not a folder" err.txt || fail "message for $dir: $(cat err.txt)"
  [ ! -e Temp.Dat ] || fail "artview $dir made Temp.Dat"
done
# Names that hold controls (a title-setting OSC, a bell, CSI as C1) reach
# stdout and stderr escaped, never raw: on stdout for a file --info prints,
# on stderr for one it cannot open and for a start folder that is not one.
hostile=$'\e]0;pwned\a\xc2\x9b2J.ans'
shown='\e]0;pwned\x07\xc2\x9b2J.ans'
cp bare.ans "$hostile"
raw_controls() { LC_ALL=C grep -q $'[\x01-\x1f\x7f]\\|\xc2[\x80-\x9f]' <<<"$1"; }
raw_controls "$hostile" || fail "the check does not see the raw name"
escaped_only() {  # escaped_only ARGS...: artview's output shows the name, escaped
  set +e
  out=$("$artview" "$@" </dev/null 2>err.txt)
  set -e
  for stream in "$out" "$(cat err.txt)"; do
    raw_controls "$stream" && fail "a control character reached the terminal for $*: $(od -c <<<"$stream" | head -5)"
  done
  grep -qF -- "$shown" <<<"$out$(cat err.txt)" || fail "the name is not shown escaped for $*: $out $(cat err.txt)"
}
escaped_only --info "$hostile"
escaped_only --info "$hostile.gone"
escaped_only "$hostile"
echo "info_cli: ok"
