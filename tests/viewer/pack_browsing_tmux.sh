#!/usr/bin/env bash
# A whole pack of long names in a real terminal: every name listed, End,
# Home and PgDn, letters typed to jump, the long name and SAUCE on the row
# below the box, several masks at once (command 8), and the same pack
# zipped (command 6): the listing paged with "-- More --" and a member
# with blanks viewed by its name as typed.
set -euo pipefail
program="$1"
session=pack
. "$(dirname "$0")/../tmux_session.sh"
pack="$work/Showcase pack 1994"
mkdir "$pack" "$work/tmp"

# The pack: 1,221 long names, one piece with a SAUCE record, two text
# files, and the art zipped with its blanks.
python3 - "$pack" <<'PY'
import os, sys, zipfile
pack = sys.argv[1]
def sauce(title, author, group):
    f = lambda s, n: s.encode().ljust(n, b" ")
    return (b"\x1aSAUCE00" + f(title, 35) + f(author, 20) + f(group, 20) + b"19940412"
            + bytes(4) + b"\x01\x01" + b"\x50\x00\x19\x00" + bytes(6) + bytes(22))
pieces = {"ANSI_Showcase piece %04d.ans" % i: b"piece %d\r\n" % i for i in range(1220)}
pieces["Night Watch (final).ans"] = b"\x1b[1;34mthe night watch\x1b[0m\r\n" + sauce("Night Watch", "kfx", "Quorvane")
for name, data in pieces.items():
    open(os.path.join(pack, name), "wb").write(data)
open(os.path.join(pack, "README.NFO"), "w").write("read me\r\n")
open(os.path.join(pack, "notes on it.asc"), "w").write("notes\r\n")
with zipfile.ZipFile(os.path.join(pack, "Showcase pack.zip"), "w") as z:
    for i, name in enumerate(sorted(pieces)):
        if i < 38 or name.startswith("Night"):
            z.writestr(name, pieces[name])
PY
night_alias="$(dos_alias "Night Watch (final).ans")"  # alone: no other name starts "Ni"
# The aliases of the folder's .ANS files in the picker's order, and the
# long name of each.
mapfile -t names < <(cd "$pack" && ls -- *.ans)
mapfile -t aliases < <(dos_alias "${names[@]}")
declare -A long_of
for i in "${!names[@]}"; do long_of[${aliases[$i]}]="${names[$i]}"; done
mapfile -t sorted < <(printf '%s\n' "${aliases[@]}" | sort -f)
[ "${#sorted[@]}" = 1221 ] || fail "fixture: ${#sorted[@]} pieces"

cat >"$work/run.sh" <<SH
export TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy
unset COMSPEC
cd "$work"
"$program" "$pack"
echo "code=\$?"
echo DONE
sleep 30
SH
t -f /dev/null new-session -d -s "$session" -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"

box_name() { local r; r="$(screen_row "$1")"; r="${r:37:8}"; echo "${r%% *}"; }  # the name on a list row
stem() { echo "${1%.*}"; }
wait_box() {  # ROW NAME: until that list row shows NAME
  for _ in $(seq 1 300); do
    [ "$(box_name "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "list row $1 is $(box_name "$1"), not $2"
}
wait_row() {  # ROW TEXT: until the row shows TEXT (trailing blanks aside)
  local end=$((SECONDS + 15))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(screen_row "$1" | sed 's/ *$//')" = "$2" ] && return 0
    sleep 0.05
  done
  fail "row $1 is not: $2"
}

# Command 5: all 1,221 pieces, the first under the bar, its long name on
# the bottom row.
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
wait_for " more "
[ "$(box_name 3)" = "$(stem "${sorted[0]}")" ] || fail "first row: $(box_name 3)"
wait_row 25 "${long_of[${sorted[0]}]}"

# End: the last of all the names on the last row; Home: back to the first.
t send-keys -t "$session" End
wait_box 23 "$(stem "${sorted[1220]}")"
t send-keys -t "$session" Home
wait_box 3 "$(stem "${sorted[0]}")"
# PgDn: the next 21 names.
t send-keys -t "$session" PgDn
wait_box 3 "$(stem "${sorted[21]}")"
[ "$(box_name 23)" = "$(stem "${sorted[41]}")" ] || fail "PgDn: last row $(box_name 23)"

# Typing "ni" jumps to the one piece whose alias starts so; the row shows
# its long name and what its SAUCE says.
t send-keys -t "$session" n i
wait_row 25 "Night Watch (final).ans  Night Watch by kfx / Quorvane"
# The last name of all: on the last row, as the end of the list lets it.
[ "$(box_name 23)" = "$(stem "$night_alias")" ] || fail "find: last row $(box_name 23)"
t send-keys -t "$session" Enter
wait_for "Press [Enter] :"
wait_for "the night watch"
t send-keys -t "$session" Enter
wait_for "Your Command"

# Command 8 with three masks, longer together than 12 characters.
t send-keys -t "$session" 8
wait_for "Enter a FileSpec"
t send-keys -t "$session" "*.NFO;*.ASC;*.ZIP" Enter
wait_for "Your Command"
t send-keys -t "$session" 5
wait_for "Choose An Ansi"
wait_for "README"
notes_alias="$(dos_alias "notes on it.asc")" zip_alias="$(dos_alias "Showcase pack.zip")"
mapfile -t three < <(printf '%s\n' "$(stem "$notes_alias")" README "$(stem "$zip_alias")" | sort -f)
for i in 0 1 2; do
  [ "$(box_name $((3 + i)))" = "${three[$i]}" ] || fail "mask row $((3 + i)): $(box_name $((3 + i)))"
done
bottom_border="$(screen_row 6)"
[ "${bottom_border:35:12}" = "╚══════════╝" ] || fail "more than three names: $(screen_row 6)"
t send-keys -t "$session" Escape
wait_for "Your Command"

# Command 6: the zipped pack. "?" pages the listing; the member is then
# typed with its blanks.
t send-keys -t "$session" 6
wait_for "Choose A Zip File"
t send-keys -t "$session" Enter
wait_for "Name Of Ansi You Wish To View/Extract"
t send-keys -t "$session" "?" Enter
# Each page waits with "-- More --" on the bottom row; the member prompt
# comes back below the listing's end.
pauses=0 prev="" s=""
while :; do
  state=""
  for _ in $(seq 1 300); do
    s="$(t capture-pane -p -t "$session")"
    bottom="$(sed -n 25p <<<"$s" | sed 's/ *$//')"
    if [ "$bottom" = "-- More --" ] && [ "$(sed -n 24p <<<"$s")" != "$prev" ]; then state=more; break; fi
    if [[ "$bottom" == "Name Of Ansi You Wish To View/Extract"* ]]; then state=prompt; break; fi
    sleep 0.05
  done
  [ -n "$state" ] || fail "neither a page nor the prompt"
  [ "$state" = prompt ] && break
  pauses=$((pauses + 1))
  [ "$pauses" -le 8 ] || fail "the listing did not end"
  prev="$(sed -n 24p <<<"$s")"
  t send-keys -t "$session" Space
done
[ "$pauses" -ge 3 ] || fail "only $pauses pauses for 39 members on two rows each"
grep -qF "         Night Watch (final).ans  Night Watch by kfx / Quorvane" <<<"$s" ||
  fail "the member, its name as stored and its SAUCE are not on the listing's last page"
t send-keys -t "$session" "Night Watch (final).ans" Enter
wait_for "Press [Enter] :"
wait_for "the night watch"
python3 - "$pack" <<'PY' || fail "Temp.Dat does not hold the member"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1] + "/Showcase pack.zip")
sys.exit(0 if open(sys.argv[1] + "/Temp.Dat", "rb").read() == z.read("Night Watch (final).ans") else 1)
PY
t send-keys -t "$session" Enter
wait_for "Your Command"

t send-keys -t "$session" 9
wait_for DONE
wait_for "code=0"
[ ! -e "$pack/Temp.Dat" ] || fail "Temp.Dat left behind"
[ "$(ls "$pack" | wc -l)" = 1224 ] || fail "the pack changed: $(ls "$pack" | wc -l) files"
echo "pack browsing tmux test passed"
