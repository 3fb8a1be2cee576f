#!/usr/bin/env python3
"""Draws the application icon (a book whose cover is a chess board) as PNG files.

The icon is committed; run this only to change it:  scripts/make_icon.py app/resources
"""
import struct
import sys
import zlib


def png(size, pixel):
    rows = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # RGBA, 8 bits
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    clear = (0, 0, 0, 0)
    if not (0.12 <= u <= 0.90 and 0.06 <= v <= 0.94):
        return clear
    if u < 0.22:                                   # the spine
        return (92, 52, 28, 255)
    if v > 0.86 or u > 0.84:                       # the pages' edge
        return (238, 232, 214, 255)
    # the cover: a 4 x 4 board inside a frame
    bu, bv = (u - 0.28) / 0.50, (v - 0.14) / 0.66
    if 0 <= bu < 1 and 0 <= bv < 1:
        dark = (int(bu * 4) + int(bv * 4)) % 2
        return (181, 136, 99, 255) if dark else (240, 217, 181, 255)
    return (128, 74, 40, 255)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "app/resources"
    for size in (48, 256):
        with open(f"{out}/quarnbib-{size}.png", "wb") as f:
            f.write(png(size, pixel))
