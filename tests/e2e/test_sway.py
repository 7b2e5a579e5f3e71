"""The program on a headless sway desktop with the desktop's real portals: the screen cast
of wlroots carries no pointer position, so the view says so in one line and no screen is
asked for; Space asks the desktop's own colour picker, where the desktop has one."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import sway  # noqa: E402
from harness import coordinate_color  # noqa: E402

COORDINATES = (141, 31, 40, 31)  # "x:" and "y:" with their readouts, client pixels
READOUTS = (188, 2, 136, 144)  # the colour's readouts, client pixels
AWAY = (1200, 60)  # a place for the pointer off the window, which sway centres


class SessionTest(unittest.TestCase):
    """The sway session itself, without the program."""

    def test_the_desktop_picker_picks_the_stand_in_point_of_the_picture(self):
        s = sway.SwaySession(pick_at=(321, 654))
        try:
            s.show_picture()
            self.assertIn("org.freedesktop.portal.Screenshot", s.portal_interfaces())
            # The wlroots backend itself, asked as the portal asks it: its picker runs
            # slurp, here the stand-in, and grim reads that pixel from sway.
            reply = s.run_as_user(["gdbus", "call", "--session", "--dest", sway.WLR_BACKEND,
                                   "--object-path", sway.PORTAL_PATH, "--method",
                                   "org.freedesktop.impl.portal.Screenshot.PickColor",
                                   sway.PORTAL_PATH + "/request/test/pick", "", "", "{}"])
            self.assertTrue(reply.startswith("(uint32 0, {'color': <("), reply)
            rgb = [round(float(v) * 255) for v in reply.split("<(")[1].split(")>")[0].split(",")]
            self.assertEqual(tuple(rgb), coordinate_color(321, 654))
        finally:
            s.close()

    def test_without_the_gtk_backend_there_is_no_screenshot_portal(self):
        s = sway.SwaySession(screenshot_portal=False)
        try:
            interfaces = s.portal_interfaces()
            self.assertIn("org.freedesktop.portal.ScreenCast", interfaces)
            self.assertNotIn("org.freedesktop.portal.Screenshot", interfaces)
        finally:
            s.close()


class ProgramOnSwayTest(unittest.TestCase):
    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def session(self, **kw):
        self.s = sway.SwaySession(**kw)
        return self.s

    def assert_one_line(self, text):
        """The pixels form one line of text across the middle of the view, centred, and not
        struck through by the cross-hair."""
        self.assertTrue(text, "the view shows no line")
        xs = [x for x, _ in text]
        ys = [y for _, y in text]
        self.assertLessEqual(max(ys) - min(ys), 16, "more than one line")
        self.assertLessEqual(abs((min(ys) + max(ys)) // 2 - 64), 4, "not in the middle")
        self.assertLessEqual(abs((min(xs) + max(xs)) // 2 - 64), 3, "not centred")
        self.assertTrue(min(xs) > 0 and max(xs) < 127, "the line is cut off at the view's edges")
        self.assertLess(len([1 for x, y in text if x == 64]), 16, "the cross-hair strikes the line through")

    @staticmethod
    def steady(read):
        """read()'s value once two reads in a row agree, within 10 s, or None."""
        return harness.steady(read, 10, 0.2)

    def region(self, rect):
        shot = self.s.screenshot()
        return shot.region(*rect)

    def test_the_view_says_the_pointer_cannot_be_read_and_no_screen_is_asked_for(self):
        s = self.session()
        s.start_app()
        text = self.steady(s.view_ink)
        self.assert_one_line(text)
        # A line, not the screen: it stays where the pointer goes. Nothing to poll for: a
        # view that followed the pointer would change within a frame or two.
        for p in ((100, 100), (900, 800)):
            s.move(*p)
            time.sleep(0.5)
            self.assertEqual(s.view_ink(), text)
        # No screen was asked for: no screen cast session, no sources, no stream. A call of
        # the test's own, made now, shows that the record of the bus has come this far.
        s.portal_interfaces()
        self.assertTrue(harness.wait_until(
            lambda: ("org.freedesktop.DBus.Introspectable", "Introspect") in s.portal_calls(), 5))
        self.assertEqual([c for c in s.portal_calls() if c[0].endswith(".ScreenCast")], [])
        self.assertTrue(s.app_alive())

    def test_the_coordinates_are_off_while_the_line_shows(self):
        s = self.session()
        s.start_app()
        s.move(*AWAY)
        self.assert_one_line(self.steady(s.view_ink))
        shown = self.steady(lambda: self.region(COORDINATES))
        # The program's own off state: the lens button switches the magnifier off.
        s.click_client(*harness.LENS_BUTTON)
        s.move(*AWAY)
        self.assertTrue(harness.wait_until(lambda: not s.view_ink(), 10), "the magnifier did not switch off")
        off = self.steady(lambda: self.region(COORDINATES))
        self.assertIsNotNone(off)
        self.assertGreater(len({px for row in off for px in row}), 1, "no text in the coordinates")
        differing = sum(a != b for row_a, row_b in zip(shown, off) for a, b in zip(row_a, row_b))
        self.assertEqual(differing, 0, "the coordinates are not in their off state while the line shows")

    def test_the_stored_place_is_kept_when_the_window_was_not_moved(self):
        s = self.session(settings=b"[A]\r\nLI=102\r\nOB=225\r\n")
        s.start_app()
        # sway places a new floating window itself, wherever the program asked for it.
        s.swaymsg("[id=%d]" % int(s.window), "kill")
        self.assertEqual(s.wait_exit(10), 0)
        with open(os.path.join(s.tmp, "kestrab4.ini"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertIn(b"LI=102", lines)
        self.assertIn(b"OB=225", lines)

    def test_space_without_a_desktop_picker_says_so_in_the_view_for_a_while(self):
        s = self.session(screenshot_portal=False)
        s.start_app()
        s.move(*AWAY)
        before = self.steady(s.view_ink)
        self.assert_one_line(before)
        colours = self.steady(lambda: self.region(READOUTS))
        s.activate()
        s.key("space")
        pressed = time.time()
        said = []
        self.assertTrue(harness.wait_until(lambda: said.append(s.view_ink()) or said[-1] != before, 5),
                        "the view did not change after Space")
        shown = time.time()
        self.assert_one_line(said[-1])
        self.assertTrue(harness.wait_until(lambda: s.view_ink() == before, 20), "the line stays")
        self.assertGreater(time.time() - shown, 1.5, "the line went at once")
        self.assertLess(shown - pressed, 5)
        self.assertEqual(self.region(READOUTS), colours, "a colour was picked")

    def test_space_picks_through_the_desktop_picker(self):
        s = self.session()
        s.show_picture()
        s.start_app()
        for p in ((900, 700), (1100, 150)):
            s.set_pick_point(p)
            s.move(*AWAY)
            readouts = self.steady(lambda: self.region(READOUTS))
            s.activate()
            s.key("space")
            # The pick has come back when the readouts change; a click before that would
            # copy the colour before it.
            self.assertTrue(harness.wait_until(lambda: self.region(READOUTS) != readouts, 10), "nothing was picked")
            want = harness.readout_text(coordinate_color(*p))
            self.assertEqual(s.copy_readout(want, away=AWAY), want)
            time.sleep(0.6)  # two copies apart by more than the double-click interval
        picks = [c for c in s.portal_calls() if c == ("org.freedesktop.portal.Screenshot", "PickColor")]
        self.assertEqual(len(picks), 2)


if __name__ == "__main__":
    unittest.main()
