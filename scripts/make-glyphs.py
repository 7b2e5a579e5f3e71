#!/usr/bin/env python3
"""Draws the button glyphs and the program icon of Quendrix and writes them to app/res.

The glyphs are uncompressed 24-bit BMP files; their bottom-left pixel is the key
colour that the button leaves transparent. The icon is a PNG of 32 x 32 pixels.
Run it again after changing a picture; the outputs are committed."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "app", "res")

KEY = (255, 0, 255)


def bmp24(pixels):
    """pixels: rows top to bottom of (r, g, b)."""
    h = len(pixels)
    w = len(pixels[0])
    row_size = (w * 3 + 3) & ~3
    data = b""
    for row in reversed(pixels):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        data += line + b"\0" * (row_size - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def png(pixels):
    h = len(pixels)
    w = len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def from_art(art, palette):
    return [[palette[c] for c in line] for line in art]


# The magnifier switch: a lens with a handle.
LUPE = [
    "....................",
    "......kkkkk.........",
    "....kkcccccbk.......",
    "...kccwwccccbk......",
    "..kcwwcccccccbk.....",
    "..kcwccccccccbk.....",
    ".kccccccccccccbk....",
    ".kcccccccccccccbk...",
    ".kccccccccccccbk....",
    ".kbccccccccccbbk....",
    "..kbccccccccbbk.....",
    "..kbbccccccbbk......",
    "...kkbbbbbbbkhh.....",
    ".....kkkkkkk.hhh....",
    ".............hhhh...",
    "..............hhhh..",
    "...............hhhh.",
    "................hhh.",
    ".................h..",
    "....................",
]
LUPE_PAL = {".": KEY, "k": (16, 32, 96), "c": (150, 210, 240), "w": (255, 255, 255),
            "b": (70, 140, 200), "h": (150, 80, 20)}

# The colour-dialog button: four colour fields in a frame.
DIALOG = [
    "..................",
    ".kkkkkkkkkkkkkkkk.",
    ".krrrrrrkkggggggk.",
    ".krrrrrrkkggggggk.",
    ".krrrrrrkkggggggk.",
    ".krrrrrrkkggggggk.",
    ".krrrrrrkkggggggk.",
    ".krrrrrrkkggggggk.",
    ".kkkkkkkkkkkkkkkk.",
    ".kkkkkkkkkkkkkkkk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kbbbbbbkkyyyyyyk.",
    ".kkkkkkkkkkkkkkkk.",
    "..................",
]
DIALOG_PAL = {".": KEY, "k": (40, 40, 40), "r": (230, 30, 30), "g": (30, 170, 50),
              "b": (40, 80, 230), "y": (250, 210, 30)}

# The settings button: a card of remembered colours.
SETTINGS = [
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwwwwwwwwk.",
    ".kwrrwkkkkkkwwk.",
    ".kwrrwwwwwwwwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kwggwkkkkkwwwk.",
    ".kwggwwwwwwwwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kwbbwkkkkkkkwk.",
    ".kwbbwwwwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
]
SETTINGS_PAL = {".": KEY, "k": (60, 60, 60), "w": (255, 255, 255), "r": (220, 40, 40),
                "g": (40, 160, 60), "b": (40, 90, 220)}


def icon32():
    """A lens over a grid of colours, on a transparent background."""
    size = 32
    pix = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]
    colours = [(230, 40, 40), (250, 200, 30), (40, 170, 60), (40, 90, 230)]
    for y in range(2, 22):
        for x in range(2, 22):
            c = colours[(x - 2) // 10 + 2 * ((y - 2) // 10)]
            pix[y][x] = c + (255,)
    cx, cy, r = 13.0, 12.0, 9.5
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if r - 2.0 <= d <= r:
                pix[y][x] = (20, 30, 80, 255)
            elif d < r - 2.0:
                base = pix[y][x]
                if base[3]:
                    pix[y][x] = tuple(min(255, int(v * 0.6 + 255 * 0.4)) for v in base[:3]) + (255,)
                else:
                    pix[y][x] = (200, 230, 250, 255)
    for i in range(9):
        for t in range(-1, 2):
            x, y = 20 + i, 20 + i + t
            if 0 <= x < size and 0 <= y < size:
                pix[y][x] = (140, 70, 20, 255)
    return pix


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {
        "lupe.bmp": bmp24(from_art(LUPE, LUPE_PAL)),
        "colordialog.bmp": bmp24(from_art(DIALOG, DIALOG_PAL)),
        "settings.bmp": bmp24(from_art(SETTINGS, SETTINGS_PAL)),
        "quendrix.png": png(icon32()),
    }
    for name, data in pictures.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
