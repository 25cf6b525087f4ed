#!/usr/bin/env python3
"""artview --render against ansilove -S on pieces made here, one of each kind
the modern dialect reads: for each, both PNGs' sizes and the share of pixels
that differ (where the sizes agree), with the first differing row.

    bench/ansi/compare_ansilove.py ARTVIEW

Needs ansilove (tools/install-deps). Reads PNGs with zlib alone.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        pixels = []
        if ctype == 3:
            per = 8 // depth
            for x in range(w):
                byte = line[x // per]
                index = (byte >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                pixels.append(palette[index])
        else:
            for x in range(w):
                px = line[x * channels:(x + 1) * channels]
                pixels.append(tuple(px[:3]) if channels >= 3 else (px[0],) * 3)
        rows.append(pixels)
    return w, h, rows


def sauce(width, height=25, flags=0, comments=()):
    out = b""
    if comments:
        out += b"COMNT" + b"".join(c.ljust(64).encode() for c in comments)
    r = b"SAUCE00" + b"Piece".ljust(35) + b" " * 40 + b"20240101" + b"\0" * 4
    r += bytes([1, 1]) + struct.pack("<HH", width, height) + b"\0" * 4
    r += bytes([len(comments), flags]) + b"\0" * 22
    return out + r


def pieces():
    block = b""
    for bg in range(8):
        for fg in range(8):
            block += b"\x1b[0;%d;%d;%dm\xdb\xb1 " % (1 if fg % 2 else 22, 30 + fg, 40 + bg)
    plain = b"\x1b[2J" + block + b"\x1b[0m\r\n" + b"\x1b[1;37mQuorvane \xc4\xcd\xb3\xba\r\n"
    ice = b"\x1b[2J\x1b[5;41mBRIGHT\x1b[5;44mBACK\x1b[0m\r\n"
    wide = b"\x1b[2J" + b"".join(b"\x1b[%dm" % (41 + r % 7) + b"%03d" % r + b"\xdb" * 157 for r in range(10))
    rgb = b"\x1b[2J\x1b[0;10;20;30t\x1b[1;200;100;50tEXACT \xdb\xdb\x1b[0m plain\r\n"
    unix = b"\x1b[2J\x1b[1;36mone\ntwo\nthree\n"
    nomark = b"\x1b[2J\x1b[1;33mART ONLY\r\n"
    return [
        ("plain 80", plain + b"\x1a" + sauce(80, 3), []),
        ("iCE flag", ice + b"\x1a" + sauce(80, 1, 0x01), []),
        ("iCE by ?33h", b"\x1b[?33h" + ice, []),
        ("160 wide", wide + b"\x1a" + sauce(160, 10), []),
        ("24-bit", rgb + b"\x1a" + sauce(80, 1), []),
        ("LF only", unix, []),
        ("SAUCE no mark", nomark + sauce(80, 1, 0, ["A COMMENT"]), []),
        ("CRT aspect", plain + b"\x1a" + sauce(80, 3, 0x08), []),
    ]


def main():
    artview = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        print("%-14s %-13s %-13s %s" % ("piece", "artview", "ansilove", "pixels that differ"))
        for name, data, extra in pieces():
            src = os.path.join(work, "p.ans")
            open(src, "wb").write(data)
            a, b = os.path.join(work, "a.png"), os.path.join(work, "b.png")
            subprocess.run([artview, "--whole", "--render", a, src] + extra, check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["ansilove", "-q", "-S", "-o", b, src], check=True, stdout=subprocess.DEVNULL)
            wa, ha, ra = read_png(a)
            wb, hb, rb = read_png(b)
            note = ""
            w, h = min(wa, wb), min(ha, hb)
            diff, first = 0, None
            for y in range(h):
                for x in range(w):
                    if ra[y][x] != rb[y][x]:
                        diff += 1
                        if first is None:
                            first = (x, y, ra[y][x], rb[y][x])
            share = 100.0 * diff / max(1, w * h)
            if first:
                note = " first at %d,%d: %s vs %s" % first
            print("%-14s %-13s %-13s %.2f %% of the common %dx%d%s" %
                  (name, "%dx%d" % (wa, ha), "%dx%d" % (wb, hb), share, w, h, note))


main()
