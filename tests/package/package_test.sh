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
[ -x "$root/usr/libexec/quorvane/artview-helper" ] || fail "the music helper is not in /usr/libexec/quorvane"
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

# The documents, where the README's links find them.
doc="$root/usr/share/doc/quorvane"
for f in README.md docs/artview.md docs/joinform.md copyright changelog.gz; do
  [ -f "$doc/$f" ] || fail "no $f in /usr/share/doc/quorvane"
done
links=0
for page in "$doc"/README.md "$doc"/docs/*.md; do
  while IFS= read -r target; do
    target="${target%%#*}"
    [ -n "$target" ] || continue
    links=$((links + 1))
    [ -e "$(dirname "$page")/$target" ] || fail "${page#"$root"} links to $target, which is not installed"
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:')
done
[ "$links" -gt 0 ] || fail "no links found in the installed documents"

# The copyright file in Debian's machine-readable format, naming the
# project and its holder; no licence is chosen, so all rights are reserved.
copyright="$doc/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'Upstream-Name: quorvane' "$copyright" || fail "copyright does not name the project"
grep -q '^Copyright: [0-9-]* Quorvane$' "$copyright" || fail "copyright does not name the holder"
grep -q 'All rights reserved' "$copyright" || fail "copyright does not reserve the rights"
cmp -s <(sed -n '/^Copyright (C)/,$p' "$(dirname "$0")/../../LICENSE" | head -n 1) \
  <(grep -o 'Copyright (C) .*' "$copyright" | head -n 1) || fail "LICENSE and copyright name different holders"

# The changelog: Debian's format, its version the package's.
changelog_version="$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" ||
  fail "changelog.gz does not parse"
[ "$changelog_version" = "$(field Version)" ] || fail "changelog version $changelog_version, package $(field Version)"

# The demo gallery, and its picture program: the program of this machine
# under /usr/lib, a script beside the art that starts it.
demo="$root/usr/share/quorvane/demo"
for f in QUORVANE.QzN CHART.QzN MOTION.QzN WELCOME.ANS QUORVANE.MOD GALLERY.ZIP; do
  [ -f "$demo/$f" ] || fail "no $f in the installed demo"
done
plasma="$root/usr/lib/quorvane/PLASMA.EXE"
[ -x "$plasma" ] && [ "$(head -c 4 "$plasma" | od -An -c | tr -d ' ')" = '177ELF' ] ||
  fail "the picture program is not in /usr/lib/quorvane"
[ -x "$demo/PLASMA.EXE" ] || fail "the demo's picture program is not installed"
grep -qx 'exec /usr/lib/quorvane/PLASMA.EXE "$@"' "$demo/PLASMA.EXE" ||
  fail "the demo's PLASMA.EXE does not start /usr/lib/quorvane/PLASMA.EXE: $(cat "$demo/PLASMA.EXE")"
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" != '177ELF' ] || fail "a program under /usr/share: ${f#"$root"}"
done < <(find "$root/usr/share" -type f -print0)

# The hardening flags, where the tree was built with them (the package
# preset): relro, bindnow, PIE and fortified libc calls.
if grep -q '^QZ_HARDENING:BOOL=ON$' "$build/CMakeCache.txt"; then
  for program in usr/bin/artview usr/bin/joinform usr/libexec/quorvane/artview-helper usr/libexec/quorvane/artview-record usr/lib/quorvane/PLASMA.EXE; do
    f="$root/$program"
    # Read whole before grep: grep -q would cut readelf short (pipefail).
    segments="$(readelf -lW "$f")"
    dynamic="$(readelf -dW "$f")"
    symbols="$(readelf --dyn-syms -W "$f")"
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no relro"
    grep -q 'FLAGS.*\bNOW\b' <<<"$dynamic" || fail "$program is not linked with bindnow"
    grep -q 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "$program is not a position-independent executable"
    # Fortified calls are where the compiler could check a size: the
    # programs have them; the music helper has no call it could check.
    case "$program" in
      usr/bin/*)
        grep -v __stack_chk_fail <<<"$symbols" | grep -q '__[a-z0-9_]*_chk\b' ||
          fail "$program calls no fortified function" ;;
    esac
  done
  # Every source of the tree was compiled with fortification, optimised.
  commands="$build/compile_commands.json"
  [ -f "$commands" ] || fail "no $commands to read the compile flags from"
  for flag in -D_FORTIFY_SOURCE=2 '-O[1-3s]'; do
    without="$(grep '"command"' "$commands" | grep -v -e "$flag" || true)"
    [ -z "$without" ] || fail "compiled without $flag: $(head -n 1 <<<"$without")"
  done
  echo "hardening: relro, bindnow, PIE, fortify"
else
  echo "hardening: not checked ($build was configured without QZ_HARDENING)"
fi

# lintian, where it is installed: nothing but the tags noted here.
#   executable-in-usr-lib (experimental): the picture program is no command
#   of its own, and /usr/lib/quorvane is where the package keeps it.
if command -v lintian >/dev/null; then
  lintian --pedantic --suppress-tags executable-in-usr-lib "$deb" >"$work/lintian.txt" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian.txt" >"$work/lintian.tags" || true
  [ ! -s "$work/lintian.tags" ] || { cat "$work/lintian.tags"; fail "lintian --pedantic found the tags above"; }
  echo "lintian --pedantic: clean"
else
  echo "lintian: not installed, not run"
fi

# The installed viewer draws a piece of the installed gallery.
(cd "$work" && "$root/usr/bin/artview" --render screen.bin "$demo/QUORVANE.QzN") || fail "installed artview --render"
[ "$(stat -c %s "$work/screen.bin")" = 4000 ] || fail "the rendered screen is not 4000 bytes"

# The installed viewer hands --record over to its program in libexec.
(cd "$work" && "$root/usr/bin/artview" --record show.gif --pace 4 --seconds-after 0 "$demo/WELCOME.ANS") ||
  fail "installed artview --record"
[ "$(head -c 6 "$work/show.gif")" = GIF89a ] || fail "the recorded show is not a GIF"

echo "package test passed"
