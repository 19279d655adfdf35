#!/usr/bin/env python3
"""Draws Sortwell's icon from its vector description and writes src/icons/sortwell.ico.

The mark: a blue rounded square holding three bars sorted by length, the shortest one amber,
like a list that has just been put in order. Small sizes draw two thicker bars so the shape stays
readable at 16 pixels. Pure Python (no imaging library): shapes are signed-distance tests,
anti-aliased by 4x4 supersampling. Sizes up to 128 are stored as 32-bit DIBs, 256 as PNG, as
Windows expects.

Run: python3 scripts/make-icon.py   (the generated file is committed; run again after a change)
"""
import os
import struct
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "icons", "sortwell.ico")

BLUE_TOP = (38, 124, 230)
BLUE_BOTTOM = (20, 82, 170)
WHITE = (255, 255, 255)
AMBER = (255, 183, 48)


def rounded_rect(x, y, left, top, right, bottom, radius):
    """True when (x, y) lies inside the rounded rectangle (all in 0..1 units)."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    if left <= x <= right and top <= y <= bottom:
        dx, dy = x - cx, y - cy
        return dx * dx + dy * dy <= radius * radius
    return False


def shapes(size):
    """The drawing as (test, colour) pairs, topmost last."""
    small = size <= 24
    if small:
        bars = [(0.20, 0.30, 0.80, 0.46, WHITE), (0.20, 0.56, 0.56, 0.72, AMBER)]
    else:
        bars = [
            (0.22, 0.26, 0.78, 0.36, WHITE),
            (0.22, 0.45, 0.64, 0.55, WHITE),
            (0.22, 0.64, 0.50, 0.74, AMBER),
        ]
    items = []
    for (l, t, r, b, colour) in bars:
        rad = (b - t) / 2
        items.append((lambda x, y, l=l, t=t, r=r, b=b, rad=rad: rounded_rect(x, y, l, t, r, b, rad), colour))
    return items


def render(size):
    """Returns rows of (r, g, b, a) tuples, top row first."""
    n = 4
    margin = 0.0 if size <= 24 else 0.03
    radius = 0.22
    fg = shapes(size)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if not rounded_rect(x, y, margin, margin, 1 - margin, 1 - margin, radius):
                        continue
                    t = y
                    colour = tuple(BLUE_TOP[i] * (1 - t) + BLUE_BOTTOM[i] * t for i in range(3))
                    for test, c in fg:
                        if test(x, y):
                            colour = c
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 1
            cov = acc[3] / (n * n)
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(cov * 255)),))
        rows.append(row)
    return rows


def png_bytes(size, rows):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_bytes(size, rows) if size >= 256 else dib_bytes(size, rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(out)
    # A PNG of the largest size, for looking at the mark.
    with open(os.path.join(os.path.dirname(OUT), "sortwell-256.png"), "wb") as f:
        f.write(png_bytes(256, render(256)))


if __name__ == "__main__":
    main()
