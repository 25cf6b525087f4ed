#!/usr/bin/env bash
# artview on the terminals people really have, in tmux: a pane with a light
# background, where the two exit lines left behind must carry their black
# background; GNU screen with its default "altscreen off", where what was
# drawn must be cleared before the exit lines, and where an outer
# COLORTERM=truecolor must not take the colours away; vt100, vt102 and
# vt220, whose terminfo has padding and no colours (bold and reverse
# video); a small terminfo entry of our own, compiled with tic, whose every
# string carries padding; a locale that is not UTF-8; and a start with
# stderr closed.
#   terminals_tmux.sh ARTVIEW JOINFORM
set -euo pipefail
artview="$(realpath "$1")"
joinform="$(realpath "$2")"
session=kinds
. "$(dirname "$0")/../tmux_session.sh"
command -v screen >/dev/null || { echo "GNU screen is not installed (tools/install-deps)"; exit 1; }
command -v tic >/dev/null || { echo "tic is not installed (tools/install-deps)"; exit 1; }
mkdir -p "$work/dir"

# run NAME SHELL-LINES: a fresh server and session running the lines, then
# "code=N" with the last command's exit code.
run() {
  stop_server
  session="$1"
  cat >"$work/$1.sh" <<SH
cd "$work/dir"
export SDL_AUDIODRIVER=dummy
unset COLORTERM TMUX STY XTERM_VERSION
$2
echo "code=\$?"
sleep 30
SH
  t -f /dev/null new-session -d -s "$1" -x 80 -y 25 "bash $work/$1.sh"
}
# to_menu_and_out: the sound menu, the menu, then 9 to leave.
to_menu_and_out() {
  answer_sound_menu
  wait_for "Your Command"
  menu_look="$(t capture-pane -p -e -t "$session")"
  t send-keys -t "$session" 9
  wait_for "code=0"
}
# Every glyph of the rows given has a colour and a background of its own
# (not the pane's default), in the capture with escapes on stdin.
own_colours() {
  python3 -c '
import re, sys
rows = [int(r) for r in sys.argv[1:]]
lines = sys.stdin.read().split("\n")
fg, bg = "39", "49"
for n, line in enumerate(lines, 1):
    for sgr, ch in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
        if ch == "":
            codes = sgr.split(";") if sgr else ["0"]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c in ("38", "48"):
                    k = 3 if codes[i + 1] == "5" else 5
                    fg, bg = (";".join(codes[i:i + k]), bg) if c == "38" else (fg, ";".join(codes[i:i + k]))
                    i += k
                    continue
                if c == "0": fg, bg = "39", "49"
                elif c == "39": fg = "39"
                elif c == "49": bg = "49"
                elif 30 <= int(c) <= 37 or 90 <= int(c) <= 97: fg = c
                elif 40 <= int(c) <= 47 or 100 <= int(c) <= 107: bg = c
                i += 1
            continue
        if n in rows and ch != " " and (fg == "39" or bg == "49"):
            sys.exit("row %d: %r in the default colours (fg %s, bg %s)" % (n, ch, fg, bg))
' "$@"
}

# A light pane (black on white, as stock xterm): the exit lines stay cyan
# on black, readable, instead of cyan on the pane's white.
run light "TERM=tmux-256color \"$artview\""
t set-option -t light window-style 'fg=black,bg=white'
to_menu_and_out
[ "$(t display -p -t light '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(screen_row 1)" = "QzN Ansi Viewer 1.0" ] || fail "row 1 after the exit: $(screen_row 1)"
[ "$(screen_row 2)" = "Updated On 12/28/93" ] || fail "row 2 after the exit: $(screen_row 2)"
why="$(t capture-pane -p -e -t light | own_colours 1 2 2>&1)" || fail "exit lines on a light pane: $why"

# GNU screen, altscreen off (its default, written out here): smcup and
# rmcup do nothing there, so the menu must be cleared before the exit
# lines. COLORTERM=truecolor from the outer terminal is ignored inside it.
printf 'autodetach off\naltscreen off\n' >"$work/screenrc"
cat >"$work/in_screen.sh" <<SH
cd "$work/dir"
COLORTERM=truecolor SDL_AUDIODRIVER=dummy "$artview"
echo "code=\$?"
sleep 30
SH
run gnu "screen -q -c \"$work/screenrc\" bash \"$work/in_screen.sh\""
to_menu_and_out
grep -qF $'\e[47m' <<<"$menu_look" || fail "no light grey in GNU screen: $(sed -n 1,6p <<<"$menu_look")"
[ "$(screen_row 1)" = "QzN Ansi Viewer 1.0" ] || fail "row 1 after the exit in GNU screen: $(screen_row 1)"
[ "$(screen_row 2)" = "Updated On 12/28/93" ] || fail "row 2 after the exit in GNU screen: $(screen_row 2)"
[ "$(screen_row 3)" = "code=0" ] || fail "row 3 after the exit in GNU screen: $(screen_row 3)"
t capture-pane -p -t gnu | grep -qF "Your Command" && fail "the menu stayed behind in GNU screen"

# vt100, vt102, vt220: padded strings, no colours.
for term in vt100 vt102 vt220; do
  run "$term" "TERM=$term \"$artview\""
  to_menu_and_out
  grep -qF '$<' <<<"$menu_look" && fail "$term: padding on the screen"
  grep -qE $'\e\\[([0-9]+;)*7m' <<<"$menu_look" || fail "$term: no reverse video for the light panels"
  grep -qE $'\e\\[([0-9]+;)*1m' <<<"$menu_look" || fail "$term: no bold for the bright text"
  grep -qE $'\e\\[(3|4|9|10)[0-7]m|\e\\[[34]8;' <<<"$menu_look" && fail "$term: colours sent to a terminal without them"
  [ "$(screen_row 1)" = "QzN Ansi Viewer 1.0" ] || fail "$term: row 1 after the exit: $(screen_row 1)"
done

# A terminal of our own whose every string has padding, in a private
# TERMINFO: the programs compare and send the strings without it.
cat >"$work/padded.src" <<'TI'
qz-padded|a colour terminal whose strings carry padding,
	am, xenl,
	colors#8, cols#80, lines#25, pairs#64,
	bel=^G, cr=\r, ind=\n, clear=\E[H\E[2J$<50>,
	cup=\E[%i%p1%d;%p2%dH$<5>, hpa=\E[%i%p1%dG$<2*>, vpa=\E[%i%p1%dd$<2/>,
	cuf=\E[%p1%dC$<1>, cub=\E[%p1%dD$<1>, cuu=\E[%p1%dA$<1>, cud=\E[%p1%dB$<1>,
	ech=\E[%p1%dX$<3>, ich=\E[%p1%d@$<3>, dch=\E[%p1%dP$<3>,
	sgr0=\E[m$<2>, setaf=\E[3%p1%dm, setab=\E[4%p1%dm,
	smcup=\E[?1049h$<10>, rmcup=\E[?1049l$<10>,
	civis=\E[?25l$<1>, cnorm=\E[?25h$<1>, rmam=\E[?7l$<1>, smam=\E[?7h$<1>,
TI
tic -x -o "$work/terminfo" "$work/padded.src"
run padded "TERMINFO=\"$work/terminfo\" TERM=qz-padded \"$artview\""
to_menu_and_out
grep -qF '$<' <<<"$menu_look" && fail "qz-padded: padding on the screen"
grep -qF $'\e[47m' <<<"$menu_look" || fail "qz-padded: no light grey panels"
[ "$(t display -p -t padded '#{alternate_on}')" = 0 ] || fail "qz-padded: still on the alternate screen"
t capture-pane -p -t padded | grep -qF '$<' && fail "qz-padded: padding left after the exit"
[ "$(screen_row 1)" = "QzN Ansi Viewer 1.0" ] || fail "qz-padded: row 1 after the exit: $(screen_row 1)"

# A locale that is not UTF-8: one line, exit code 2, the terminal as it was.
for program in "$artview" "$joinform"; do
  run locale "LC_ALL=C TERM=tmux-256color \"$program\""
  wait_for "code="
  [ "$(screen_row 2)" = "code=2" ] || fail "$(basename "$program") in LC_ALL=C: $(screen_row 2)"
  screen_row 1 | grep -qF "$(basename "$program"): the locale is ANSI_X3.4-1968, not UTF-8 (try LC_ALL=C.UTF-8)" ||
    fail "$(basename "$program") in LC_ALL=C says: $(screen_row 1)"
  [ "$(t display -p -t locale '#{alternate_on}')" = 0 ] || fail "LC_ALL=C: the alternate screen was entered"
  [ ! -e "$work/dir/Temp.Dat" ] || fail "LC_ALL=C: Temp.Dat left behind"
done

# stderr closed at the start: the terminal is not taken for it, the menu is
# drawn and the terminal given back.
run closed "TERM=tmux-256color \"$artview\" 2>&-"
to_menu_and_out
[ "$(t display -p -t closed '#{alternate_on}')" = 0 ] || fail "stderr closed: still on the alternate screen"
[ "$(screen_row 1)" = "QzN Ansi Viewer 1.0" ] || fail "stderr closed: row 1 after the exit: $(screen_row 1)"
echo "terminals tmux test passed"
