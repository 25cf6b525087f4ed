"""A small terminal for the benchmarks: the glyphs an 80 x 25 ECMA-48
terminal shows after a stream of output bytes (cursor moves, insert and
delete character, erases, REP, auto-wrap on and off, scrolling line feeds, UTF-8 text, and the
Linux console's PC character mode (SGR 11 / 10), in which bytes are code page 437 glyphs; colours
and other modes are read and dropped). Enough to follow what the programs send, so a
benchmark can tell how far an animation has moved."""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

COLS = 80
ROWS = 25
# Code page 437's glyphs for the bytes below 0x20 and 0x7F, which Python's
# codec leaves as controls.
CP437_LOW = dict(zip(list(range(0x20)) + [0x7F],
                     " ☺☻♥♦♣♠•◘○◙♂♀♪♫"
                     "☼►◄↕‼¶§▬↨↑↓→←∟"
                     "↔▲▼⌂"))
for _b in range(0x20, 0x7F):
    CP437_LOW[_b] = chr(_b)


def start_program(program, term, workdir, env=None):
    """Starts program in workdir on a new 80 x 25 pseudo-terminal with the
    given TERM (COLORTERM unset, UTF-8, and not in a multiplexer whatever
    the caller is in); returns (pid, fd). An xterm TERM is run as xterm
    runs programs, with XTERM_VERSION set; "xterm-256color/other" is
    another terminal that calls itself xterm-256color."""
    other = term.endswith("/other")
    term = term[: -len("/other")] if other else term
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.environ["TERM"] = term
        os.environ.pop("XTERM_VERSION", None)
        if term.startswith("xterm") and not other:
            os.environ["XTERM_VERSION"] = "XTerm(379)"
        for name in ("COLORTERM", "TMUX", "STY"):
            os.environ.pop(name, None)
        os.environ["LC_ALL"] = "C.UTF-8"
        os.environ.update(env or {})
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    return pid, fd


def stop_program(pid, workdir):
    """Ends the program and removes its folder."""
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    shutil.rmtree(workdir, ignore_errors=True)


def pump(fd, screen, seconds, until=None):
    """Feeds what the program writes on fd to screen for up to `seconds`,
    or until the text `until` shows; returns the bytes read."""
    end = time.monotonic() + seconds
    count = 0
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            count += len(data)
            screen.feed(data)
        if until and screen.shows(until):
            break
    return count


def wait_for(fd, screen, text, timeout, what=""):
    """Pumps until text shows; ends the benchmark when it does not."""
    pump(fd, screen, timeout, text)
    if not screen.shows(text):
        sys.exit(f"{what}did not see {text!r}")


class PtyRun:
    """A program started on a pseudo-terminal (start_program) in a folder
    of its own, with the screen it drew and every byte it sent. `fail`
    ends the caller's check with a message."""

    def __init__(self, program, term, prefix, fail):
        self.workdir = tempfile.mkdtemp(prefix=prefix)
        self.pid, self.fd = start_program(program, term, self.workdir)
        self.screen = Screen()
        self.output = bytearray()
        self.fail = fail

    def read_some(self, timeout):
        """Reads what the program sent within timeout; False once its side
        of the terminal is gone."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.output += data
        self.screen.feed(data)
        return True

    def pump(self, seconds):
        """Reads for up to `seconds`, less when the program's side closes."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.read_some(0.02):
            pass

    def wait_for(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while not self.screen.shows(text):
            if time.monotonic() > end:
                self.fail(f"did not see {text!r}:\n" + "\n".join(self.screen.row(y) for y in range(ROWS)))
            self.read_some(0.05)


class Screen:
    def __init__(self):
        self.rows = [[" "] * COLS for _ in range(ROWS)]
        self.x = 0
        self.y = 0
        self.wrap = False
        self.state = "text"
        self.seq = bytearray()
        self.utf8 = bytearray()
        self.last = " "
        self.autowrap = True
        self.pc_mode = False  # SGR 11: bytes are code page 437 glyphs

    def row(self, y):
        return "".join(self.rows[y])

    def shows(self, text):
        return any(text in self.row(y) for y in range(ROWS))

    def _clip(self):
        self.x = max(0, min(COLS - 1, self.x))
        self.y = max(0, min(ROWS - 1, self.y))

    def _line_feed(self):
        if self.y == ROWS - 1:
            self.rows.pop(0)
            self.rows.append([" "] * COLS)
        else:
            self.y += 1

    def _print(self, ch):
        self.last = ch
        if self.wrap:
            self.x = 0
            self._line_feed()
            self.wrap = False
        self.rows[self.y][self.x] = ch
        if self.x == COLS - 1:
            self.wrap = self.autowrap
        else:
            self.x += 1

    def _csi(self, body):
        final = chr(body[-1])
        text = body[:-1].decode("latin-1")
        if text.startswith("?") and final in "hl" and "7" in text[1:].split(";"):
            self.autowrap = final == "h"  # DECAWM
            return
        if final == "m" and not text.startswith(("?", ">", "=")):
            for p in text.split(";"):
                if p in ("10", "11"):
                    self.pc_mode = p == "11"
            return
        if text.startswith(("?", ">", "=")) or final in "hlmtrq":
            return
        params = [int(p) if p.isdigit() else 0 for p in text.split(";")] if text else []
        n = params[0] if params and params[0] > 0 else 1
        if final == "b":  # REP: the last character again
            for _ in range(n):
                self._print(self.last)
            return
        self.wrap = False
        row = self.rows[self.y]
        if final in "Hf":
            self.y = (params[0] if params and params[0] else 1) - 1
            self.x = (params[1] if len(params) > 1 and params[1] else 1) - 1
        elif final == "A":
            self.y -= n
        elif final == "B":
            self.y += n
        elif final == "C":
            self.x += n
        elif final == "D":
            self.x -= n
        elif final == "G":
            self.x = n - 1
        elif final == "d":
            self.y = n - 1
        elif final == "@":
            row[self.x:] = ([" "] * n + row[self.x:])[: COLS - self.x]
        elif final == "P":
            row[self.x:] = (row[self.x + n:] + [" "] * n)[: COLS - self.x]
        elif final == "X":
            for i in range(self.x, min(COLS, self.x + n)):
                row[i] = " "
        elif final == "K":
            for i in range(self.x, COLS):
                row[i] = " "
        elif final == "J":
            self.rows = [[" "] * COLS for _ in range(ROWS)]
        elif final == "S":
            for _ in range(n):
                self.rows.pop(0)
                self.rows.append([" "] * COLS)
        self._clip()

    def feed(self, data):
        for b in data:
            if self.state == "esc":
                if b == ord("["):
                    self.state = "csi"
                    self.seq = bytearray()
                elif b in (ord("("), ord(")")):
                    self.state = "charset"
                elif b == ord("]"):
                    self.state = "osc"
                else:
                    self.state = "text"
                continue
            if self.state == "charset":
                self.state = "text"
                continue
            if self.state == "osc":
                if b == 0x07 or b == 0x1B:
                    self.state = "text" if b == 0x07 else "esc"
                continue
            if self.state == "csi":
                self.seq.append(b)
                if 0x40 <= b <= 0x7E:
                    self._csi(bytes(self.seq))
                    self.state = "text"
                continue
            if self.pc_mode and b not in (0x00, 0x08, 0x0A, 0x0C, 0x0D, 0x0E, 0x0F, 0x1B, 0x9B):
                self._print(bytes([b]).decode("cp437") if b >= 0x80 else CP437_LOW[b])
                continue
            if b == 0x1B:
                self.state = "esc"
            elif b == 0x0D:
                self.x = 0
                self.wrap = False
            elif b == 0x0A:
                self._line_feed()
                self.wrap = False
            elif b == 0x08:
                self.x = max(0, self.x - 1)
                self.wrap = False
            elif b < 0x20 or b == 0x7F:
                pass
            elif b < 0x80:
                self._print(chr(b))
            else:
                self.utf8.append(b)
                try:
                    ch = self.utf8.decode("utf-8")
                except UnicodeDecodeError:
                    if len(self.utf8) >= 4:
                        self.utf8.clear()
                    continue
                self.utf8.clear()
                self._print(ch)
