"""The Windows program under Wine: Space picks the pixel under the pointer, a click on the
HTML readout copies it, Ctrl+Space puts the 32 x 32 square around the pointer on the
clipboard as a bitmap. Wine gives its clipboard to the X server's, where xclip reads it:
the text as text, the bitmap (CF_DIB) as a BMP file, the registered "PNG" as image/png."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wine  # noqa: E402
from harness import coordinate_color, readout_text  # noqa: E402
from test_sampling import decode_bmp, decode_png  # noqa: E402

# Two clicks at one place closer together than Windows' double-click time (500 ms) make a
# double click, whose second press copies nothing.
CLICK_APART = 0.7


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class SamplingTest(unittest.TestCase):
    def setUp(self):
        self.s = wine.WineSession()
        self.addCleanup(self.s.close)
        self.s.activate()
        self.last_copy = 0.0

    def copy_readout(self, want):
        time.sleep(max(0.0, self.last_copy + CLICK_APART - time.time()))
        try:
            return self.s.copy_readout(want)
        finally:
            self.last_copy = time.time()

    def test_space_picks_the_pixel_under_the_pointer_and_the_readout_copies_it(self):
        ox, oy = self.s.client_origin()
        # Two places of the screen, and a gap of the window's own face between the swatch
        # and the titles: over its own window the program picks its own pixels.
        own = (ox + 186, oy + 110)
        for p, colour in (((700, 520), coordinate_color(700, 520)), ((1100, 300), coordinate_color(1100, 300)),
                          (own, self.s.face_colour())):
            with self.subTest(pointer=p):
                self.assertTrue(self.s.pick(p, want=colour), "the swatch does not show %s" % (colour,))
                want = readout_text(colour)
                self.assertEqual(self.copy_readout(want), want)

    def test_ctrl_space_copies_the_square_around_the_pointer_as_a_bitmap_and_picks(self):
        p = (640, 777)
        self.assertTrue(self.s.pick(p, keys="ctrl+space", want=coordinate_color(*p)))
        targets = harness.poll(lambda: self.s.clipboard("TARGETS").split(), lambda t: b"image/bmp" in t, 5)
        self.assertIn(b"image/bmp", targets)
        self.assertIn(b"image/png", targets)
        width, height, bits, bmp_rows = decode_bmp(self.s.clipboard("image/bmp"))
        self.assertEqual((width, height, bits), (32, 32, 24))
        png_width, png_height, png_rows = decode_png(self.s.clipboard("image/png"))
        self.assertEqual((png_width, png_height), (32, 32))
        # One screen pixel per pixel, the pointer's at (16, 16), in either format.
        for name, rows in (("bitmap", bmp_rows), ("PNG", png_rows)):
            wrong = [(x, y, rows[y][x]) for y in range(32) for x in range(32)
                     if rows[y][x] != coordinate_color(p[0] - 16 + x, p[1] - 16 + y)]
            self.assertEqual(wrong[:5], [], name)
        # The same key pair picked the colour; the click on the readout replaces the
        # bitmap with its text.
        want = readout_text(coordinate_color(*p))
        self.assertEqual(self.copy_readout(want), want)
        self.assertNotIn(b"image/bmp", self.s.clipboard("TARGETS").split())


if __name__ == "__main__":
    unittest.main()
