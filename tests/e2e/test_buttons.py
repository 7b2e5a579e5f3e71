"""The kit buttons of the real program as the screen shows them under and away from the pointer."""
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RES = os.path.join(os.path.dirname(__file__), "..", "..", "app", "res")
EDGE_LIGHT = (255, 255, 255)
EDGE_SHADOW = (48, 48, 48)  # 3158064
SPEZIAL = (255, 255, 255)
DOT, GRID = (0xDA, 0xDA, 0xDA), (0xC0, 0xC0, 0xC0)
SIZE = 24


def load_glyph(name):
    """A 24-bit BMP as rows of (r, g, b), top row first, and its key colour."""
    with open(os.path.join(RES, name), "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    assert struct.unpack_from("<H", data, 28)[0] == 24
    stride = (w * 3 + 3) // 4 * 4
    rows = []
    for y in range(h):
        start = offset + (h - 1 - y) * stride
        rows.append([(data[start + 3 * x + 2], data[start + 3 * x + 1], data[start + 3 * x]) for x in range(w)])
    return rows, rows[-1][0]


def edge(x, y, raised):
    """The colour a 24 × 24 rectangle-style button with its special frame has at (x, y), or None inside."""
    first, second = (EDGE_LIGHT, EDGE_SHADOW) if raised else (EDGE_SHADOW, EDGE_LIGHT)
    last = SIZE - 1
    if x == last or (y == last and x >= 1):
        return second
    if x == 0 or y == 0:
        return first
    if x in (1, last - 1) or y in (1, last - 1):
        return SPEZIAL
    return None


def expected(glyph, gx, gy, raised, background):
    """The button's 24 × 24 pixels: edges, the glyph at (gx, gy) and background(x, y) elsewhere."""
    rows, key = glyph
    picture = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = edge(x, y, raised)
            if c is None:
                gy_, gx_ = y - gy, x - gx
                inside = 0 <= gy_ < len(rows) and 0 <= gx_ < len(rows[0])
                c = rows[gy_][gx_] if inside and rows[gy_][gx_] != key else background(x, y)
            row.append(c)
        picture.append(row)
    return picture


class ButtonsTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.origin = self.s.client_origin()

    def tearDown(self):
        self.s.close()

    def button(self, shot, left, top):
        return shot.region(self.origin[0] + left, self.origin[1] + top, SIZE, SIZE)

    def button_when(self, left, top, predicate, timeout=5):
        """The button's pixels once predicate accepts them, or the last ones read when time
        ran out."""
        return harness.poll(lambda: self.button(self.s.screenshot(), left, top), predicate, timeout)

    def assert_picture(self, region, want, what):
        wrong = [(x, y, region[y][x], want[y][x]) for y in range(SIZE) for x in range(SIZE) if region[y][x] != want[y][x]]
        self.assertEqual(wrong[:5], [], what)

    def test_switch_is_lit_under_the_pointer_and_checkered_away_from_it(self):
        lupe = load_glyph("lupe.bmp")  # 20 × 20 at (2, 2) of QORButton3
        rows, key = lupe
        keys = [(x + 2, y + 2) for y in range(20) for x in range(20) if rows[y][x] == key]
        face = self.s.face_colour()

        # Under the pointer the latched switch shows the highlight colour behind its
        # glyph, unshifted, in a sunken frame.
        self.s.move(self.origin[0] + 162 + 12, self.origin[1] + 2 + 12)
        lit = self.button_when(162, 2, lambda r: r[2][2] not in (DOT, GRID))
        highlight = lit[2][2]
        self.assertNotIn(highlight, (face, DOT, GRID, EDGE_SHADOW))
        self.assertEqual({lit[y][x] for x, y in keys}, {highlight})
        self.assert_picture(lit, expected(lupe, 2, 2, False, lambda x, y: highlight), "hovered switch")

        # Away from it, the switch is still down: the checkerboard, pattern pixel (x, y)
        # on button pixel (x, y), in a sunken frame.
        def checkerboard(x, y):
            return DOT if (x + y) % 2 == 0 else GRID

        self.s.move(900, 700)
        want = expected(lupe, 2, 2, False, checkerboard)
        away = self.button_when(162, 2, lambda r: r == want)
        self.assert_picture(away, want, "latched switch away from the pointer")

        # A button that is not down rises under the pointer, its glyph one pixel lower.
        dialog = load_glyph("colordialog.bmp")  # 18 × 18 at (3, 3) of QORButton1
        self.s.move(self.origin[0] + 135 + 12, self.origin[1] + 2 + 12)
        want = expected(dialog, 3, 4, True, lambda x, y: highlight)
        raised = self.button_when(135, 2, lambda r: r == want)
        self.assert_picture(raised, want, "hovered colour-dialog button")

    def test_a_pressed_button_lets_go_of_its_pressed_look_when_the_pointer_leaves(self):
        idle = self.button(self.s.screenshot(), 135, 2)
        self.s.move(self.origin[0] + 135 + 12, self.origin[1] + 2 + 12)
        self.s.run(["xdotool", "mousedown", "1"])
        try:
            pressed = self.button_when(135, 2, lambda r: r[2][2] in (DOT, GRID))
            self.assertIn(pressed[2][2], (DOT, GRID))
            self.s.move(900, 700)  # far away, the button still held
            left = self.button_when(135, 2, lambda r: r == idle)
            self.assert_picture(left, idle, "pressed button after the pointer left")
        finally:
            self.s.run(["xdotool", "mouseup", "1"])
        # Nothing changes on the release, so there is no state to wait for; a wrong repaint
        # would come within a frame or two, and half a second is many frames.
        time.sleep(0.5)
        self.assert_picture(self.button(self.s.screenshot(), 135, 2), idle, "after the release outside")

    def test_the_settings_button_stays_pressed_under_its_menu_until_the_pointer_leaves_it(self):
        # QORButton4: 49 × 18 at (136, 128); its pressed look shows the checkerboard.
        def region():
            return self.s.screenshot().region(self.origin[0] + 136, self.origin[1] + 128, 49, 18)

        def checkered(r):
            return r[3][2] in (DOT, GRID) and r[0][0] == EDGE_SHADOW

        def becomes(pressed):
            return harness.wait_until(lambda: checkered(region()) == pressed, 5)

        inside = (self.origin[0] + 136 + 10, self.origin[1] + 128 + 9)
        self.s.click_at(*inside)
        self.assertIsNotNone(self.s.wait_popup(), "the settings menu did not open")
        self.assertTrue(becomes(True), "not pressed while its menu is open")
        self.s.move(inside[0] + 150, inside[1] + 150)  # over the menu, away from the button
        self.assertTrue(becomes(False), "still pressed after the pointer left")
        self.s.move(*inside)
        self.assertTrue(becomes(True), "the pointer came back while the menu is open")
        self.s.key("Escape")
        self.assertTrue(harness.wait_until(lambda: not self.s.visible_windows()), "the menu stayed open")
        self.assertTrue(becomes(False), "still pressed after the menu closed")

    def test_a_hint_stays_up_for_five_seconds(self):
        # The program sets the hint's hide pause to 5000 ms (the application's default
        # is 2500).
        # The pointer rests on the colour-dialog button, whose hint is "Ruft einen
        # Windows-Farbwahl-Dialog auf"; the hint comes as a tooltip window of the program.
        self.s.activate()
        self.s.move(self.origin[0] + 135 + 12, self.origin[1] + 2 + 12)
        tip = self.s.wait_popup(timeout=10)
        shown = time.time()
        self.assertIsNotNone(tip, "no hint came up")
        self.assertIn("_NET_WM_WINDOW_TYPE_TOOLTIP", self.s.run(["xprop", "-id", tip, "_NET_WM_WINDOW_TYPE"],
                                                                check=False))
        # Polled the whole time: the moment it goes is the measurement. The margins are
        # for a loaded machine: the hint may be seen late by a poll or two, and its timer
        # may fire late, but the default pause of 2.5 s, or Qt's own of 10 s and more,
        # is out.
        gone = harness.wait_until(lambda: tip not in self.s.visible_windows(), timeout=10, interval=0.05)
        up_for = time.time() - shown
        self.assertTrue(gone, "the hint was still up after 10 s")
        self.assertGreaterEqual(up_for, 3.5, "the hint went after %.1f s" % up_for)
        self.assertLessEqual(up_for, 8.0, "the hint stayed %.1f s" % up_for)


if __name__ == "__main__":
    unittest.main()
