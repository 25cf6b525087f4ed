#!/usr/bin/env python3
"""Bytes joinform sends to the terminal per step of its animations.

Runs the program on a pseudo-terminal of 80 x 25 for each TERM asked for
(default: xterm-256color, xterm, screen, linux, and xterm-256color/other,
a terminal that is not xterm but says so; COLORTERM unset), chooses a
role, and counts the output bytes over a window of the title marquee and
over a window of the personal form's key-wait animation, both while no key
is pressed. The steps are counted from the output itself: a small terminal
follows the screen, and the marquee's turn (columns 2-79 of rows 4-11) and
the key wait's slide (the band of rows 2-6) are measured against the screen
at the window's start. Bytes per step = bytes of the window / steps in it. Last, for the first
TERM, the output is read as slowly as a 115,200 bit/s line takes it, and the
time from the key that ends the marquee to the menu is measured.

    bench/joinform/terminal_output.py path/to/joinform [seconds] [TERM...]
"""
import os
import select
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from terminal_screen import Screen, start_program, stop_program  # noqa: E402

TERMS = ["xterm-256color", "xterm", "screen", "linux", "xterm-256color/other"]
SAMPLE_S = 0.005  # how often the screen is looked at for the animation's position


def marquee_rows(screen):
    return [screen.row(y)[1:79] for y in range(3, 11)]


def marquee_turn(ref, now, last):
    """How far the ring turned right since ref (0-77), searched near last."""
    best, best_score = last, -1
    for step in range(0, 30):
        r = (last + step) % 78
        score = sum(a == b for row_ref, row_now in zip(ref, now)
                    for a, b in zip(row_ref[-r:] + row_ref[:-r] if r else row_ref, row_now))
        if score > best_score:
            best, best_score = r, score
    return best


def band_rows(screen):
    return [screen.row(y)[2:76] for y in range(1, 6)]


def band_shift(ref, now, last):
    """The band's shift right (negative: left) since ref, searched near last."""
    best, best_score = last, -1.0
    for d in range(last - 12, last + 13):
        if abs(d) > 60:
            continue
        matches = total = 0
        for row_ref, row_now in zip(ref, now):
            for c in range(len(row_now)):
                src = c - d
                if 0 <= src < len(row_ref):
                    total += 1
                    matches += row_ref[src] == row_now[c]
        score = matches / total if total else 0
        if score > best_score:
            best, best_score = d, score
    return best


def run(program, term, window, line=False):
    workdir = tempfile.mkdtemp(prefix="jf-bench-")
    pid, fd = start_program(program, term, workdir)
    screen = Screen()

    def pump(seconds, on_sample=None):
        """Reads for the given time; returns the number of bytes read."""
        end = time.monotonic() + seconds
        next_sample = time.monotonic()
        count = 0
        while True:
            now = time.monotonic()
            left = end - now
            if left <= 0:
                return count
            ready, _, _ = select.select([fd], [], [], min(left, SAMPLE_S))
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return count
                count += len(data)
                screen.feed(data)
            if on_sample and time.monotonic() >= next_sample:
                on_sample()
                next_sample = time.monotonic() + SAMPLE_S

    def wait_for(text, timeout=10.0):
        """Waits for the text on the screen (the bytes may come in any order)."""
        end = time.monotonic() + timeout
        while not any(text in screen.row(y) for y in range(25)):
            if time.monotonic() > end:
                sys.exit(f"{term}: did not see {text!r}")
            pump(0.05)

    def measure(name, rows, position, wrapping):
        pump(0.5)  # settle
        ref = rows(screen)
        state = {"last": 0, "steps": 0}

        def sample():
            p = position(ref, rows(screen), state["last"])
            delta = (p - state["last"]) % 78 if wrapping else abs(p - state["last"])
            state["steps"] += delta
            state["last"] = p

        start = time.monotonic()
        count = pump(window, sample)
        sample()
        elapsed = time.monotonic() - start
        steps = state["steps"]
        per_step = count / steps if steps else float("inf")
        print(f"{term:15} {name:9} {count / elapsed:9,.0f} bytes/s {steps / elapsed:6.1f} steps/s "
              f"{per_step:7.0f} bytes/step")

    def pump_line(seconds, until=None, rate=11520):
        """Reads as a 115,200 bit/s line would take the bytes; stops early
        once `until` is on the screen. Returns the time taken."""
        start = time.monotonic()
        budget = 0.0
        last = start
        while time.monotonic() - start < seconds:
            now = time.monotonic()
            budget = min(budget + (now - last) * rate, 4096)
            last = now
            if budget >= 1:
                ready, _, _ = select.select([fd], [], [], 0)
                if ready:
                    data = os.read(fd, int(budget))
                    budget -= len(data)
                    screen.feed(data)
            if until and any(until in screen.row(y) for y in range(25)):
                break
            time.sleep(1 / 240)
        return time.monotonic() - start

    if line:
        try:
            pump_line(10, "Select")
            os.write(fd, b"1")
            pump_line(10, "Press a key")
            pump_line(2.0)  # the marquee over the line
            os.write(fd, b" ")
            took = pump_line(30, "MAIN MENU")
            print(f"{term:15} over a 115,200 bit/s line the menu shows {took:4.2f} s after the key "
                  f"that ends the marquee")
        finally:
            stop_program(pid, workdir)
        return

    try:
        wait_for("Select")
        os.write(fd, b"1")
        wait_for("Loading")
        pump(1.2)  # the pause after the role, then the title screen
        measure("marquee", marquee_rows, marquee_turn, True)
        os.write(fd, b" ")
        wait_for("Mandatory")
        os.write(fd, b"\x1b[B")
        time.sleep(0.1)
        os.write(fd, b"\r")
        wait_for("Please fill")
        measure("key wait", band_rows, band_shift, False)
    finally:
        stop_program(pid, workdir)


def main():
    program = os.path.abspath(sys.argv[1])
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    terms = sys.argv[3:] or TERMS
    for term in terms:
        run(program, term, window)
    run(program, terms[0], window, line=True)


if __name__ == "__main__":
    main()
