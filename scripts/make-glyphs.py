#!/usr/bin/env python3
"""Draws the button glyphs of Quendrix and writes them to app/res.

The glyphs are uncompressed 24-bit BMP files; their bottom-left pixel is the key
colour that the button leaves transparent. (The program icon comes from
data/icons/quendrix.svg: scripts/make-icons.sh.) Run it again after changing a
picture; the outputs are committed."""
import os
import struct
import sys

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


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {
        "lupe.bmp": bmp24(from_art(LUPE, LUPE_PAL)),
        "colordialog.bmp": bmp24(from_art(DIALOG, DIALOG_PAL)),
        "settings.bmp": bmp24(from_art(SETTINGS, SETTINGS_PAL)),
    }
    for name, data in pictures.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
