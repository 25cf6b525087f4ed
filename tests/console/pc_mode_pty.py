#!/usr/bin/env python3
"""joinform on TERM=linux, on a pseudo-terminal read by a small model of the
Linux console (bench/terminal_screen.py, with its PC character mode): the
main menu shows the same glyphs as on TERM=xterm, its block characters go
out as single bytes in PC character mode, and the ways out (SIGTERM, SIGHUP, a
crash) leave the mode, so the shell's UTF-8 is read as
UTF-8 again.

    pc_mode_pty.py path/to/joinform
"""
import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from terminal_screen import PtyRun  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])


def fail(message):
    sys.exit("pc mode pty test: " + message)


class Run(PtyRun):
    def __init__(self, term):
        super().__init__(PROGRAM, term, "pc-mode-", fail)
        self.status = None

    def end(self, how):
        os.kill(self.pid, how)
        deadline = time.monotonic() + 10
        while self.status is None and time.monotonic() < deadline:
            self.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        self.pump(0.2)
        shutil.rmtree(self.workdir, ignore_errors=True)
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            fail(f"the program did not end on signal {how}")

    def rows(self):
        return [self.screen.row(y) for y in range(25)]

    def wait_until_rows(self, rows, timeout=10.0):
        """Reads until the screen holds `rows`; False when it does not
        within the timeout (or the program's side closes)."""
        end = time.monotonic() + timeout
        while self.rows() != rows:
            if time.monotonic() > end or not self.read_some(0.05):
                return self.rows() == rows
        return True


# The main menu's frame is whole once its last rows are drawn: the screen
# differ sends the changed rows top to bottom, and these are the last.
MENU_ENDS = ("Skill Infoform [Mandatory]: Not Filled", "[CR] SELECT ── ", "est. 1994")


def main_menu(term):
    run = Run(term)
    run.wait_for("Select")
    os.write(run.fd, b"1")
    run.wait_for("Press a key")
    os.write(run.fd, b" ")
    for text in MENU_ENDS:
        run.wait_for(text)
    return run


xterm = main_menu("xterm")
expected = xterm.rows()  # before the end, which clears what was drawn
xterm.end(signal.SIGTERM)
if not any(any(ord(c) > 0x7F for c in row) for row in expected):
    fail("the main menu has no block characters to compare")

# SIGTERM, a crash and SIGHUP: each leaves the mode.
for how in (signal.SIGTERM, signal.SIGSEGV, signal.SIGHUP):
    linux = main_menu("linux")
    if not linux.wait_until_rows(expected):
        fail("TERM=linux shows another main menu:\n" + "\n".join(linux.rows()))
    if b"\x1b[11m" not in linux.output:
        fail("no PC character mode on TERM=linux")
    # U+2580-U+25BF, the blocks and shades: one byte each in the mode.
    if b"\xe2\x96" in linux.output:
        fail("block characters went out in UTF-8 on TERM=linux")
    linux.end(how)
    if linux.screen.pc_mode:
        fail(f"still in PC character mode after signal {how}")
    tail = linux.output[linux.output.rfind(b"\x1b[11m"):]
    if b"\x1b[10m" not in tail:
        fail(f"no CSI 10 m after the last CSI 11 m on signal {how}")

# Without the capability (xterm) the mode is never used.
if b"\x1b[11m" in xterm.output or b"\x1b[10m" in xterm.output:
    fail("PC character mode on TERM=xterm")
print("pc mode pty test passed")
