#!/usr/bin/env python3
"""Draws the QR code of a support address as a 300 x 300 PNG for the address dialog.

qrencode (Debian's `qrencode` package) computes the code; this script only draws its modules at a
whole number of pixels each, centred on white with at least the standard quiet zone of four
modules, so the picture is sharp at exactly the size the dialog shows it.

    make-qr.py ADDRESS OUT.png [SIZE]
"""
import struct
import subprocess
import sys
import zlib


def modules(text):
    out = subprocess.run(["qrencode", "-t", "ASCII", "-m", "0", "-l", "M", text],
                         check=True, capture_output=True, text=True).stdout
    rows = [line for line in out.splitlines() if line]
    # Two characters per module: "##" dark, "  " light.
    return [[row[i] == "#" for i in range(0, len(row), 2)] for row in rows]


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)  # 8-bit greyscale
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    text, target = sys.argv[1], sys.argv[2]
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    grid = modules(text)
    n = len(grid)
    scale = size // (n + 8)
    if scale < 1:
        sys.exit("address too long for a %d-pixel QR code" % size)
    offset = (size - n * scale) // 2
    rows = []
    for y in range(size):
        gy = (y - offset) // scale if y >= offset else -1
        row = bytearray(b"\xff" * size)
        if 0 <= gy < n:
            for gx, dark in enumerate(grid[gy]):
                if dark:
                    start = offset + gx * scale
                    row[start:start + scale] = b"\x00" * scale
        rows.append(row)
    with open(target, "wb") as f:
        f.write(png(size, size, rows))


if __name__ == "__main__":
    main()
