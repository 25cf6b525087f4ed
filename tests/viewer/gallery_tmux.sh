#!/usr/bin/env bash
# Command 5 in a copy of the demo gallery on a real terminal: the list of
# pieces, a piece drawn exactly as `artview --render` draws it (glyphs and
# colours), the press-Enter prompt (also after a piece that asks for the
# cursor position), and back to the menu.
set -euo pipefail
program="$1"
gallery="$2"
session=av
. "$(dirname "$0")/../tmux_session.sh"
mkdir "$work/dir"
cp "$gallery"/*.QzN "$work/dir/"
box_row() { local r; r="$(screen_row "$1")"; echo "${r:35:12}"; }  # columns 36 to 47
# The 24 art rows of a --render screen dump as text, trailing blanks cut.
render_rows() {
  "$program" --render "$work/out.bin" "$1" >/dev/null
  perl -e 'local $/; my $d = <STDIN>; for my $y (0..23) { my $l = "";
           for my $x (0..79) { $l .= substr($d, ($y * 80 + $x) * 2, 1) } print "$l\n" }' <"$work/out.bin" |
    iconv -f CP437 -t UTF-8 | sed 's/ *$//'
}

# The colours of the drawn (non-blank, non-blinking) cells of rows 1-24, one
# "row column foreground background" line each: from a --render screen dump,
# and from the pane as tmux captures it with its escape sequences.
render_colours() {
  "$program" --render "$work/out.bin" "$1" >/dev/null
  perl -e 'local $/; my $d = <STDIN>; for my $y (0..23) { for my $x (0..79) {
             my ($c, $a) = unpack("CC", substr($d, ($y * 80 + $x) * 2, 2));
             next if $c == 0x20 || $c == 0 || $c == 0xFF || $a & 0x80;
             printf "%d %d %d %d\n", $y + 1, $x + 1, $a & 15, ($a >> 4) & 7 } }' <"$work/out.bin"
}
pane_colours() {
  t capture-pane -p -e -t av | sed -n 1,24p | perl -CS -e '
    # Terminal colour numbers back to the PC order (red 1 <-> blue 4, and so on).
    my @pc = (0, 4, 2, 6, 1, 5, 3, 7);
    my ($fg, $bg, $bold) = (7, 0, 0);
    my $y = 0;
    while (my $line = <STDIN>) {
      chomp $line; $y++; my $x = 0;
      while ($line =~ /\G(?:\e\[([0-9;]*)m|(.))/gc) {
        if (defined $1) {
          my @p = split /;/, ($1 eq "" ? "0" : $1);
          while (@p) {
            my $n = shift @p;
            if ($n == 0) { ($fg, $bg, $bold) = (7, 0, 0) }
            elsif ($n == 1) { $bold = 1 } elsif ($n == 22) { $bold = 0 }
            elsif ($n >= 30 && $n <= 37) { $fg = $pc[$n - 30] } elsif ($n == 39) { $fg = 7 }
            elsif ($n >= 90 && $n <= 97) { $fg = 8 + $pc[$n - 90] }
            elsif ($n >= 40 && $n <= 47) { $bg = $pc[$n - 40] } elsif ($n == 49) { $bg = 0 }
            elsif ($n >= 100 && $n <= 107) { $bg = $pc[$n - 100] }
            elsif (($n == 38 || $n == 48) && @p >= 2 && $p[0] == 5) {
              shift @p; my $c = shift @p;
              my $v = $c < 8 ? $pc[$c] : $c < 16 ? 8 + $pc[$c - 8] : -1;
              if ($n == 38) { $fg = $v } else { $bg = $v & 7 }
            }
          }
          next;
        }
        $x++;
        my $ch = $2;
        next if $ch eq " " || $ch eq "\x{a0}";
        my $f = ($bold && $fg < 8) ? $fg + 8 : $fg;
        print "$y $x $f $bg\n";
      }
    }'
}

cat >"$work/run.sh" <<SH
cd "$work/dir"
SDL_AUDIODRIVER=dummy "$program" --colours=16  # the checks read ANSI colour numbers
echo "code=\$?"
sleep 30
SH
t -f /dev/null new-session -d -s av -x 80 -y 25 "bash $work/run.sh"
answer_sound_menu
wait_for "Your Command"

# The fastest pace, so the pieces draw at once.
t send-keys -t av 4
wait_for "What Speed"
t send-keys -t av 4 Enter
wait_for "Your Command"

t send-keys -t av 5
wait_for "Choose An Ansi :"
wait_for "╔══════════╗"
[ "$(box_row 3)" = "║ CHART    ║" ] || fail "row 3: $(screen_row 3)"
[ "$(box_row 4)" = "║ MOTION   ║" ] || fail "row 4: $(screen_row 4)"
[ "$(box_row 5)" = "║ QUORVANE ║" ] || fail "row 5: $(screen_row 5)"
[ "$(box_row 6)" = "╚══════════╝" ] || fail "row 6: $(screen_row 6)"
t send-keys -t av Down Down Enter
wait_for "Press [Enter] :"
sleep 0.2  # the last frame
diff <(t capture-pane -p -t av | sed -n 1,24p | sed 's/ *$//') <(render_rows "$work/dir/QUORVANE.QzN") ||
  fail "the piece on the terminal differs from its render"
render_colours "$work/dir/QUORVANE.QzN" >"$work/want.colours"
[ "$(wc -l <"$work/want.colours")" -gt 500 ] || fail "the render of QUORVANE draws few cells"
diff <(pane_colours) "$work/want.colours" >"$work/colours.diff" ||
  fail "the piece's colours on the terminal differ from its render: $(head -5 "$work/colours.diff")"
[ "$(screen_row 25)" = "Press [Enter] :" ] || fail "prompt: $(screen_row 25)"
t send-keys -t av h i Enter
wait_for "Your Command"

# A piece whose cursor report reaches the prompt as typed keys: one Enter
# still ends the wait.
t send-keys -t av 5
wait_for "╔══════════╗"
t send-keys -t av Down Enter
wait_for "Press [Enter] :"
sleep 0.2
diff <(t capture-pane -p -t av | sed -n 1,24p | sed 's/ *$//') <(render_rows "$work/dir/MOTION.QzN") ||
  fail "MOTION differs from its render"
render_colours "$work/dir/MOTION.QzN" >"$work/want.colours"
[ -s "$work/want.colours" ] || fail "the render of MOTION draws nothing"
diff <(pane_colours) "$work/want.colours" >"$work/colours.diff" ||
  fail "MOTION's colours on the terminal differ from its render: $(head -5 "$work/colours.diff")"
t send-keys -t av Enter
wait_for "Your Command"

# Esc in the list goes straight back to the menu.
t send-keys -t av 5
wait_for "╔══════════╗"
t send-keys -t av Escape
wait_for "Your Command"
t send-keys -t av 9
wait_for "code=0"
echo "gallery tmux test passed"
