#!/usr/bin/env python3
"""Draws the application icon (an emerald tile with a magnifying glass over
the top line of a result list) into icons/<size>x<size>/marrowfen.png.

Plain Python, no imaging library: shapes are sampled on a 4x4 grid per pixel
for smooth edges and written as RGBA PNGs with zlib.
"""
import math
import os
import struct
import zlib

EMERALD = (5, 150, 105)
EMERALD_DARK = (4, 120, 87)
SLATE = (30, 41, 59)
WHITE = (255, 255, 255)
SLATE_LIGHT = (226, 232, 240)


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def colour_at(u, v):
    """Colour of the icon at (u, v) in the unit square, or None where clear."""
    if not rounded_rect(u, v, 0.03, 0.03, 0.97, 0.97, 0.18):
        return None
    colour = EMERALD if v < 0.5 + 0.15 * u else EMERALD_DARK
    # the result list: three light bars, the first one the line being searched for
    for row, length in ((0.27, 0.62), (0.47, 0.5), (0.67, 0.56)):
        if 0.16 <= u <= 0.16 + length and abs(v - row) <= 0.045:
            colour = SLATE_LIGHT
    # the magnifying glass over the first bar
    lens_x, lens_y, lens_r = 0.6, 0.42, 0.2
    distance = math.hypot(u - lens_x, v - lens_y)
    if distance <= lens_r - 0.05:
        colour = tuple((c + 2 * w) // 3 for c, w in zip(colour, WHITE))
    if lens_r - 0.05 < distance <= lens_r + 0.02:
        colour = SLATE
    if segment_distance(u, v, 0.74, 0.57, 0.88, 0.74) <= 0.055:
        colour = SLATE
    return colour


def render(size, samples=4):
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered:
                row += bytes(t // covered for t in total) + bytes([255 * covered // samples ** 2])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in (20, 40, 64, 128, 256):
        folder = os.path.join(here, "icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "marrowfen.png"), "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main()
