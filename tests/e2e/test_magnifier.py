"""The live magnifier of the real program on an X server with a window manager."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color, expected_view_pixel  # noqa: E402

VIEW = harness.VIEW_RECT[:2]  # the view's place in the window's client area
FOLLOW_PROBES = ((1, 1), (100, 20), (20, 120))  # where the view is compared as the pointer moves


def text_pixels(shot, left, top, width, height, background):
    return [(x, y) for y in range(top, top + height) for x in range(left, left + width)
            if shot.pixel(x, y) != background]


class MagnifierTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.origin = self.s.client_origin()
        self.view = (self.origin[0] + VIEW[0], self.origin[1] + VIEW[1])
        # The window's own background, read once the window has painted it.
        self.face = self.s.face_colour()

    def tearDown(self):
        self.s.close()

    def view_region(self, shot):
        return shot.region(self.view[0], self.view[1], 128, 128)

    def screen_when(self, predicate, timeout=5):
        """A screenshot once predicate accepts it, or the last one when time ran out."""
        return harness.poll(self.s.screenshot, predicate, timeout)

    def test_window_is_a_fixed_tool_window_at_the_top_left(self):
        out = self.s.run(["xprop", "-id", self.s.window, "_NET_WM_STATE", "WM_NORMAL_HINTS", "_NET_WM_WINDOW_TYPE"])
        self.assertIn("_NET_WM_STATE_ABOVE", out)
        self.assertIn("_NET_WM_WINDOW_TYPE_UTILITY", out)
        self.assertIn("program specified minimum size: 326 by 148", out)
        self.assertIn("program specified maximum size: 326 by 148", out)
        self.assertEqual(self.s.frame_origin(), (0, 0))

    def test_live_view_shows_the_square_around_the_pointer_under_the_cross_hair(self):
        p = (700, 520)
        self.s.move(*p)
        want00 = expected_view_pixel(p, 4, 0, 0)
        shot = self.screen_when(lambda s: s.pixel(*self.view) == want00)
        view = self.view_region(shot)
        wrong = harness.view_differences(lambda x, y: view[y][x], p, 4, harness.view_points(), cross_hair=True)
        self.assertEqual(wrong[:5], [])
        shot_path = os.environ.get("QUENDRIX_SCREENSHOT")
        if shot_path:
            ox, oy = self.s.frame_origin()
            self.s.save_screenshot(shot_path, (340, 180, ox, oy))

    def test_track_bar_changes_the_zoom(self):
        p = (800, 600)
        self.s.move(*p)
        # A click on the right end of the track bar moves it one page (one step) up.
        self.s.click_client(2 + 128, 134 + 7)
        self.s.move(*p)
        want00 = expected_view_pixel(p, 5, 0, 0)  # zoom 5: a square of 26, not 28
        shot = self.screen_when(lambda s: s.pixel(*self.view) == want00)
        self.assertEqual(shot.pixel(*self.view), want00)
        self.assertEqual(shot.pixel(self.view[0] + 127, self.view[1] + 127), coordinate_color(p[0] + 12, p[1] + 12))

    def test_switch_blanks_the_view_and_zeroes_the_readouts(self):
        self.s.move(700, 500)
        self.s.click_client(*harness.LENS_BUTTON)
        self.s.move(900, 700)  # away from the button
        shot = self.screen_when(lambda s: s.pixel(self.view[0] + 5, self.view[1] + 5) == self.face)
        view = self.view_region(shot)
        self.assertTrue(all(px == self.face for row in view for px in row))
        # LabelX now reads "0", right-aligned at x 180 and drawn disabled (no black).
        ink = text_pixels(shot, self.origin[0] + 153, self.origin[1] + 31, 30, 13, self.face)
        self.assertTrue(ink)
        self.assertTrue(all(x >= self.origin[0] + 173 for x, _ in ink), ink)
        self.assertNotIn((0, 0, 0), [shot.pixel(x, y) for x, y in ink])
        # Switched on again, the view follows the pointer once more.
        self.s.click_client(*harness.LENS_BUTTON)
        p = (900, 700)
        self.s.move(*p)
        want = expected_view_pixel(p, 4, 10, 10)
        shot = self.screen_when(lambda s: s.pixel(self.view[0] + 10, self.view[1] + 10) == want)
        self.assertEqual(shot.pixel(self.view[0] + 10, self.view[1] + 10), want)

    def test_a_still_pointer_over_a_window_that_another_client_repaints_shows_every_picture(self):
        p = (700, 520)
        other = harness.OtherClient(self.s, 640, 460, 120, 120)  # under the whole square
        self.s.move(*p)
        for colour in ((255, 0, 0), (0, 0, 255), (255, 255, 255), (0, 0, 255)):
            other.fill(colour)
            self.assertTrue(self.s.view_shows(p, 4, harness.view_points(), colour=lambda sx, sy: colour,
                                              cross_hair=True), "the view does not show %s" % (colour,))

    def activate_another_window(self):
        """Starts another X client's window away from ours and makes it the active one."""
        other = subprocess.Popen(["display", "-geometry", "200x100+600+400", "-title", "Anderes", "xc:gray"],
                                 env=self.s.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.s.procs.append(other)
        win = self.s.wait_window("Anderes")
        self.s.activate(win)
        self.assertTrue(harness.wait_until(
            lambda: self.s.run(["xdotool", "getactivewindow"], check=False).strip() == str(int(win))),
            "the other window did not become the active one")
        return win

    def test_another_active_window_stops_the_view_with_its_message(self):
        self.s.move(700, 500)
        self.activate_another_window()
        shot = self.screen_when(lambda s: s.pixel(self.view[0] + 2, self.view[1] + 2) == self.face)
        ink = text_pixels(shot, self.view[0], self.view[1], 128, 128, self.face)
        self.assertTrue(ink)
        ys = [y - self.view[1] for _, y in ink]
        xs = [x - self.view[0] for x, _ in ink]
        self.assertGreaterEqual(min(ys), 53)
        self.assertLessEqual(max(ys), 53 + 12)
        self.assertLessEqual(abs((min(xs) + max(xs)) // 2 - 64), 2)
        # The view stays still while the pointer moves. Nothing to poll for: a live view
        # would show the new square within a frame or two, and a second is many frames
        # also on a loaded machine.
        self.s.move(300, 600)
        time.sleep(1.0)
        self.assertEqual(self.view_region(self.s.screenshot()), self.view_region(shot))
        self.assertEqual(self.s.follows((300, 600), points=FOLLOW_PROBES, timeout=0), (300, 600))
        # Back in the program, the live view runs again.
        self.s.activate()
        p = (1000, 800)
        self.s.move(*p)
        want = expected_view_pixel(p, 4, 3, 3)
        shot = self.screen_when(lambda s: s.pixel(self.view[0] + 3, self.view[1] + 3) == want)
        self.assertEqual(shot.pixel(self.view[0] + 3, self.view[1] + 3), want)

    def view_follows(self, p):
        """Whether the view comes, within 5 s, to show the zoom-4 square around the pointer
        moved to p."""
        return self.s.follows(p, points=FOLLOW_PROBES, timeout=5) is None

    def tick_permanent_magnifier(self):
        """Ticks "PermanentLupe ( ! )" in the settings menu: from no selected item, Up
        selects the last item ("Info"), a second Up the one above it."""
        self.assertIsNotNone(self.s.open_settings_menu(), "the settings menu did not open")
        self.s.key("Up", "Up", "Return")
        self.assertTrue(harness.wait_until(lambda: not self.s.visible_windows()), "the menu stayed open")

    def test_the_permanent_magnifier_keeps_the_view_live_under_another_active_window(self):
        self.tick_permanent_magnifier()
        self.s.move(700, 500)
        self.activate_another_window()
        # The view follows the pointer as if the program were active: no message, the
        # square around each new place of the pointer.
        for p in ((300, 600), (1000, 800), (450, 250)):
            self.assertTrue(self.view_follows(p), "the view did not follow to %s" % (p,))
        shot = self.s.screenshot()
        self.assertNotEqual(shot.pixel(self.view[0] + 2, self.view[1] + 2), self.face)

    def move_out_of_the_way(self, window):
        """A dialog centred over the main window would hide the view from the screenshots."""
        self.s.run(["xdotool", "windowmove", "--sync", window, "700", "600"], check=False)

    def test_the_view_stays_live_under_a_prompt_and_under_a_message_box(self):
        self.assertTrue(self.view_follows((900, 300)))
        self.s.click_client(*harness.RED_HEX_READOUT)  # opens the red channel's editor
        prompt = self.s.wait_window("^HEX-Wert f")
        self.move_out_of_the_way(prompt)
        for p in ((400, 500), (1000, 800)):
            self.assertTrue(self.view_follows(p), "frozen under the prompt at %s" % (p,))

        self.s.answer(prompt, "xyz")
        box = self.s.wait_window("^quendrix$")  # "Falsche Werte!"
        self.move_out_of_the_way(box)
        for p in ((450, 550), (1100, 900)):
            self.assertTrue(self.view_follows(p), "frozen under the message box at %s" % (p,))
        self.s.answer(box)
        self.assertTrue(self.view_follows((500, 400)))

    def test_toolkit_options_on_the_command_line_change_nothing(self):
        p = (700, 520)

        def window_without_view(shot):
            ox, oy = self.s.client_origin()
            return [shot.pixel(ox + x, oy + y) for y in range(148) for x in range(326)
                    if not (x < 135 and y < 135) and not (150 <= x < 185 and 28 <= y < 66)]

        def settled_window():
            # The view shows the square around the pointer (the window is active and has
            # painted since the move) and two screenshots in a row agree on the rest.
            self.assertTrue(self.view_follows(p))
            rest = harness.steady(lambda: window_without_view(self.s.screenshot()))
            self.assertIsNotNone(rest, "the window does not settle")
            return rest

        before = settled_window()
        self.s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(self.s.wait_exit(10), 0)
        # -platform offscreen would leave no window at all, -reverse would mirror it.
        self.s.start_app(args=["-reverse", "-style", "windows", "-platform", "offscreen", "--unbekannt"])
        self.s.activate()
        self.assertEqual(settled_window(), before)

    def test_closing_the_window_ends_the_program(self):
        self.s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(self.s.wait_exit(10), 0)


class SwitchedOffAtStartTest(unittest.TestCase):
    """With the magnifier stored as off, the window is active from its first picture on,
    so the view is blank, not the inactive picture."""

    def test_the_view_is_blank_from_the_start(self):
        s = harness.Session(settings=b"[B]\r\nAN=0\r\n", start_app=False)
        try:
            s.start_app()
            ox, oy = s.client_origin()
            face = s.face_colour()
            # Once painted, and again after the desktop's focus has settled: there is no
            # state that says the focus will not change any more, and a view that wrongly
            # came alive would show the screen within a frame, so two seconds are plenty.
            for _ in range(2):
                shot = s.screenshot()
                view = shot.region(ox + VIEW[0], oy + VIEW[1], 128, 128)
                self.assertEqual(text_pixels(shot, ox + VIEW[0], oy + VIEW[1], 128, 128, face), [],
                                 "the view is not blank")
                self.assertTrue(all(px == face for row in view for px in row))
                time.sleep(2)
        finally:
            s.close()


class MonitorsWithAGapTest(unittest.TestCase):
    """One X screen shown as two monitors with a gap between them that no monitor shows:
    the view shows that gap black, as it shows what lies beyond the screen."""

    SCREEN = (2560, 1024)
    LEFT = (0, 0, 1000, 1024)        # x, y, width, height
    RIGHT = (1280, 0, 1280, 1024)

    def setUp(self):
        self.s = harness.Session(screen=self.SCREEN, start_app=False)
        self.addCleanup(self.s.close)
        # The monitors must exist before the program starts: it reads them once.
        for name, (x, y, w, h), output in (("left", self.LEFT, "screen"), ("right", self.RIGHT, "none")):
            size = "%d/%dx%d/%d+%d+%d" % (w, w * 254 // 960, h, h * 254 // 960, x, y)  # at 96 dpi
            self.s.run(["xrandr", "--setmonitor", name, size, output])
        monitors = self.s.run(["xrandr", "--listmonitors"])
        self.assertIn("Monitors: 2", monitors)
        self.s.start_app()
        self.s.activate()

    def shown(self, sx, sy):
        for x, y, w, h in (self.LEFT, self.RIGHT):
            if x <= sx < x + w and y <= sy < y + h:
                return coordinate_color(sx, sy)
        return (0, 0, 0)

    def test_pixels_between_the_monitors_are_black_in_the_view(self):
        # Zoom 4: a square of 34 pixels. The right edge of the left monitor, and the left
        # edge of the right one: each square lies partly on a monitor and partly in the gap
        # 1000..1279.
        # The cross-hair's pixels are left out, inverted or not: the square's pixels speak
        # for themselves.
        points = sorted((x, y) for x, y in harness.view_points() if not harness.on_cross_hair(x, y))
        probes = [(1, 1), (126, 1), (1, 126), (126, 126), (30, 100)]
        for p in ((1010, 500), (1272, 300)):
            with self.subTest(pointer=p):
                self.s.move(*p)
                self.s.view_shows(p, 4, probes, colour=self.shown)
                wrong = harness.view_differences(self.s.view_pixels(), p, 4, points, colour=self.shown)
                self.assertEqual(wrong[:5], [], "%d of the view's pixels differ" % len(wrong))
                # Both parts are there: the square straddles a monitor's edge.
                colours = {expected_view_pixel(p, 4, x, y, colour=self.shown) for x, y in points}
                self.assertIn((0, 0, 0), colours)
                self.assertGreater(len(colours), 1)


class WithoutSharedMemoryTest(unittest.TestCase):
    """An X server that refuses shared memory: the plain image request takes over."""

    def test_live_view_works_without_shared_memory(self):
        s = harness.Session(xvfb_args=["-extension", "MIT-SHM"])
        try:
            p = (700, 520)
            self.assertIsNone(s.follows(p, points=((0, 0), (10, 100), (127, 127)), timeout=5))
            self.assertTrue(s.app_alive())
        finally:
            s.close()


class NoDisplayTest(unittest.TestCase):
    def run_without(self, env_changes):
        exe = os.environ.get("QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DISPLAY", None)
        env.update(env_changes)
        return subprocess.run([exe], env=env, capture_output=True, timeout=30)

    def test_without_a_display_it_says_so_and_exits_non_zero(self):
        for changes in ({}, {"DISPLAY": ":987"}):
            r = self.run_without(changes)
            self.assertEqual(r.returncode, 1, changes)
            self.assertIn("Anzeige", r.stderr.decode())


if __name__ == "__main__":
    unittest.main()
