"""The Wayland session of the tests, end to end: mutter's screen cast, handed out by the
tests' own portal, shows the coordinate picture of a native Wayland client and the pointer
where the test put it; the portal's dialog, its answer and its restore tokens behave as a
desktop's do."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wayland  # noqa: E402
from harness import coordinate_color  # noqa: E402


def hex_colour(x, y):
    return "%02X%02X%02X" % coordinate_color(x, y)


class WaylandSessionTest(unittest.TestCase):
    def test_the_stream_carries_the_picture_and_the_pointer(self):
        s = wayland.WaylandSession()
        try:
            s.show_picture()
            reader = s.start_reader("--probe")
            reader.wait_line("streams 1", timeout=30)
            # The pointer starts in the middle of the monitor, and the first frame says so.
            self.assertEqual(reader.wait_line(r"pixel 639 511 (\w+)").group(1), hex_colour(639, 511))
            for x, y in ((100, 200), (700, 520), (1279, 1023), (0, 0), (1000, 300)):
                start = len(reader.lines())
                s.move(x, y)
                reader.wait_line("pointer %d %d" % (x, y), start, timeout=5)
                self.assertEqual(reader.wait_line(r"pixel %d %d (\w+)" % (x, y), start, timeout=5).group(1),
                                 hex_colour(x, y))
            self.assertEqual(s.dialogs(), 1)
            # Taken away by the desktop, the screen cast session ends for the reader.
            self.assertEqual(s.revoke(), 1)
            reader.wait_line("closed", timeout=5)
            self.assertEqual(reader.popen.wait(timeout=5), 0)
        finally:
            s.close()

    def test_a_restore_token_skips_the_dialog_once_and_a_refusal_answers_1(self):
        s = wayland.WaylandSession(keep_tokens=True)
        token_file = os.path.join(s.tmp, "reader-token")

        def start_reader():
            """Starts the reader with the token it kept, ends it once it reads, and
            returns the token it was given this time."""
            reader = s.start_reader("--probe", "--restore=" + token_file)
            reader.wait_line("streams 1", timeout=30)
            s.end(reader)
            with open(token_file) as f:
                return f.read()

        try:
            first = start_reader()
            self.assertEqual(s.dialogs(), 1)
            second = start_reader()
            self.assertEqual(s.dialogs(), 1, "a restore token did not skip the dialog")
            self.assertNotEqual(second, first)
            # A token serves once.
            with open(token_file, "w") as f:
                f.write(first)
            third = start_reader()
            self.assertEqual(s.dialogs(), 2)

            # A restarted portal still knows the token, and grants without asking its user,
            # who would refuse now.
            s.start_portal(answer="refuse")
            self.assertNotEqual(start_reader(), third)
            self.assertEqual(s.dialogs(), 0)
            os.remove(token_file)
            reader = s.start_reader("--probe")
            self.assertEqual(reader.popen.wait(timeout=30), 1)
            self.assertIn("Start: response 1", reader.lines())
            self.assertEqual(s.dialogs(), 1)
        finally:
            s.close()


# ---------------------------------------------------------------- the program

VIEW = (3, 4)  # the view's place in the client area
SCREEN = (0, 0, harness.SCREEN_W, harness.SCREEN_H)


def expected_view_pixel(p, h, x, y):
    sx = p[0] - h + (2 * x + 1) * (2 * h) // 256
    sy = p[1] - h + (2 * y + 1) * (2 * h) // 256
    if not (0 <= sx < SCREEN[2] and 0 <= sy < SCREEN[3]):
        return (0, 0, 0)
    return coordinate_color(sx, sy)


class ProgramOnWaylandTest(unittest.TestCase):
    """The program on a GNOME-like Wayland session: an X11 window under Xwayland that sees
    the screen and the pointer through the desktop's portal."""

    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def session(self, **kw):
        if self.s:
            self.s.close()
        self.s = wayland.WaylandSession(**kw)
        self.s.show_picture()
        return self.s

    def wait(self, predicate, timeout=8):
        deadline = time.time() + timeout
        while True:
            value = predicate()
            if value or time.time() > deadline:
                return value
            time.sleep(0.1)

    def view_shows(self, p, zoom=4):
        """Whether the view comes to show the square this zoom reads around p."""
        h = 64 // zoom + 1
        points = ((1, 1), (126, 1), (1, 126), (126, 126), (40, 90))

        def matches():
            shot = self.s.screenshot()
            return all(shot.pixel(VIEW[0] + x, VIEW[1] + y) == expected_view_pixel(p, h, x, y) for x, y in points)
        return self.wait(matches)

    def view_text(self):
        """The pixels of the view that differ from the window's face: a line of text, where
        the view shows one instead of the screen."""
        shot = self.s.screenshot()
        face = shot.pixel(320, 100)
        return [(x, y) for y in range(128) for x in range(128) if shot.pixel(VIEW[0] + x, VIEW[1] + y) != face]

    def copy_web_readout(self):
        """Clicks the "#RRGGBB" readout, which copies it, and returns the clipboard."""
        self.s.click_client(251 + 36, 128 + 9)
        return self.wait(lambda: self.s.clipboard().decode(errors="replace").strip(), 5)

    def test_the_window_keeps_its_stored_place_and_stays_above_wayland_windows(self):
        s = self.session(settings=b"[A]\r\nLI=200\r\nOB=150\r\n")
        s.start_app()
        x, y = s.client_origin()
        extents = s.run(["xprop", "-id", s.window, "_NET_FRAME_EXTENTS"]).split("=")[1].replace(",", " ").split()
        self.assertEqual((x - int(extents[0]), y - int(extents[2])), (200, 150))
        # The full-screen Wayland window is clicked and becomes the active one; ours stays
        # above it, as the screen shows.
        s.compositor_click(900, 900)
        self.assertTrue(self.wait(lambda: "_NET_WM_STATE_FOCUSED" not in s.run(["xprop", "-id", s.window,
                                                                                 "_NET_WM_STATE"])))
        time.sleep(0.5)
        self.assertNotEqual(s.pixel(x + 320, y + 100), coordinate_color(x + 320, y + 100))

    def test_the_view_follows_the_pointer_and_is_black_beyond_the_screen(self):
        s = self.session()
        s.start_app()
        for p in ((700, 520), (1279, 300), (5, 1020), (1000, 40)):
            s.move(*p)
            self.assertTrue(self.view_shows(p), "the view does not show the square around %s" % (p,))

    def test_space_picks_and_ctrl_space_copies_the_pixels_around_the_pointer(self):
        s = self.session()
        s.start_app()
        s.activate()
        p = (640, 300)
        s.move(*p)
        self.assertTrue(self.view_shows(p))
        s.key("space")
        self.assertEqual(self.copy_web_readout(), "#%02X%02X%02X" % coordinate_color(*p))

        q = (900, 700)
        s.move(*q)
        self.assertTrue(self.view_shows(q))
        s.activate()
        s.key("ctrl+space")
        png = self.wait(lambda: s.clipboard("image/png"))
        self.assertTrue(png, "no picture on the clipboard")
        path = os.path.join(s.tmp, "snapshot.png")
        with open(path, "wb") as f:
            f.write(png)
        rgb = s.run(["convert", path, "-depth", "8", "rgb:-"], binary=True)
        self.assertEqual(len(rgb), 32 * 32 * 3)
        wrong = [(x, y) for y in range(32) for x in range(32)
                 if tuple(rgb[(y * 32 + x) * 3:(y * 32 + x) * 3 + 3]) != coordinate_color(q[0] - 16 + x, q[1] - 16 + y)]
        self.assertEqual(wrong[:5], [])

    def test_the_permission_is_asked_once_and_kept_for_the_next_start(self):
        s = self.session(keep_tokens=True)
        s.start_app()
        s.move(500, 500)
        self.assertTrue(self.view_shows((500, 500)))
        self.assertEqual(s.dialogs(), 1)
        # The token is the user's: in the per-user folder, for the user alone.
        token = os.path.join(s.tmp, "config", "quendrix", "screencast-token")
        self.assertEqual(os.stat(token).st_mode & 0o777, 0o600)
        with open(token, "rb") as f:
            secret = f.read()
        self.assertTrue(secret)
        s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(s.app.popen.wait(timeout=10), 0)
        with open(os.path.join(s.tmp, "kestrab4.ini"), "rb") as f:
            self.assertNotIn(secret, f.read())

        s.start_app()
        s.move(600, 400)
        self.assertTrue(self.view_shows((600, 400)))
        self.assertEqual(s.dialogs(), 1, "asked again")

    def test_a_refused_or_revoked_permission_shows_a_line_and_the_rest_works(self):
        s = self.session(answer="refuse")
        s.start_app()
        text = self.wait(self.view_text)
        self.assertTrue(text, "the view shows no line")
        self.assertLess(len([1 for x, y in text if x == 64]), 16, "the cross-hair strikes the line through")
        self.assertEqual(s.dialogs(), 1)
        self.assertEqual(self.copy_web_readout(), "#000000")  # the rest of the window works

        s = self.session()
        s.start_app()
        s.move(700, 520)
        self.assertTrue(self.view_shows((700, 520)))
        self.assertEqual(s.revoke(), 1)
        self.assertTrue(self.wait(self.view_text), "the view shows no line")

    def test_without_a_pointer_position_the_view_says_so_and_space_asks_the_desktop(self):
        s = self.session(cursor_metadata=False)
        s.start_app()
        self.assertTrue(self.wait(self.view_text), "the view shows no line")
        self.assertEqual(s.dialogs(), 0, "no screen is asked for without a pointer to follow")
        p = (321, 654)
        s.move(*p)  # where the desktop's own picker picks
        s.activate()
        s.key("space")
        self.assertEqual(self.copy_web_readout(), "#%02X%02X%02X" % coordinate_color(*p))


if __name__ == "__main__":
    unittest.main()
