#!/usr/bin/env python3
"""Synchronized output on a pseudo-terminal read by a small model of a
terminal (bench/terminal_screen.py): the backend asks once whether the
terminal has mode 2026 (DECRQM); where the answer says it does, every
update after it is bracketed by CSI ? 2026 h ... CSI ? 2026 l with
nothing outside; where the answer says it does not, or none comes, no
update is. The answer never reaches the program as keys.

    sync_pty.py path/to/console_demo
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from terminal_screen import PtyRun, stop_program  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
QUERY = b"\x1b[?2026$p"
BEGIN = b"\x1b[?2026h"
END = b"\x1b[?2026l"


def fail(message):
    sys.exit("sync pty test: " + message)


def check_bracketed(what, sent):
    """sent is one or more whole updates, each inside its own brackets."""
    rest = sent
    while rest:
        if not rest.startswith(BEGIN):
            fail(f"{what}: bytes outside an update's brackets: {rest[:60]!r}")
        end = rest.find(END)
        if end < 0:
            fail(f"{what}: an update without its end: {rest[:60]!r}")
        if BEGIN in rest[len(BEGIN):end]:
            fail(f"{what}: an update inside another: {rest[:60]!r}")
        rest = rest[end + len(END):]


# (the terminal's answer, whether updates are bracketed)
cases = [
    (b"\x1b[?2026;2$y", True),   # has it, reset now
    (b"\x1b[?2026;1$y", True),   # has it, set now
    (b"\x1b[?2026;0$y", False),  # does not know the mode
    (b"\x1b[?2026;4$y", False),  # permanently reset
    (None, False),               # no answer at all
]
for answer, bracketed in cases:
    run = PtyRun(PROGRAM, "xterm-256color", "sync-", fail)
    try:
        run.wait_for("bottom-right->")
        if run.output.count(QUERY) != 1:
            fail(f"asked {run.output.count(QUERY)} times: {bytes(run.output[:80])!r}")
        if answer is not None:
            os.write(run.fd, answer)
        for key in b"abc":
            mark = len(run.output)
            os.write(run.fd, bytes([key]))
            run.wait_for(f"[{key}]")
            sent = bytes(run.output[mark:])
            if bracketed:
                check_bracketed(f"answer {answer!r}, key {chr(key)}", sent)
            elif BEGIN in sent:
                fail(f"answer {answer!r}: an update bracketed: {sent!r}")
        # The answer was no key: only a, b and c were read.
        keys_row = run.screen.row(2) + run.screen.row(3)
        for code in ("[27]", "[63]", "[36]", "[121]"):
            if code in keys_row:
                fail(f"answer {answer!r} read as keys: {keys_row!r}")
    finally:
        stop_program(run.pid, run.workdir)
print("sync pty test passed")
