"""The sampling keys of the real program: Space picks the pixel under the pointer, a
click on the HTML readout copies it, Ctrl+Space puts the 32 x 32 square around the
pointer on the clipboard."""
import os
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color, readout_text  # noqa: E402

# Two presses at one place within the toolkit's double-click interval (400 ms on X) make
# a double click, whose second press is no click, as in the original: clicks on the
# readout that copy keep this far apart.
CLICK_APART = 0.5


def decode_png(data):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, color_type, _, _, interlace = header
    assert depth == 8 and color_type in (2, 6) and interlace == 0, header
    bpp = 3 if color_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def decode_bmp(data):
    """Width, height, bits per pixel and rows of (r, g, b), top row first, of an
    uncompressed 24- or 32-bit BMP file."""
    assert data[:2] == b"BM", data[:16]
    size, offset = struct.unpack_from("<I", data, 2)[0], struct.unpack_from("<I", data, 10)[0]
    assert size == len(data), (size, len(data))
    header = struct.unpack_from("<I", data, 14)[0]
    assert header >= 40, header
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    assert planes == 1 and bits in (24, 32), (planes, bits)
    if compression == 3:  # BI_BITFIELDS: only the plain order of the channels
        masks = struct.unpack_from("<III", data, 54 if header == 40 else 14 + 40)
        assert masks == (0xFF0000, 0xFF00, 0xFF), [hex(m) for m in masks]
    else:
        assert compression == 0, compression
    top_down, height = height < 0, abs(height)
    stride = (width * bits // 8 + 3) // 4 * 4
    assert offset + stride * height <= len(data), (offset, stride, height, len(data))
    step = bits // 8
    rows = []
    for y in range(height):
        start = offset + (y if top_down else height - 1 - y) * stride
        rows.append([(data[start + step * x + 2], data[start + step * x + 1], data[start + step * x])
                     for x in range(width)])
    return width, height, bits, rows


class SamplingTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.s.activate()
        self.last_copy = 0.0

    def tearDown(self):
        self.s.close()

    def copy_readout(self, want):
        """What a click on the "#RRGGBB" readout puts on the clipboard (see
        Desktop.copy_readout), the click kept CLICK_APART from the one before."""
        time.sleep(max(0.0, self.last_copy + CLICK_APART - time.time()))
        try:
            return self.s.copy_readout(want)
        finally:
            self.last_copy = time.time()

    def pick(self, p, keys="space", want=None):
        """Picks with the pointer at p (see Desktop.pick); with want, asserts that the swatch
        comes to show it."""
        self.assertTrue(self.s.pick(p, keys, want), "the swatch does not show %s" % (want,))

    def test_space_picks_the_pixel_under_the_pointer_and_the_readout_copies_it(self):
        for p in ((700, 520), (1100, 300)):
            self.pick(p, want=coordinate_color(*p))
            want = readout_text(coordinate_color(*p))
            self.assertEqual(self.copy_readout(want), want, p)

    def test_ctrl_space_copies_the_square_around_the_pointer_and_picks(self):
        p = (640, 777)
        self.pick(p, keys="ctrl+space", want=coordinate_color(*p))
        png = harness.poll(lambda: self.s.clipboard("image/png"), lambda png: png.startswith(b"\x89PNG"), 5)
        self.assertTrue(png.startswith(b"\x89PNG"), "no picture on the clipboard: %r" % png[:40])
        width, height, rows = decode_png(png)
        self.assertEqual((width, height), (32, 32))
        wrong = [(x, y, rows[y][x]) for y in range(32) for x in range(32)
                 if rows[y][x] != coordinate_color(p[0] - 16 + x, p[1] - 16 + y)]
        self.assertEqual(wrong[:5], [])
        self.assertEqual(rows[16][16], coordinate_color(*p))
        # The same key pair picked the colour, too.
        want = readout_text(coordinate_color(*p))
        self.assertEqual(self.copy_readout(want), want)

    def test_ctrl_space_offers_the_square_as_a_bmp_file_to_other_programs(self):
        p = (900, 333)
        self.pick(p, keys="ctrl+space", want=coordinate_color(*p))
        # The picture is offered under image/bmp, and another client (xclip) gets a BMP
        # file of it when it asks for that target.
        self.assertTrue(harness.wait_until(lambda: b"image/bmp" in self.s.clipboard("TARGETS").split(), 5),
                        "image/bmp is not offered: %r" % self.s.clipboard("TARGETS"))
        bmp = self.s.clipboard("image/bmp")
        self.assertEqual(bmp[:2], b"BM", "not a BMP file: %r" % bmp[:40])
        width, height, bits, rows = decode_bmp(bmp)
        self.assertEqual((width, height), (32, 32))
        self.assertIn(bits, (24, 32))
        # As in the PNG: the pointer's pixel at (16, 16), one screen pixel per pixel.
        wrong = [(x, y, rows[y][x]) for y in range(32) for x in range(32)
                 if rows[y][x] != coordinate_color(p[0] - 16 + x, p[1] - 16 + y)]
        self.assertEqual(wrong[:5], [])

    def test_over_its_own_window_it_picks_its_own_pixels(self):
        ox, oy = self.s.client_origin()
        # A gap of window face between the swatch and the title column.
        p = (ox + 186, oy + 110)
        self.s.move(*p)
        # Whatever the pointer over the window might change has been painted once two
        # screenshots agree.
        own = harness.steady(lambda: self.s.screenshot().pixel(*p), 5)
        self.assertIsNotNone(own)
        self.assertNotEqual(own, coordinate_color(*p))
        self.pick(p, want=own)
        self.assertEqual(self.copy_readout(readout_text(own)), readout_text(own))

    def test_with_the_switch_up_space_picks_nothing(self):
        self.pick((700, 520), want=coordinate_color(700, 520))
        self.s.click_client(*harness.LENS_BUTTON)  # the magnifier switch: up
        self.pick((900, 600))
        self.s.key("ctrl+space")
        # Nothing may change, so there is no state to wait for. A pick that wrongly
        # happened reads the pointer when the program handles the key, here or at the
        # readout that the click below moves to: either is another colour.
        time.sleep(0.2)
        want = readout_text(coordinate_color(700, 520))
        self.assertEqual(self.copy_readout(want), want)


if __name__ == "__main__":
    unittest.main()
