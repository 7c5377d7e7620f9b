#!/usr/bin/env python3
"""Draws the application's logo and window icon (standard library only).

The emblem is a ring around a 3 x 3 grid of cells with one cell left out and a
pointer at the top, so that a turned or mirrored logo is easy to tell apart.
Run it from anywhere; it writes into resources/assets/.
"""
import math
import os
import struct
import zlib

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "assets")
GREEN = (25, 132, 66)


def inside(x, y):
    """Whether the point (unit square, -1..1, y down) lies on the emblem."""
    r = math.hypot(x, y)
    if 0.74 <= r <= 0.90:
        return True
    # The pointer: a triangle on top of the ring.
    if -0.99 <= y <= -0.86 and abs(x) <= (y + 0.99) * 0.9:
        return True
    side, step = 0.28, 0.36
    for row in (-1, 0, 1):
        for col in (-1, 0, 1):
            if row == -1 and col == 1:
                continue
            cx, cy = col * step, row * step
            if abs(x - cx) <= side / 2 and abs(y - cy) <= side / 2:
                return True
    return False


def coverage(size, samples=3):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size * 2 - 1
                    y = (py + (sy + 0.5) / samples) / size * 2 - 1
                    hits += inside(x, y)
            row.append(round(255 * hits / (samples * samples)))
        rows.append(row)
    return rows


def write_png(path, rows, color):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for a in row:
            raw.extend((color[0], color[1], color[2], a) if a else (0, 0, 0, 0))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_ico(path, rows, color):
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up rows
        for a in row:
            pixels.extend((color[2], color[1], color[0], a) if a else (0, 0, 0, 0))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha decides; the AND mask stays clear
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + bytes(pixels) + mask
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


def main():
    os.makedirs(ASSETS, exist_ok=True)
    write_png(os.path.join(ASSETS, "logo2000.png"), coverage(720), (255, 255, 255))
    small = coverage(64, samples=4)
    write_png(os.path.join(ASSETS, "icon64.png"), small, (255, 255, 255))
    write_ico(os.path.join(ASSETS, "icon64_green.ico"), small, GREEN)


if __name__ == "__main__":
    main()
