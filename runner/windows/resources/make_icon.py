#!/usr/bin/env python3
"""Draws the Tolka mark into a Windows icon file with one PNG image per size.

usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
SUBSAMPLES = 4  # per axis, for smooth edges

ACCENT = (0x2D, 0xD4, 0xBF)
ACCENT_DEEP = (0x11, 0x9C, 0x8D)
ACCENT_LIGHT = (0x8D, 0xF0, 0xE1)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


SHEET_START = mix(ACCENT, ACCENT_LIGHT, 0.35)
SHEET_END = mix(ACCENT, ACCENT_DEEP, 0.45)

# Motion lines: (x1, x2, y), stroke 0.062 with round caps.
LINES = ((0.17, 0.33, 0.33), (0.06, 0.31, 0.48), (0.12, 0.33, 0.63))
STROKE = 0.062

ORIGIN = (0.64, 0.5)
ANGLE = 0.1 * math.pi  # clockwise on screen, y pointing down


def arc(cx, cy, r, start, end, steps=12):
    return [(cx + r * math.cos(start + (end - start) * i / steps), cy + r * math.sin(start + (end - start) * i / steps))
            for i in range(1, steps + 1)]


def sheet_outline():
    r = 0.055
    points = [(-0.155, -0.28), (0.05, -0.28), (0.21, -0.12), (0.21, 0.225)]
    points += arc(0.155, 0.225, r, 0, math.pi / 2)
    points += [(-0.155, 0.28)]
    points += arc(-0.155, 0.225, r, math.pi / 2, math.pi)
    points += [(-0.21, -0.225)]
    points += arc(-0.155, -0.225, r, math.pi, 1.5 * math.pi)
    return points


def corner_outline(steps=8):
    points = [(0.05, -0.28), (0.05, -0.14)]
    for i in range(1, steps + 1):  # quadratic curve, control (0.05, -0.12), to (0.07, -0.12)
        t = i / steps
        p0, c, p1 = (0.05, -0.14), (0.05, -0.12), (0.07, -0.12)
        points.append(tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t * t * d for a, b, d in zip(p0, c, p1)))
    points.append((0.21, -0.12))
    return points


def placed(points):
    cos, sin = math.cos(ANGLE), math.sin(ANGLE)
    return [(ORIGIN[0] + x * cos - y * sin, ORIGIN[1] + x * sin + y * cos) for x, y in points]


def polygon_coverage(points, size):
    """Fraction of each pixel inside the polygon (even-odd), row by row of subsamples."""
    n = size * SUBSAMPLES
    cover = [0] * (size * size)
    edges = list(zip(points, points[1:] + points[:1]))
    for sy in range(n):
        y = (sy + 0.5) / n
        xs = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                    for (x0, y0), (x1, y1) in edges if (y0 <= y) != (y1 <= y))
        row = (sy // SUBSAMPLES) * size
        for a, b in zip(xs[::2], xs[1::2]):
            add_span(cover, row, a * n, b * n, n)
    return [c / (SUBSAMPLES * SUBSAMPLES) for c in cover]


def add_span(cover, row, start, end, n):
    """Counts the subsamples whose centres lie between start and end (in subsample units)."""
    first = max(0, math.ceil(start - 0.5))
    last = min(n - 1, math.floor(end - 0.5))
    for sx in range(first, last + 1):
        cover[row + sx // SUBSAMPLES] += 1


def lines_coverage(size):
    n = size * SUBSAMPLES
    cover = [0] * (size * size)
    radius = STROKE / 2
    for sy in range(n):
        y = (sy + 0.5) / n
        row = (sy // SUBSAMPLES) * size
        for x1, x2, ly in LINES:
            dy = y - ly
            if abs(dy) > radius:
                continue
            dx = math.sqrt(radius * radius - dy * dy)
            add_span(cover, row, (x1 - dx) * n, (x2 + dx) * n, n)
    return [c / (SUBSAMPLES * SUBSAMPLES) for c in cover]


def sheet_colour(px, py):
    """The sheet's gradient from its top-left to its bottom-right corner, at a point of the unit square."""
    cos, sin = math.cos(ANGLE), math.sin(ANGLE)
    x, y = px - ORIGIN[0], py - ORIGIN[1]
    lx, ly = x * cos + y * sin, -x * sin + y * cos
    dx, dy = 0.42, 0.56
    t = ((lx + 0.21) * dx + (ly + 0.28) * dy) / (dx * dx + dy * dy)
    return mix(SHEET_START, SHEET_END, min(1.0, max(0.0, t)))


def render(size):
    layers = (
        (lines_coverage(size), lambda x, y: ACCENT),
        (polygon_coverage(placed(sheet_outline()), size), sheet_colour),
        (polygon_coverage(placed(corner_outline()), size), lambda x, y: ACCENT_LIGHT),
    )
    pixels = bytearray()
    for i in range(size * size):
        x, y = (i % size + 0.5) / size, (i // size + 0.5) / size
        colour, alpha = (0.0, 0.0, 0.0), 0.0
        for cover, paint in layers:
            a = min(1.0, cover[i])
            if a == 0:
                continue
            c = paint(x, y)
            out = a + alpha * (1 - a)
            colour = tuple((ci * a + co * alpha * (1 - a)) / out for ci, co in zip(c, colour))
            alpha = out
        pixels += bytes(round(v) for v in colour) + bytes((round(alpha * 255),))
    return pixels


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(rgba[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        edge = size % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    images = [(size, png(size, render(size))) for size in SIZES]
    with open(sys.argv[1], "wb") as out:
        out.write(icon(images))


if __name__ == "__main__":
    main()
