#!/usr/bin/env python3
"""Heap allocations a second of joinform while its key-wait animation runs.

Runs joinform under heaptrack on a pseudo-terminal of 80 x 25
(TERM=xterm-256color, as xterm runs it), goes to the personal form and
leaves it waiting for a key, once for a short and once for a long wait.
Everything before the wait is the same in both runs, so the difference of
their allocation counts over the difference of the waits is what the
animation allocates a second. Also prints the bytes a second the terminal
was sent during the long wait.

    bench/joinform/key_wait_heap.py path/to/joinform [short_s long_s]
"""
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from terminal_screen import Screen, ROWS, COLS, pump, wait_for  # noqa: E402

import fcntl  # noqa: E402
import struct  # noqa: E402
import termios  # noqa: E402


def program_child(pid, name):
    """The pid of heaptrack's child that runs the program."""
    for _ in range(200):
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    with open(f"/proc/{child}/comm") as c:
                        if c.read().strip() == name:
                            return int(child)
        time.sleep(0.05)
    sys.exit("the program did not start under heaptrack")


def run(program, wait_s):
    workdir = tempfile.mkdtemp(prefix="jf-heap-")
    data = os.path.join(workdir, "heap")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.environ["TERM"] = "xterm-256color"
        os.environ["XTERM_VERSION"] = "XTerm(379)"
        for name in ("COLORTERM", "TMUX", "STY"):
            os.environ.pop(name, None)
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execvp("heaptrack", ["heaptrack", "-o", data, program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    screen = Screen()

    def wait(text, timeout=20.0):
        wait_for(fd, screen, text, timeout)

    try:
        child = program_child(pid, os.path.basename(program)[:15])
        wait("Select")
        os.write(fd, b"1")
        wait("Loading")
        pump(fd, screen, 1.2)
        os.write(fd, b" ")
        wait("Mandatory")
        os.write(fd, b"\x1b[B")
        pump(fd, screen, 0.1)
        os.write(fd, b"\r")
        wait("Please fill")
        sent = pump(fd, screen, wait_s)
        os.kill(child, signal.SIGTERM)
        pump(fd, screen, 5.0)
        os.waitpid(pid, 0)
        files = [f for f in os.listdir(workdir) if f.startswith("heap")]
        if not files:
            sys.exit("heaptrack wrote nothing")
        text = subprocess.run(["heaptrack_print", "-f", os.path.join(workdir, files[0]), "--print-peaks=0",
                               "--print-allocators=0", "--print-temporary=0", "--print-leaks=0"],
                              capture_output=True, text=True).stdout
        m = re.search(r"calls to allocation functions: (\d+)", text)
        if not m:
            sys.exit("heaptrack_print gave no count:\n" + text)
        return int(m.group(1)), sent
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    program = os.path.abspath(sys.argv[1])
    short_s = float(sys.argv[2]) if len(sys.argv) > 2 else 2.0
    long_s = float(sys.argv[3]) if len(sys.argv) > 3 else 8.0
    short_calls, _ = run(program, short_s)
    long_calls, sent = run(program, long_s)
    rate = (long_calls - short_calls) / (long_s - short_s)
    print(f"key wait: {rate:9,.1f} allocations/s ({short_calls:,} after {short_s:g} s, "
          f"{long_calls:,} after {long_s:g} s); {sent / long_s:9,.0f} bytes/s to the terminal")


if __name__ == "__main__":
    main()
