"""The real program on screens scaled by the desktop: every design pixel becomes an N x N
block for the whole factor N the toolkit's ratio rounds to, the view shows a square N
times as wide stretched onto N times the pixels, and a window that moves to a monitor of
another factor takes that monitor's factor."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

DESIGN = (harness.DESIGN_W, harness.DESIGN_H)  # the client area in design pixels
VIEW = harness.VIEW_RECT                     # the view in the client area, design pixels
READOUTS = ((156, 31, 24, 13),               # LabelX, as MainForm.cpp places it
            (156, 49, 24, 13))               # LabelY
BIG = (2560, 2048)                           # a screen that a window scaled by 2 fits on well
AWAY = (1500, 1100)                          # a pointer far from the window at the top left
CORNER = (2550, 2041)                        # near the bottom right: the view reads past the screen

# How long a state may take to show. The program repaints its view continuously while
# it is active, so a change shows within a frame or two; the margin is for a loaded
# machine with two cores that also runs the X server, the window manager and import.
SHOW_TIMEOUT = 10
# Between two window grabs compared for stability: long enough for a repaint to land,
# short enough to keep the polling cheap.
POLL = 0.15
# Where the view is compared while the tests wait for it, design pixels of the view.
PROBES = ((1, 1), (100, 20), (20, 120))


def settings(zoom):
    # The same file for every start, written anew: a close writes the file back.
    return b"[B]\r\nAN=1\r\nZO=%d\r\n" % zoom


def in_rect(point, rect):
    return rect[0] <= point[0] < rect[0] + rect[2] and rect[1] <= point[1] < rect[1] + rect[3]


def wait_for(predicate, timeout=SHOW_TIMEOUT):
    return harness.wait_until(predicate, timeout, POLL)


def wait_size(s, size, timeout=SHOW_TIMEOUT):
    """Polls until the client area has the size; returns the size it has then."""
    return harness.poll(s.client_size, lambda got: got == size, timeout, POLL)


def grab_view(shot, n):
    """The view in a grab of the client area of a window scaled by n: a function of a
    device pixel (x, y) of the view that gives its colour."""
    return lambda x, y: shot.pixel(VIEW[0] * n + x, VIEW[1] * n + y)


def settled_grab(s, p, zoom, n, screen, timeout=SHOW_TIMEOUT):
    """Polls until the view shows the square around p at a few places (the window is
    active and has painted after the pointer's move) and two grabs in a row agree (no
    repaint of anything else is still on its way). Returns the last grab either way: the
    caller's comparisons then say what is wrong."""
    points = [(v * n, w * n) for v, w in PROBES + ((126, 126),)]
    previous = None

    def settled(shot):
        nonlocal previous
        if shot is None or shot.width < (VIEW[0] + 128) * n or shot.height < (VIEW[1] + 128) * n:
            return False  # a grab between two sizes: the one before still counts
        ok = harness.view_matches(grab_view(shot, n), p, zoom, points, n=n, screen=screen, cross_hair=True)
        done = ok and previous is not None and previous.data == shot.data
        previous = shot if ok else None
        return done
    return harness.poll(s.grab_client, settled, timeout, POLL)


def view_differences(view, p, zoom, n, screen):
    """Every device pixel of the view, read through view(x, y), that differs from what it
    shows with the pointer at p, as (x, y, got, want)."""
    return harness.view_differences(view, p, zoom, harness.view_points(n), n=n, screen=screen, cross_hair=True)


def enlarged_differences(one, big, n, keep=lambda design: True):
    """Every device pixel of big, in a design pixel that keep accepts, that differs from
    that design pixel of one, as (x, y, got, want)."""
    wrong = []
    for y in range(big.height):
        for x in range(big.width):
            design = (x // n, y // n)
            if not keep(design):
                continue
            want = one.pixel(*design)
            got = big.pixel(x, y)
            if got != want:
                wrong.append((x, y, got, want))
    return wrong


def stop_app(s):
    """Closes the window and waits for the program to end; ends it by its id if it stays."""
    if not s.app_alive():
        return
    s.run(["wmctrl", "-c", harness.TITLE], check=False)
    if s.wait_exit(10) is None:
        s.app.kill()
        s.app.wait(5)


class ScaleFactorTest(unittest.TestCase):
    """One X server with a large screen; every test starts the program on it with its own
    factor. The window of a 1x run, the reference for the enlarged ones, is grabbed once."""

    @classmethod
    def setUpClass(cls):
        cls.s = harness.Session(screen=BIG, start_app=False)
        cls.reference = {}

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def tearDown(self):
        stop_app(self.s)

    def start(self, factor, zoom=4, pointer=AWAY, place=b""):
        # The pointer is placed first, so that the first picture already reads it there.
        self.s.move(*pointer)
        with open(os.path.join(self.s.tmp, "kestrab4.ini"), "wb") as f:
            f.write(settings(zoom) + place)
        self.s.start_app(extra_env={"QT_SCALE_FACTOR": factor})

    def test_the_stored_place_and_the_saved_one_are_in_screen_pixels(self):
        # A place in the screen's own pixels opens the window there at any factor, so
        # that it comes back where it was after the desktop's scale changed.
        self.start("2", place=b"[A]\r\nLI=600\r\nOB=400\r\n")
        self.assertEqual(wait_size(self.s, (652, 296)), (652, 296))
        self.assertTrue(wait_for(lambda: self.s.frame_origin() == (600, 400)), self.s.frame_origin())
        self.s.run(["xdotool", "windowmove", self.s.window, "900", "700"])
        self.assertTrue(wait_for(lambda: self.s.client_origin()[0] >= 900))
        frame = self.s.frame_origin()
        stop_app(self.s)
        with open(os.path.join(self.s.tmp, "kestrab4.ini"), "rb") as f:
            saved = f.read()
        self.assertIn(b"LI=%d\r\n" % frame[0], saved)
        self.assertIn(b"OB=%d\r\n" % frame[1], saved)

    def test_the_settings_menu_opens_at_the_pointer(self):
        # The button opens its menu where the pointer is, as the pointer's position (in
        # screen pixels) says; the menu must not land at twice that place.
        self.start("2")
        ox, oy = self.s.client_origin()
        click = (ox + 2 * 160, oy + 2 * 137)  # the middle of the settings button
        self.s.click_at(*click)
        menus = []

        def wide(w):
            return (self.s.client_size(w) or (0, 0))[0] > 300

        def menu_shown():
            menus[:] = self.s.visible_windows()
            return any(wide(w) for w in menus)

        self.assertTrue(wait_for(menu_shown), "no menu window")
        menu = [w for w in menus if wide(w)][0]
        # A window of a screen scaled by 2 stands on even screen pixels.
        at = self.s.client_origin(menu)
        self.assertTrue(all(c - 1 <= a <= c for a, c in zip(at, click)), (at, click))
        self.s.key("Escape")

    def one_x(self, pointer):
        """The client area of the 1x window (zoom 4) with the pointer at this physical place."""
        if not self.reference:
            try:
                self.start("1")
                for p in (AWAY, CORNER):
                    self.s.move(*p)
                    self.reference[p] = settled_grab(self.s, p, 4, 1, BIG)
                    self.assertEqual((self.reference[p].width, self.reference[p].height), DESIGN)
            finally:
                stop_app(self.s)
        return self.reference[pointer]

    def test_factor_two_enlarges_every_design_pixel_outside_the_view_and_the_readouts(self):
        one = self.one_x(AWAY)
        self.start("2")
        self.assertEqual(wait_size(self.s, (652, 296)), (652, 296))
        two = settled_grab(self.s, AWAY, 4, 2, BIG)

        def keep(design):
            return not in_rect(design, VIEW) and not any(in_rect(design, r) for r in READOUTS)
        wrong = enlarged_differences(one, two, 2, keep)
        self.assertEqual(wrong[:8], [], "%d device pixels differ from the 1x window enlarged" % len(wrong))

    def check_view_and_readouts(self, zoom, pointer):
        one = self.one_x(pointer)
        self.start("2", zoom, pointer)
        self.assertEqual(wait_size(self.s, (652, 296)), (652, 296))
        two = settled_grab(self.s, pointer, zoom, 2, BIG)
        wrong = view_differences(grab_view(two, 2), pointer, zoom, 2, BIG)
        self.assertEqual(wrong[:8], [], "%d of the view's device pixels differ" % len(wrong))
        # Text cannot be read back here; the 1x window read the same physical pointer
        # place, so equal readouts enlarged mean the 2x window shows physical coordinates
        # too (logical ones would be half as large, another text).
        wrong = enlarged_differences(one, two, 2, lambda d: any(in_rect(d, r) for r in READOUTS))
        self.assertEqual(wrong[:8], [], "%d device pixels of the readouts differ from the 1x ones" % len(wrong))

    def test_factor_two_view_at_zoom_4_and_physical_readouts(self):
        self.check_view_and_readouts(4, AWAY)

    def test_factor_two_view_at_zoom_9_past_the_screen_edge_and_physical_readouts(self):
        self.check_view_and_readouts(9, CORNER)

    def test_fractional_factors_are_rounded_half_up(self):
        for factor, size in (("1.5", (652, 296)), ("1.25", (326, 148))):
            with self.subTest(factor=factor):
                self.start(factor)
                # The size is set before the window is first shown; the polling covers
                # a toolkit that adjusts it right after.
                self.assertEqual(wait_size(self.s, size), size)
                stop_app(self.s)


class MixedMonitorsTest(unittest.TestCase):
    """One X screen shown as two monitors side by side, the left one scaled by 2, the
    right one by 1, as the toolkit reads QT_SCREEN_SCALE_FACTORS in the monitors' order."""

    SCREEN = (2560, 1024)
    LEFT_POINTER = (900, 700)     # on the left monitor, right of the 652 wide window
    RIGHT_POINTER = (2200, 800)   # on the right monitor, below and right of the moved window

    def setUp(self):
        self.s = harness.Session(screen=self.SCREEN, start_app=False)
        self.addCleanup(self.s.close)
        # The monitors must exist before the program starts: it reads them once, and the
        # X server keeps them because it does not reset (-noreset) between clients.
        self.s.run(["xrandr", "--setmonitor", "left", "1280/338x1024/270+0+0", "screen"])
        self.s.run(["xrandr", "--setmonitor", "right", "1280/338x1024/270+1280+0", "none"])
        monitors = self.s.run(["xrandr", "--listmonitors"])
        self.assertIn("Monitors: 2", monitors)

    def test_the_window_takes_the_factor_of_the_monitor_it_is_on(self):
        s = self.s
        s.move(*self.LEFT_POINTER)
        with open(os.path.join(s.tmp, "kestrab4.ini"), "wb") as f:
            f.write(settings(4))
        s.start_app(extra_env={"QT_SCREEN_SCALE_FACTORS": "2;1"})
        self.assertEqual(wait_size(s, (652, 296)), (652, 296), "not scaled by 2 on the left monitor")

        # The window manager moves it; the toolkit sees the new monitor in the move's
        # configure event and applies that monitor's factor.
        s.run(["xdotool", "windowmove", s.window, "1400", "100"])
        self.assertTrue(wait_for(lambda: s.client_origin()[0] >= 1280), "the window did not move")
        with self.subTest("client area on the right monitor"):
            self.assertEqual(wait_size(s, (326, 148)), (326, 148))

        for where, p in (("left", self.LEFT_POINTER), ("right", self.RIGHT_POINTER)):
            with self.subTest("the 1x view with the pointer on the %s monitor" % where):
                s.move(*p)
                # Read from the whole screen (Session.view_pixels): the window may still
                # have its old size.
                s.view_shows(p, 4, PROBES, SHOW_TIMEOUT, POLL, screen=self.SCREEN, cross_hair=True)
                wrong = view_differences(s.view_pixels(), p, 4, 1, self.SCREEN)
                self.assertEqual(wrong[:8], [], "%d of the view's pixels differ" % len(wrong))


if __name__ == "__main__":
    unittest.main()
