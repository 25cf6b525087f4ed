#!/usr/bin/env bash
# The Debian package of a build tree: CPack makes it into a scratch folder,
# dpkg -x unpacks it into a scratch root, and the installed programs, man
# pages, documents and demo gallery are checked there.
#   tests/package/package_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C.UTF-8  # ${#line} counts characters
build="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: $(ls "$work/out")"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# The fields: library dependencies computed from the programs, the
# run-time ones named.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "package name $(field Package)"
depends="$(field Depends)"
echo "Depends: $depends"
for lib in libc6 libtinfo6 libxmp4 libsdl2 libseccomp2 libzip4 libpng16-16 libgif7 libavcodec59 libavformat59; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done
grep -q '\bconsole-data\b' <<<"$(field Recommends) $depends" || fail "console-data is neither recommended nor a dependency"
grep -q '\bdosbox\b' <<<"$(field Suggests)" || fail "dosbox is not suggested"

root="$work/root"
dpkg -x "$deb" "$root"
# Everything lives below /usr.
[ "$(ls -A "$root")" = usr ] || fail "files outside /usr: $(ls -A "$root")"

"$root/usr/bin/artview" --version | grep -q '^artview 1\.0' || fail "installed artview --version"
"$root/usr/bin/joinform" --version | grep -q '^joinform ' || fail "installed joinform --version"
# The viewer's helper is in libexec, and only it loads the sound libraries.
helper="$root/usr/libexec/quorvane/artview-helper"
[ -x "$helper" ] || fail "the helper program is not installed in /usr/libexec/quorvane"
ldd "$root/usr/bin/artview" | grep -q 'libxmp\|libSDL2' && fail "the installed artview loads libxmp or SDL2"
ldd "$helper" | grep -q libxmp || fail "the installed helper does not load libxmp"

# The man pages render at 80 columns without a warning.
for page in artview joinform; do
  file="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "no man page $page(1)"
  MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.warnings" || fail "man -l $page failed"
  [ ! -s "$work/$page.warnings" ] || { cat "$work/$page.warnings"; fail "warnings in $page(1)"; }
  for section in NAME SYNOPSIS OPTIONS KEYS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^$section\$" "$work/$page.txt" || fail "$page(1) has no $section section"
  done
  while IFS= read -r line; do
    [ "${#line}" -le 80 ] || fail "$page(1) has a line longer than 80 columns: $line"
  done <"$work/$page.txt"
done

# The documents, and the demo gallery with its picture program.
for doc in README.md artview.md joinform.md; do
  [ -f "$root/usr/share/doc/quorvane/$doc" ] || fail "no $doc in /usr/share/doc/quorvane"
done
demo="$root/usr/share/quorvane/demo"
for f in QUORVANE.QzN CHART.QzN MOTION.QzN WELCOME.ANS QUORVANE.MOD GALLERY.ZIP; do
  [ -f "$demo/$f" ] || fail "no $f in the installed demo"
done
[ -x "$demo/PLASMA.EXE" ] || fail "the demo's picture program is not installed"

# The installed viewer draws a piece of the installed gallery.
(cd "$work" && "$root/usr/bin/artview" --render screen.bin "$demo/QUORVANE.QzN") || fail "installed artview --render"
[ "$(stat -c %s "$work/screen.bin")" = 4000 ] || fail "the rendered screen is not 4000 bytes"

# The installed viewer hands --record over to its program in libexec.
(cd "$work" && "$root/usr/bin/artview" --record show.gif --pace 4 --seconds-after 0 "$demo/WELCOME.ANS") ||
  fail "installed artview --record"
[ "$(head -c 6 "$work/show.gif")" = GIF89a ] || fail "the recorded show is not a GIF"

echo "package test passed"
