#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon (an emerald tile with a magnifying glass over
the top line of a result list) into icons/<size>x<size>/marrowfen.png, at
every size the hicolor theme has a folder for, and the same shapes as
icons/scalable/marrowfen.svg.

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

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

# The shapes, in the unit square; both the bitmaps and the SVG draw these.
TILE = (0.03, 0.03, 0.97, 0.97, 0.18)  # left, top, right, bottom, corner radius
SHADE_SLOPE = (0.5, 0.15)  # the darker half starts below v = 0.5 + 0.15 u
BARS = ((0.27, 0.62), (0.47, 0.5), (0.67, 0.56))  # the result list: row, length
BAR_LEFT, BAR_HALF_HEIGHT = 0.16, 0.045
LENS_X, LENS_Y, LENS_R = 0.6, 0.42, 0.2
RING_INSIDE, RING_OUTSIDE = 0.05, 0.02  # the rim, inside and outside LENS_R
HANDLE = (0.74, 0.57, 0.88, 0.74)
HANDLE_HALF_WIDTH = 0.055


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
    if not rounded_rect(u, v, *TILE):
        return None
    colour = EMERALD if v < SHADE_SLOPE[0] + SHADE_SLOPE[1] * u else EMERALD_DARK
    # the result list: three light bars, the first one the line being searched for
    for row, length in BARS:
        if BAR_LEFT <= u <= BAR_LEFT + length and abs(v - row) <= BAR_HALF_HEIGHT:
            colour = SLATE_LIGHT
    # the magnifying glass over the first bar
    distance = math.hypot(u - LENS_X, v - LENS_Y)
    if distance <= LENS_R - RING_INSIDE:
        colour = tuple((c + 2 * w) // 3 for c, w in zip(colour, WHITE))
    if LENS_R - RING_INSIDE < distance <= LENS_R + RING_OUTSIDE:
        colour = SLATE
    if segment_distance(u, v, *HANDLE) <= HANDLE_HALF_WIDTH:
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


def svg():
    """The same shapes as an SVG drawn on a 256-unit square."""
    def n(value):
        return f"{value * 256:.2f}".rstrip("0").rstrip(".")

    def rgb(colour):
        return "#%02x%02x%02x" % colour

    left, top, right, bottom, radius = TILE
    slope_at = SHADE_SLOPE[0], SHADE_SLOPE[0] + SHADE_SLOPE[1]
    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <clipPath id="tile">',
        f'    <rect x="{n(left)}" y="{n(top)}" width="{n(right - left)}" height="{n(bottom - top)}"'
        f' rx="{n(radius)}"/>',
        '  </clipPath>',
        '  <g clip-path="url(#tile)">',
        f'    <rect width="256" height="256" fill="{rgb(EMERALD_DARK)}"/>',
        f'    <path d="M0 0H256V{n(slope_at[1])}L0 {n(slope_at[0])}Z" fill="{rgb(EMERALD)}"/>',
        '  </g>',
    ]
    for row, length in BARS:
        lines.append(f'  <rect x="{n(BAR_LEFT)}" y="{n(row - BAR_HALF_HEIGHT)}" width="{n(length)}"'
                     f' height="{n(2 * BAR_HALF_HEIGHT)}" fill="{rgb(SLATE_LIGHT)}"/>')
    rim_middle = LENS_R + (RING_OUTSIDE - RING_INSIDE) / 2
    lines += [
        f'  <circle cx="{n(LENS_X)}" cy="{n(LENS_Y)}" r="{n(LENS_R - RING_INSIDE)}"'
        f' fill="{rgb(WHITE)}" fill-opacity="0.667"/>',
        f'  <circle cx="{n(LENS_X)}" cy="{n(LENS_Y)}" r="{n(rim_middle)}" fill="none"'
        f' stroke="{rgb(SLATE)}" stroke-width="{n(RING_INSIDE + RING_OUTSIDE)}"/>',
        f'  <line x1="{n(HANDLE[0])}" y1="{n(HANDLE[1])}" x2="{n(HANDLE[2])}" y2="{n(HANDLE[3])}"'
        f' stroke="{rgb(SLATE)}" stroke-width="{n(2 * HANDLE_HALF_WIDTH)}" stroke-linecap="round"/>',
        '</svg>',
    ]
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        folder = os.path.join(here, "icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "marrowfen.png"), "wb") as out:
            out.write(png(size, render(size)))
    folder = os.path.join(here, "icons", "scalable")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "marrowfen.svg"), "w") as out:
        out.write(svg())


if __name__ == "__main__":
    main()
