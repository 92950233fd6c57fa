#!/usr/bin/env python3
"""Draws terminal text as a terminal shows it, to a PNG: each character cell 8 x 16 pixels in the
colours its SGR codes (30-37, 40-47, 0, 39, 49) choose from the theme's palette, or the theme's
own colours where none is chosen. Block elements are drawn as terminals draw them: full, upper
half, lower half.

usage: render_terminal.py TEXT-FILE PNG-FILE light|dark
"""
import re
import struct
import sys
import zlib

THEMES = {
    # xterm's palette on a white window
    "light": {"fg": (0x1E, 0x1E, 0x1E), "bg": (0xFF, 0xFF, 0xFF),
              "palette": [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0),
                          (0, 0, 238), (205, 0, 205), (0, 205, 205), (229, 229, 229)]},
    # Tango's palette on a dark window, as GNOME's terminal has it
    "dark": {"fg": (0xD3, 0xD7, 0xCF), "bg": (0x1E, 0x1E, 0x1E),
             "palette": [(0x2E, 0x34, 0x36), (0xCC, 0, 0), (0x4E, 0x9A, 0x06), (0xC4, 0xA0, 0),
                         (0x34, 0x65, 0xA4), (0x75, 0x50, 0x7B), (0x06, 0x98, 0x9A), (0xD3, 0xD7, 0xCF)]},
}
CELL_W, CELL_H = 8, 16
MARGIN = 2  # cells of the window's own background around the text


def cells(text, theme):
    """Rows of (character, foreground, background)."""
    rows = []
    for line in text.split("\n"):
        fg, bg = theme["fg"], theme["bg"]
        row = []
        for piece in re.split(r"(\x1b\[[0-9;]*m)", line.rstrip("\r")):
            if piece.startswith("\x1b["):
                for code in [int(c) if c else 0 for c in piece[2:-1].split(";")]:
                    if code == 0:
                        fg, bg = theme["fg"], theme["bg"]
                    elif 30 <= code <= 37:
                        fg = theme["palette"][code - 30]
                    elif 40 <= code <= 47:
                        bg = theme["palette"][code - 40]
                    elif code == 39:
                        fg = theme["fg"]
                    elif code == 49:
                        bg = theme["bg"]
                continue
            row.extend((c, fg, bg) for c in piece)
        rows.append(row)
    return rows


def render(rows, theme):
    width = (max(len(r) for r in rows) + 2 * MARGIN) * CELL_W
    height = (len(rows) + 2 * MARGIN) * CELL_H
    pixels = [[theme["bg"]] * width for _ in range(height)]
    for y, row in enumerate(rows):
        for x, (char, fg, bg) in enumerate(row):
            top = fg if char in "\u2588\u2580" else bg
            bottom = fg if char in "\u2588\u2584" else bg
            for dy in range(CELL_H):
                colour = top if dy < CELL_H // 2 else bottom
                line = pixels[(y + MARGIN) * CELL_H + dy]
                for dx in range(CELL_W):
                    line[(x + MARGIN) * CELL_W + dx] = colour
    return width, height, pixels


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def main():
    text_file, png_file, theme_name = sys.argv[1:4]
    with open(text_file, encoding="utf-8") as source:
        rows = cells(source.read(), THEMES[theme_name])
    write_png(png_file, *render(rows, THEMES[theme_name]))


if __name__ == "__main__":
    main()
