#!/usr/bin/env python3
"""Bytes joinform sends to the terminal while its animations run.

Runs the program on a pseudo-terminal of 80 x 25 (TERM=xterm-256color by
default), chooses a role, and counts the output bytes over a window of the
title marquee and over a window of the personal form's key-wait animation,
both while no key is pressed.

    bench/joinform/terminal_output.py path/to/joinform [seconds]
"""
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import fcntl
import time

MARQUEE_STEP_S = 0.013  # 13 pauses of 1 ms a step at slide_pace 6
KEY_WAIT_STEP_S = 0.010  # 10 pauses of 1 ms a shift at slide_pace 7


def main():
    program = os.path.abspath(sys.argv[1])
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    workdir = tempfile.mkdtemp(prefix="jf-bench-")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.environ.setdefault("TERM", "xterm-256color")
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = bytearray()

    def pump(seconds):
        """Reads for the given time; returns the number of bytes read."""
        end = time.monotonic() + seconds
        count = 0
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return count
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return count
                count += len(data)
                seen.extend(data)
                del seen[:-8192]

    def wait_for(text, timeout=10.0):
        end = time.monotonic() + timeout
        while text.encode() not in seen:
            if time.monotonic() > end:
                sys.exit(f"did not see {text!r}")
            pump(0.05)
        seen.clear()

    def measure(name, step_s):
        pump(0.5)  # settle
        start = time.monotonic()
        count = pump(window)
        elapsed = time.monotonic() - start
        rate = count / elapsed
        print(f"{name}: {rate:,.0f} bytes/s over {elapsed:.1f} s, "
              f"{rate * step_s:,.0f} bytes per step ({step_s * 1000:.0f} ms a step)")

    try:
        wait_for("Select")
        os.write(fd, b"1")
        wait_for("Loading")
        pump(1.2)  # the pause after the role, then the title screen
        measure("title marquee", MARQUEE_STEP_S)
        os.write(fd, b" ")
        wait_for("Mandatory")
        os.write(fd, b"\x1b[B")
        time.sleep(0.1)
        os.write(fd, b"\r")
        wait_for("Please fill")
        measure("personal form key wait", KEY_WAIT_STEP_S)
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.rmdir(workdir) if not os.listdir(workdir) else None


if __name__ == "__main__":
    main()
