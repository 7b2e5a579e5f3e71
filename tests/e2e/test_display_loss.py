"""The display server going away under the program: it cannot close its window any more,
but what the user did is not lost; the settings file keeps the colour picked last."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color  # noqa: E402


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


class DisplayLossTest(unittest.TestCase):
    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def read(self):
        with open(os.path.join(self.s.tmp, "kestrab4.ini"), "rb") as f:
            return f.read()

    def test_the_x_server_killed_after_a_pick_ends_the_program_with_the_colour_saved(self):
        s = self.s = harness.Session(settings=crlf(b"[B]", b"CL=0"))
        s.activate()
        p = (640, 300)
        self.assertIsNone(s.follows(p, timeout=8))
        s.key("space")
        self.assertEqual(s.copy_readout(), harness.readout_text(coordinate_color(*p)))
        # The first process of the session is its X server.
        xvfb = s.procs[0]
        self.assertEqual(os.path.basename(xvfb.args[0]), "Xvfb")
        xvfb.send_signal(signal.SIGKILL)
        self.assertEqual(s.wait_exit(15), 1)
        r, g, b = coordinate_color(*p)
        self.assertIn(b"CL=%d\r\n" % (r | g << 8 | b << 16), self.read())


if __name__ == "__main__":
    unittest.main()
