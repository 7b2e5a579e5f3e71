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
from harness import coordinate_color  # noqa: E402

HTML_READOUT = (251 + 36, 128 + 9)  # the middle of QORLabel8, client coordinates


def html(c):
    return ("#%02X%02X%02X" % c).encode()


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


class SamplingTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.s.activate()

    def tearDown(self):
        self.s.close()

    def wait_clipboard(self, want, target=None, timeout=5):
        deadline = time.time() + timeout
        while True:
            got = self.s.clipboard(target)
            if got == want or time.time() > deadline:
                return got
            time.sleep(0.1)

    def copy_html_readout(self):
        self.s.click_client(*HTML_READOUT)

    def pick(self, x, y, keys="space"):
        self.s.move(x, y)
        time.sleep(0.1)
        self.s.key(keys)
        time.sleep(0.2)

    def test_space_picks_the_pixel_under_the_pointer_and_the_readout_copies_it(self):
        for p in ((700, 520), (1100, 300)):
            self.pick(*p)
            self.copy_html_readout()
            self.assertEqual(self.wait_clipboard(html(coordinate_color(*p))), html(coordinate_color(*p)), p)

    def test_ctrl_space_copies_the_square_around_the_pointer_and_picks(self):
        p = (640, 777)
        self.pick(*p, keys="ctrl+space")
        deadline = time.time() + 5
        while True:
            png = self.s.clipboard("image/png")
            if png.startswith(b"\x89PNG") or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertTrue(png.startswith(b"\x89PNG"), "no picture on the clipboard: %r" % png[:40])
        width, height, rows = decode_png(png)
        self.assertEqual((width, height), (32, 32))
        wrong = [(x, y, rows[y][x]) for y in range(32) for x in range(32)
                 if rows[y][x] != coordinate_color(p[0] - 16 + x, p[1] - 16 + y)]
        self.assertEqual(wrong[:5], [])
        self.assertEqual(rows[16][16], coordinate_color(*p))
        # The same key pair picked the colour, too.
        self.copy_html_readout()
        self.assertEqual(self.wait_clipboard(html(coordinate_color(*p))), html(coordinate_color(*p)))

    def test_over_its_own_window_it_picks_its_own_pixels(self):
        ox, oy = self.s.client_origin()
        # A gap of window face between the swatch and the title column.
        p = (ox + 186, oy + 110)
        self.s.move(*p)
        time.sleep(0.3)
        own = self.s.screenshot().pixel(*p)
        self.assertNotEqual(own, coordinate_color(*p))
        self.pick(*p)
        self.copy_html_readout()
        self.assertEqual(self.wait_clipboard(html(own)), html(own))

    def test_with_the_switch_up_space_picks_nothing(self):
        self.pick(700, 520)
        self.s.click_client(162 + 12, 2 + 12)  # the magnifier switch: up
        self.pick(900, 600)
        self.s.key("ctrl+space")
        time.sleep(0.2)
        self.copy_html_readout()
        self.assertEqual(self.wait_clipboard(html(coordinate_color(700, 520))), html(coordinate_color(700, 520)))


if __name__ == "__main__":
    unittest.main()
