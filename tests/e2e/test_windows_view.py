"""The Windows program under Wine: its window, and the live view as the pointer moves and
the track bar changes the zoom."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wine  # noqa: E402
from harness import VIEW_RECT, coordinate_color  # noqa: E402

# A click on the track bar's channel right of the thumb moves the thumb one step up; the
# channel ends short of the control's right edge.
TRACK_BAR_RIGHT_END = (2 + 120, 134 + 7)
# Clicks at one place closer together than Windows' double-click time (500 ms) would
# make a double click.
CLICK_APART = 0.7
# Where the pointer goes: two places in the middle of the screen, and two whose squares
# reach past the screen's edges, which the view shows black.
PLACES = ((700, 520), (301, 777), (harness.SCREEN_W - 5, 3), (4, harness.SCREEN_H - 2))

MWM_FUNC_MOVE, MWM_FUNC_CLOSE = 0x04, 0x20  # the window's functions in Motif's hints


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class WindowTest(unittest.TestCase):
    def setUp(self):
        self.s = wine.WineSession()
        self.addCleanup(self.s.close)

    def test_the_window_is_a_fixed_topmost_tool_window_with_a_close_box_only(self):
        w = self.s.window
        x, y, width, height = self.s.window_geometry()
        self.assertEqual((x, y), (0, 0))  # no settings file: the stored place is 0, 0
        state = self.s.run(["xprop", "-id", w, "_NET_WM_STATE"])
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        # Wine keeps tool windows out of the task bar (the window has no owner that would
        # do that too).
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # Moving and closing, nothing else: no minimise or maximise box, no resizing.
        hints = self.s.run(["xprop", "-id", w, "_MOTIF_WM_HINTS"]).split("=")[1].split(",")
        self.assertEqual(int(hints[1], 16), MWM_FUNC_MOVE | MWM_FUNC_CLOSE)
        sizes = self.s.run(["xprop", "-id", w, "WM_NORMAL_HINTS"])
        self.assertIn("program specified minimum size: %d by %d" % (width, height), sizes)
        self.assertIn("program specified maximum size: %d by %d" % (width, height), sizes)

        # The client area, found from what the window shows: the live view's top-left
        # pixel lies at (3, 4) of the client area, so the client area starts where the
        # view is found, less that. Wine's frame is as wide at the right and at the
        # bottom as at the left: what is left inside is the client area.
        p = (640, 480)
        self.s.move(*p)
        every = harness.view_points()

        def view_at():
            shot = self.s.screenshot()
            for top in range(0, 60):
                for left in range(0, 20):
                    def pixel(vx, vy):
                        return shot.pixel(x + left + VIEW_RECT[0] + vx, y + top + VIEW_RECT[1] + vy)
                    # The corners first, which rule out nearly every place; then the
                    # whole view, whose cross-hair rules out a shift by one pixel.
                    if harness.view_matches(pixel, p, 4, harness.VIEW_CORNERS) and \
                            harness.view_matches(pixel, p, 4, every, cross_hair=True):
                        return left, top
            return None
        found = harness.poll(view_at, timeout=10)
        self.assertIsNotNone(found, "the view does not show the square around the pointer")
        left, top = found
        self.assertGreater(left, 0)
        self.assertGreater(top, left)  # the caption bar
        self.assertEqual((width - 2 * left, height - top - left), (harness.DESIGN_W, harness.DESIGN_H))
        self.assertEqual(self.s.client_origin(), (x + left, y + top))

    def view_differences(self, p, zoom):
        """The view's pixels that differ from the square around p at this zoom, cross-hair
        included, once it has come to show it (or when time ran out)."""
        self.s.move(*p)
        every = harness.view_points()

        def wrong():
            return harness.view_differences(self.s.view_pixels(), p, zoom, every, cross_hair=True)
        return harness.poll(wrong, lambda w: not w, timeout=10, interval=0.2)

    def step_zoom_up(self, zoom):
        """One click on the track bar's right end, and the wait for the view to show the
        next zoom."""
        time.sleep(CLICK_APART)
        self.s.click_client(*TRACK_BAR_RIGHT_END)
        p = (640, 512)
        self.s.move(*p)
        self.assertTrue(self.s.view_shows(p, zoom + 1, timeout=5), "the view does not show zoom %d" % (zoom + 1))

    def test_the_view_is_pixel_exact_at_zoom_4_and_9_and_follows_the_pointer(self):
        self.s.activate()
        for zoom in (4, 9):
            if zoom == 9:
                for z in range(4, 9):
                    self.step_zoom_up(z)
            for p in PLACES:
                with self.subTest(zoom=zoom, pointer=p):
                    wrong = self.view_differences(p, zoom)
                    self.assertEqual(wrong[:5], [], "%d of the view's pixels differ" % len(wrong))

    def test_the_switch_stops_the_view_and_space_picks_nothing_then(self):
        self.s.activate()
        p = (700, 520)
        self.assertIsNone(self.s.follows(p))
        face = self.s.face_colour()
        self.s.click_client(*harness.LENS_BUTTON)
        self.s.move(900, 700)
        self.assertTrue(harness.wait_until(
            lambda: all(self.s.view_pixels()(x, y) == face for x, y in harness.VIEW_CORNERS), 5), "the view stays")
        self.s.pick((900, 700))
        # Nothing may change; a pick that wrongly happened would show within a frame.
        time.sleep(0.5)
        self.assertNotEqual(self.s.swatch(), coordinate_color(900, 700))
        time.sleep(CLICK_APART)
        self.s.click_client(*harness.LENS_BUTTON)
        self.assertIsNone(self.s.follows((400, 300)), "the view did not come back")


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class ActivationTest(unittest.TestCase):
    """Another program's window active: the view stops with its message, unless the
    permanent magnifier is ticked in the settings menu."""

    def setUp(self):
        self.s = wine.WineSession()
        self.addCleanup(self.s.close)

    def activate_another_window(self):
        """Makes another X client's window, away from the program's, the active one."""
        if not hasattr(self, "other"):
            other = subprocess.Popen(["display", "-geometry", "200x100+600+400", "-title", "Anderes", "xc:gray"],
                                     env=self.s.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.s.procs.append(other)
            self.other = self.s.wait_window("^Anderes$")
        win = self.other
        self.s.activate(win)
        self.assertTrue(harness.wait_until(
            lambda: self.s.run(["xdotool", "getactivewindow"], check=False).strip() == str(int(win))),
            "the other window did not become the active one")

    def test_another_active_window_stops_the_view_unless_the_permanent_magnifier_is_ticked(self):
        self.s.activate()
        self.assertIsNone(self.s.follows((700, 500)))
        self.activate_another_window()
        # "Permanentlupe nicht aktiv": one line of text, centred at the view's middle,
        # within the 13 rows of a line from row 53.
        ink = harness.poll(self.s.view_ink, lambda ink: ink and min(y for _, y in ink) >= 53, 5)
        self.assertTrue(ink, "the view shows no message")
        xs, ys = [x for x, _ in ink], [y for _, y in ink]
        self.assertGreaterEqual(min(ys), 53)
        self.assertLessEqual(max(ys), 53 + 12)
        self.assertLessEqual(abs((min(xs) + max(xs)) // 2 - 64), 2)
        # The view stays still while the pointer moves: a live view would show the new
        # square within a frame or two, and a second is many frames.
        self.s.move(300, 600)
        time.sleep(1.0)
        self.assertEqual(self.s.view_ink(), ink)

        # Back in the program, "PermanentLupe ( ! )" ticked (from no selected item, Up
        # selects the last item, "Info", a second Up the one above it): now the view
        # follows the pointer under another program's window.
        self.s.activate()
        self.assertIsNone(self.s.follows((1000, 800)), "the view did not come back")
        self.assertIsNotNone(self.s.open_settings_menu(), "the settings menu did not open")
        self.s.key("Up", "Up", "Return")
        self.assertTrue(harness.wait_until(lambda: not self.s.visible_windows()), "the menu stayed open")
        self.activate_another_window()
        for p in ((300, 600), (1000, 800), (450, 250)):
            self.assertIsNone(self.s.follows(p), "the view did not follow to %s" % (p,))


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class HighDensityTest(unittest.TestCase):
    """At 192 dots per inch Wine scales nothing itself and says so: the program makes each
    design pixel a 2 x 2 block, and the view shows the screen's own pixels, twice as many
    of them, true to its zoom."""

    def test_at_192_dots_per_inch_the_window_doubles_and_the_view_stays_true_to_its_zoom(self):
        s = wine.WineSession(start_app=False)
        self.addCleanup(s.close)
        s.wine(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192",
                "/f"])
        s.start_app()
        self.assertEqual(s.client_size(), (2 * harness.DESIGN_W, 2 * harness.DESIGN_H))
        s.activate()
        every = harness.view_points(2)
        for p in PLACES[:2]:
            with self.subTest(pointer=p):
                s.move(*p)

                def differences():
                    client = s.client_pixels()
                    return harness.view_differences(lambda x, y: client(2 * VIEW_RECT[0] + x, 2 * VIEW_RECT[1] + y),
                                                    p, 4, every, n=2, cross_hair=True)
                wrong = harness.poll(differences, lambda w: not w, timeout=10, interval=0.2)
                self.assertEqual(wrong[:5], [], "%d of the view's pixels differ" % len(wrong))


if __name__ == "__main__":
    unittest.main()
