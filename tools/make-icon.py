#!/usr/bin/env python3
"""Writes the programs' Windows icon (packaging/windows/tfactor.ico): 16, 32 and 48 pixels,
32-bit images with alpha. The picture: a rising line of points on a green square, for
trends from records. Run again only to change the picture; the .ico is kept in the
repository so that the build needs no Python.

Usage: make-icon.py OUT.ico
"""
import struct
import sys


def picture(n):
    """Rows (top first) of (b, g, r, a) for an n-by-n icon."""
    green, white, dark = (60, 140, 40, 255), (250, 250, 250, 255), (30, 80, 20, 255)
    px = [[(0, 0, 0, 0)] * n for _ in range(n)]
    r = max(1, n // 8)  # the corner rounding
    for y in range(n):
        for x in range(n):
            cx = min(x, n - 1 - x)
            cy = min(y, n - 1 - y)
            if cx < r and cy < r and (r - cx) ** 2 + (r - cy) ** 2 > r * r:
                continue
            px[y][x] = green
    # A rising line from the lower left to the upper right, with points along it.
    m = n // 6
    for x in range(m, n - m):
        t = (x - m) / (n - 2 * m - 1)
        y = round((n - m - 1) - t * (n - 2 * m - 1) * 0.8)
        for w in range(max(1, n // 16)):
            if 0 <= y + w < n:
                px[y + w][x] = white
    for k in range(4):
        x = m + k * (n - 2 * m - 1) // 3
        t = (x - m) / (n - 2 * m - 1)
        y = round((n - m - 1) - t * (n - 2 * m - 1) * 0.8)
        d = max(1, n // 12)
        for yy in range(y - d, y + d + 1):
            for xx in range(x - d, x + d + 1):
                if 0 <= xx < n and 0 <= yy < n:
                    px[yy][xx] = dark if (xx - x) ** 2 + (yy - y) ** 2 <= d * d else px[yy][xx]
    return px


def image(n):
    """One icon image: a BITMAPINFOHEADER, the pixels bottom up, and the AND mask."""
    px = picture(n)
    head = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes(p) for row in reversed(px) for p in row)
    stride = ((n + 31) // 32) * 4
    mask = b""
    for row in reversed(px):
        line = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return head + body + mask


def main():
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
