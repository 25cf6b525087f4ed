#!/usr/bin/env python3
"""The terminal backend on SIGWINCH, on a pseudo-terminal read by a small
model of a terminal (bench/terminal_screen.py): a SIGWINCH that leaves the
size as it was sends no repaint, a new size clears the screen and draws it
all again, and a SIGWINCH after that, at the new size, again sends none;
a screen too small shows its message, and the whole screen comes again
once the terminal is large enough.

Each signal is followed by a key, which the program shows: the bytes sent
from the signal up to the key's update are what the signal made it send
(the signal is pending before the key is written, so the program sees it
first).

    resize_pty.py path/to/console_demo
"""
import fcntl
import os
import shutil
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from terminal_screen import PtyRun  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
CLEAR = b"\x1b[2J"
DRAWN_ONCE = b"bottom-right->"  # text of the first screen, sent only when all is drawn


def fail(message):
    sys.exit("resize pty test: " + message)


class Run(PtyRun):
    def __init__(self):
        super().__init__(PROGRAM, "xterm-256color", "resize-", fail)

    def key_shown(self, key):
        """Types a key and waits for the program's line for it; returns the
        bytes sent since the call."""
        mark = len(self.output)
        os.write(self.fd, key)
        self.wait_for(f"[{key[0]}]")
        return bytes(self.output[mark:])

    def after(self, make_signal, key):
        """The bytes sent from make_signal to the update that shows key."""
        mark = len(self.output)
        make_signal()
        self.key_shown(key)
        return bytes(self.output[mark:])

    def set_size(self, rows, cols):
        # The kernel sends SIGWINCH to the foreground process group.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def end(self):
        os.write(self.fd, b"q")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                shutil.rmtree(self.workdir, ignore_errors=True)
                if os.waitstatus_to_exitcode(status) != 0:
                    fail(f"console_demo ended with {status}")
                return
            self.read_some(0.05)
        os.kill(self.pid, signal.SIGKILL)
        fail("console_demo did not end on q")


def expect_no_repaint(what, sent):
    if CLEAR in sent or DRAWN_ONCE in sent:
        fail(f"{what} repainted the screen: {sent!r}")


def expect_repaint(what, sent):
    if CLEAR not in sent or DRAWN_ONCE not in sent:
        fail(f"{what} did not repaint the screen: {sent!r}")


run = Run()
run.wait_for("bottom-right->")
run.wait_for("pid=")
run.key_shown(b"a")
drawn = [run.screen.row(y) for y in range(25)]

expect_no_repaint("SIGWINCH at 80 x 25", run.after(lambda: os.kill(run.pid, signal.SIGWINCH), b"b"))
expect_no_repaint("a second SIGWINCH at 80 x 25", run.after(lambda: os.kill(run.pid, signal.SIGWINCH), b"c"))

expect_repaint("81 x 25", run.after(lambda: run.set_size(25, 81), b"d"))
# Everything came back but the lines of the keys typed since.
now = [run.screen.row(y) for y in range(25)]
for y in [0, 2, 21, 24]:  # row 2 blinks
    if now[y] != drawn[y]:
        fail(f"row {y + 1} after the resize: {now[y]!r}, was {drawn[y]!r}")
expect_no_repaint("SIGWINCH at 81 x 25", run.after(lambda: os.kill(run.pid, signal.SIGWINCH), b"e"))

expect_repaint("back to 80 x 25", run.after(lambda: run.set_size(25, 80), b"f"))
# Too small: the message, and the whole screen again once there is room.
run.set_size(25, 70)
run.wait_for("(it is 70 x 25)")
expect_repaint("80 x 25 after 70 x 25", run.after(lambda: run.set_size(25, 80), b"g"))
run.end()
print("resize pty test passed")
