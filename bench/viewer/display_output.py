#!/usr/bin/env python3
"""Bytes artview sends to the terminal for a paced display, against its
final screen drawn once.

Makes a real-looking ANSI of 8 KB (shaded blocks and half blocks in runs of
colour, cursor-forward gaps, 45 lines, so that it scrolls), shows it at pace
level 1 on a pseudo-terminal of 80 x 25 for each TERM asked for (default:
xterm-256color, xterm, screen, linux, and xterm-256color/other, a terminal
that is not xterm but says so; COLORTERM unset), and counts the
bytes from the Enter that picks it to the press-Enter prompt. Then the
terminal is resized, which makes the program draw the final screen once
from nothing; those bytes are the yardstick.

    bench/viewer/display_output.py path/to/artview [TERM...]
"""
import fcntl
import os
import random
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from terminal_screen import Screen, pump, start_program, stop_program, wait_for  # noqa: E402

TERMS = ["xterm-256color", "xterm", "screen", "linux", "xterm-256color/other"]


def make_ansi(size=8192, seed=1995):
    rng = random.Random(seed)
    shades = [0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE]
    out = bytearray(b"\x1b[0m\x1b[2J")
    line = 0
    while len(out) < size - 200:
        x = 0
        while x < 79:
            if rng.random() < 0.15:
                gap = rng.randint(1, 6)
                out += b"\x1b[%dC" % gap
                x += gap
                continue
            fg = rng.randint(0, 7)
            bold = rng.random() < 0.4
            bg = rng.choice([0, 0, 0, 1, 4, 5])
            out += b"\x1b[%s3%d;4%dm" % (b"1;" if bold else b"0;", fg, bg)
            run = rng.randint(2, 9)
            for _ in range(min(run, 79 - x)):
                out.append(rng.choice(shades))
                x += 1
        out += b"\r\n"
        line += 1
    return bytes(out[:size])


def run(program, term):
    workdir = tempfile.mkdtemp(prefix="av-bench-")
    with open(os.path.join(workdir, "PIECE.QzN"), "wb") as f:
        f.write(make_ansi())
    pid, fd = start_program(program, term, workdir, {"SDL_AUDIODRIVER": "dummy"})
    screen = Screen()

    def pump_for(seconds, until=None):
        return pump(fd, screen, seconds, until)

    def wait(text, timeout=10.0):
        wait_for(fd, screen, text, timeout, f"{term}: ")

    try:
        for _ in range(50):
            pump_for(0.1)
            if screen.shows("Select Sound Output"):
                os.write(fd, b"5")
                break
            if screen.shows("Your Command"):
                break
        wait("Your Command")
        os.write(fd, b"4")
        wait("What Speed")
        os.write(fd, b"1\r")
        pump_for(0.3)
        wait("Your Command")
        os.write(fd, b"5")
        wait("PIECE")
        pump_for(0.3)
        start = time.monotonic()
        os.write(fd, b"\r")
        shown = pump_for(120, "Press [Enter]")
        elapsed = time.monotonic() - start
        pump_for(0.3)
        # TIOCSWINSZ itself sends SIGWINCH to the program: one, as a
        # terminal sends for a resize.
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 81, 0, 0))
        once = pump_for(1.0)
        print(f"{term:15} level 1, 8192 bytes: {shown:7,} bytes in {elapsed:5.1f} s; "
              f"the final screen drawn once: {once:6,} bytes; ratio {shown / once:4.2f}")
    finally:
        stop_program(pid, workdir)


def main():
    program = os.path.abspath(sys.argv[1])
    for term in sys.argv[2:] or TERMS:
        run(program, term)


if __name__ == "__main__":
    main()
