#!/usr/bin/env python3
"""Draws the start-up logo: a rounded blue plate with a white ring and three bars.

Run by hand when the logo changes; the PNG it writes is committed beside it and
embedded into the runtime at build time. Needs only the standard library.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 480, 230
PLATE = (30, 155, 215)
WHITE = (255, 255, 255)


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre is `distance` inside an edge."""
    return max(0.0, min(1.0, distance + 0.5))


def rounded_rect_inside(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return radius - math.hypot(x - cx, y - cy)


def pixel(px, py):
    x, y = px + 0.5, py + 0.5
    plate = coverage(rounded_rect_inside(x, y, 0, 0, WIDTH, HEIGHT, 36))
    if plate <= 0:
        return (0, 0, 0, 0)
    # The ring on the left.
    r = math.hypot(x - 115, y - HEIGHT / 2)
    ring = min(coverage(70 - r), coverage(r - 42))
    # Three bars on the right, shortening downwards.
    bars = 0.0
    for i, length in enumerate((250, 200, 150)):
        top = 62 + i * 42
        bars = max(bars, coverage(rounded_rect_inside(x, y, 205, top, 205 + length, top + 22, 11)))
    white = max(ring, bars)
    colour = [round(p * (1 - white) + w * white) for p, w in zip(PLATE, WHITE)]
    return (*colour, round(255 * plate))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "ostrel-logo.png"
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    with open(out, "wb") as f:
        f.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
