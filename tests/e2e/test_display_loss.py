"""The display server going away under the program: it cannot close its window any more,
but what the user did is not lost; the settings file keeps the colour picked last."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color  # noqa: E402

VIEW = (3, 4)  # the view's place in the client area


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


class DisplayLossTest(unittest.TestCase):
    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def view_shows(self, pointer, zoom=4):
        """Whether the view comes to show the square this zoom reads around the pointer."""
        h = 64 // zoom + 1
        ox, oy = self.s.client_origin()
        corners = [(1, 1), (126, 1), (1, 126), (126, 126)]

        def matches():
            shot = self.s.screenshot()
            for x, y in corners:
                sx = pointer[0] - h + (2 * x + 1) * (2 * h) // 256
                sy = pointer[1] - h + (2 * y + 1) * (2 * h) // 256
                if shot.pixel(ox + VIEW[0] + x, oy + VIEW[1] + y) != coordinate_color(sx, sy):
                    return False
            return True
        return harness.wait_until(matches, 8)

    def copy_web_readout(self):
        """Clicks the "#RRGGBB" readout, which copies it, and returns the clipboard."""
        self.s.click_client(251 + 36, 128 + 9)
        found = []

        def copied():
            found[:] = [self.s.clipboard().decode(errors="replace").strip()]
            return bool(found[0])
        harness.wait_until(copied, 5)
        return found[0] if found else ""

    def read(self):
        with open(os.path.join(self.s.tmp, "kestrab4.ini"), "rb") as f:
            return f.read()

    def test_the_x_server_killed_after_a_pick_ends_the_program_with_the_colour_saved(self):
        s = self.s = harness.Session(settings=crlf(b"[B]", b"CL=0"))
        s.activate()
        p = (640, 300)
        s.move(*p)
        self.assertTrue(self.view_shows(p))
        s.key("space")
        self.assertEqual(self.copy_web_readout(), "#%02X%02X%02X" % coordinate_color(*p))
        # The first process of the session is its X server.
        xvfb = s.procs[0]
        self.assertEqual(os.path.basename(xvfb.args[0]), "Xvfb")
        xvfb.send_signal(signal.SIGKILL)
        self.assertEqual(s.wait_exit(15), 1)
        r, g, b = coordinate_color(*p)
        self.assertIn(b"CL=%d\r\n" % (r | g << 8 | b << 16), self.read())


if __name__ == "__main__":
    unittest.main()
