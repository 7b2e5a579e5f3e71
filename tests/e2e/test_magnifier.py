"""The live magnifier of the real program on an X server with a window manager."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color, inverted  # noqa: E402

VIEW = (3, 4)  # the view's place in the window's client area
SETTINGS_BUTTON = (136 + 24, 128 + 9)  # the middle of QORButton4, client coordinates


def view_source(p, h, x, y):
    """The screen pixel that view pixel (x, y) shows, the pointer at p, half-width h."""
    return p[0] - h + (2 * x + 1) * (2 * h) // 256, p[1] - h + (2 * y + 1) * (2 * h) // 256


def expected_view_pixel(p, h, x, y):
    sx, sy = view_source(p, h, x, y)
    if not (0 <= sx < harness.SCREEN_W and 0 <= sy < harness.SCREEN_H):
        return (0, 0, 0)
    return coordinate_color(sx, sy)


def on_cross_hair(x, y):
    return x == 64 or y == 63 or (y == 68 and 64 <= x <= 67) or (x == 68 and 64 <= y <= 68)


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

    def wait_for_view(self, predicate, timeout=5):
        deadline = time.time() + timeout
        while True:
            shot = self.s.screenshot()
            if predicate(shot) or time.time() > deadline:
                return shot
            time.sleep(0.1)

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
        h = 17  # zoom 4
        want00 = expected_view_pixel(p, h, 0, 0)
        shot = self.wait_for_view(lambda s: s.pixel(*self.view) == want00)
        view = self.view_region(shot)
        wrong = []
        for y in range(128):
            for x in range(128):
                want = expected_view_pixel(p, h, x, y)
                kept = (x, y) in ((64, 63), (64, 68))
                if on_cross_hair(x, y) and not kept:
                    want = inverted(want)
                if view[y][x] != want:
                    wrong.append((x, y, view[y][x], want))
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
        want00 = expected_view_pixel(p, 13, 0, 0)  # zoom 5: a square of 26, not 28
        shot = self.wait_for_view(lambda s: s.pixel(*self.view) == want00)
        self.assertEqual(shot.pixel(*self.view), want00)
        self.assertEqual(shot.pixel(self.view[0] + 127, self.view[1] + 127), coordinate_color(p[0] + 12, p[1] + 12))

    def test_switch_blanks_the_view_and_zeroes_the_readouts(self):
        self.s.move(700, 500)
        self.s.click_client(162 + 12, 2 + 12)
        self.s.move(900, 700)  # away from the button
        shot = self.wait_for_view(lambda s: s.pixel(self.view[0] + 5, self.view[1] + 5) == self.face)
        view = self.view_region(shot)
        self.assertTrue(all(px == self.face for row in view for px in row))
        # LabelX now reads "0", right-aligned at x 180 and drawn disabled (no black).
        ink = text_pixels(shot, self.origin[0] + 153, self.origin[1] + 31, 30, 13, self.face)
        self.assertTrue(ink)
        self.assertTrue(all(x >= self.origin[0] + 173 for x, _ in ink), ink)
        self.assertNotIn((0, 0, 0), [shot.pixel(x, y) for x, y in ink])
        # Switched on again, the view follows the pointer once more.
        self.s.click_client(162 + 12, 2 + 12)
        p = (900, 700)
        self.s.move(*p)
        want = expected_view_pixel(p, 17, 10, 10)
        shot = self.wait_for_view(lambda s: s.pixel(self.view[0] + 10, self.view[1] + 10) == want)
        self.assertEqual(shot.pixel(self.view[0] + 10, self.view[1] + 10), want)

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
        shot = self.wait_for_view(lambda s: s.pixel(self.view[0] + 2, self.view[1] + 2) == self.face)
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
        self.assertFalse(self.view_follows((300, 600), timeout=0))
        # Back in the program, the live view runs again.
        self.s.activate()
        p = (1000, 800)
        self.s.move(*p)
        want = expected_view_pixel(p, 17, 3, 3)
        shot = self.wait_for_view(lambda s: s.pixel(self.view[0] + 3, self.view[1] + 3) == want)
        self.assertEqual(shot.pixel(self.view[0] + 3, self.view[1] + 3), want)

    def view_follows(self, p, timeout=5):
        """Whether the view comes to show the zoom-4 square around the pointer at p."""
        self.s.move(*p)
        points = ((1, 1), (100, 20), (20, 120))
        want = [expected_view_pixel(p, 17, x, y) for x, y in points]
        shot = self.wait_for_view(
            lambda s: [s.pixel(self.view[0] + x, self.view[1] + y) for x, y in points] == want, timeout)
        return [shot.pixel(self.view[0] + x, self.view[1] + y) for x, y in points] == want

    def tick_permanent_magnifier(self):
        """Ticks "PermanentLupe ( ! )" in the settings menu: from no selected item, Up
        selects the last item ("Info"), a second Up the one above it."""
        self.s.click_client(*SETTINGS_BUTTON)
        self.assertIsNotNone(self.s.wait_popup(), "the settings menu did not open")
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
        self.s.click_client(289 + 17, 2 + 9)  # the red channel's hex readout opens its editor
        prompt = self.s.wait_window("^HEX-Wert f")
        self.move_out_of_the_way(prompt)
        for p in ((400, 500), (1000, 800)):
            self.assertTrue(self.view_follows(p), "frozen under the prompt at %s" % (p,))

        self.s.activate(prompt)
        self.s.run(["xdotool", "type", "--delay", "50", "xyz"])
        self.s.key("Return")
        box = self.s.wait_window("^quendrix$")  # "Falsche Werte!"
        self.move_out_of_the_way(box)
        for p in ((450, 550), (1100, 900)):
            self.assertTrue(self.view_follows(p), "frozen under the message box at %s" % (p,))
        self.s.activate(box)
        self.s.key("Return")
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
            last = []

            def same_twice():
                last.append(window_without_view(self.s.screenshot()))
                return len(last) > 1 and last[-1] == last[-2]
            self.assertTrue(harness.wait_until(same_twice), "the window does not settle")
            return last[-1]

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
        ox, oy = self.s.client_origin()
        view = (ox + VIEW[0], oy + VIEW[1])
        h = 17  # zoom 4: a square of 34 pixels
        # The right edge of the left monitor, and the left edge of the right one: each
        # square lies partly on a monitor and partly in the gap 1000..1279.
        for p in ((1010, 500), (1272, 300)):
            with self.subTest(pointer=p):
                self.s.move(*p)
                want = {}
                for y in range(128):
                    for x in range(128):
                        if on_cross_hair(x, y):
                            continue  # inverted or not: the square's pixels speak for themselves
                        want[x, y] = self.shown(*view_source(p, h, x, y))
                probes = [(1, 1), (126, 1), (1, 126), (126, 126), (30, 100)]
                harness.wait_until(lambda: all(self.s.screenshot().pixel(view[0] + x, view[1] + y) == want[x, y]
                                               for x, y in probes))
                shot = self.s.screenshot()
                wrong = [(x, y, shot.pixel(view[0] + x, view[1] + y), c) for (x, y), c in sorted(want.items())
                         if shot.pixel(view[0] + x, view[1] + y) != c]
                self.assertEqual(wrong[:5], [], "%d of the view's pixels differ" % len(wrong))
                # Both parts are there: the square straddles a monitor's edge.
                colours = set(want.values())
                self.assertIn((0, 0, 0), colours)
                self.assertGreater(len(colours), 1)


class WithoutSharedMemoryTest(unittest.TestCase):
    """An X server that refuses shared memory: the plain image request takes over."""

    def test_live_view_works_without_shared_memory(self):
        s = harness.Session(xvfb_args=["-extension", "MIT-SHM"])
        try:
            ox, oy = s.client_origin()
            view = (ox + VIEW[0], oy + VIEW[1])
            p = (700, 520)
            s.move(*p)
            want = [expected_view_pixel(p, 17, x, y) for x, y in ((0, 0), (10, 100), (127, 127))]
            deadline = time.time() + 5
            while True:
                shot = s.screenshot()
                got = [shot.pixel(view[0] + x, view[1] + y) for x, y in ((0, 0), (10, 100), (127, 127))]
                if got == want or time.time() > deadline:
                    break
                time.sleep(0.1)
            self.assertEqual(got, want)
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
