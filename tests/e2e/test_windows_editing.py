"""The Windows program under Wine: the system's colour dialog (in the user's language) and
the channel editor's prompt with its error message, the live view going on beneath them."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wine  # noqa: E402
from harness import coordinate_color, readout_text  # noqa: E402

COLOUR_BUTTON = (135 + 12, 2 + 12)  # QORButton1, which opens the colour dialog
DOT, GRID = (0xDA, 0xDA, 0xDA), (0xC0, 0xC0, 0xC0)  # a kit button's pressed pattern
CLICK_APART = 0.7  # clicks on one readout closer than Windows' double-click time are one
# Places for the pointer while a dialog is open, away from the dialogs, which stand in the
# middle of the screen.
BESIDE_DIALOGS = ((300, 250), (1000, 850))


def dark_rows(shot, left, top, width, height):
    """Which rows of a part of a shot hold dark pixels (text), as a list of booleans."""
    return [any(max(shot.pixel(left + x, top + y)) < 96 for x in range(width)) for y in range(height)]


def runs(flags):
    """How many runs of True a list of booleans holds: lines of text, of rows."""
    return sum(1 for i, f in enumerate(flags) if f and (i == 0 or not flags[i - 1]))


class WineDialogs:
    """What the tests do with the program's dialogs."""

    def wait_gone(self, window, timeout=5):
        return harness.wait_until(lambda: "IsViewable" not in self.s.run(["xwininfo", "-id", window], check=False),
                                  timeout)

    def copy_readout(self, want):
        time.sleep(max(0.0, getattr(self, "last_copy", 0.0) + CLICK_APART - time.time()))
        try:
            return self.s.copy_readout(want)
        finally:
            self.last_copy = time.time()

    def new_window(self, timeout=10):
        """The program's dialog that has just come up, or None: a window other than the main
        window that has a title (a hint has none)."""
        found = []

        def shown():
            found[:] = [w for w in self.s.visible_windows()
                        if self.s.run(["xdotool", "getwindowname", w], check=False).strip()]
            return bool(found)
        return found[0] if harness.wait_until(shown, timeout) else None


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class ColourDialogTest(WineDialogs, unittest.TestCase):
    def setUp(self):
        # A German user: Wine's own dialog, the colour dialog, speaks German.
        self.s = wine.WineSession(lang="de_DE.UTF-8")
        self.addCleanup(self.s.close)
        self.s.activate()

    def button_pressed(self):
        shot = self.s.grab_client()
        return shot is not None and shot.pixel(135 + 2, 2 + 2) in (DOT, GRID)

    def open_dialog(self, where):
        """Clicks the place that opens the colour dialog; returns the dialog's window."""
        self.s.activate()
        self.s.click_client(*where)
        dialog = self.new_window()
        self.assertIsNotNone(dialog, "no colour dialog")
        self.assertEqual(self.s.run(["xdotool", "getwindowname", dialog]).strip(), "Farbe")
        self.s.move(*BESIDE_DIALOGS[0])  # off the button, whose look under the pointer differs
        return dialog

    def click_colour(self, dialog, colour):
        """Clicks the dialog's basic colour cell that shows this colour."""
        x, y, w, h = self.s.window_geometry(dialog)
        shot = self.s.screenshot()
        cells = [(cx, cy) for cy in range(y, y + h) for cx in range(x, x + w) if shot.pixel(cx, cy) == colour]
        self.assertTrue(cells, "the dialog shows no cell of %s" % (colour,))
        self.s.click_at(*cells[len(cells) // 2])

    def close_dialog(self, dialog, key):
        self.s.activate(dialog)
        self.s.key(key)
        self.assertTrue(self.wait_gone(dialog), "the colour dialog stayed open")

    def test_the_colour_dialog_starts_from_the_current_colour_and_returns_the_chosen_one(self):
        # A colour of no cell of the dialog, then another: an OK without a choice gives
        # each back as it came, so the dialog started from each.
        for p in ((700, 520), (1100, 300)):
            with self.subTest(start=p):
                self.assertTrue(self.s.pick(p, want=coordinate_color(*p)))
                dialog = self.open_dialog(COLOUR_BUTTON)
                # The button shows pressed while its dialog is open, and released after.
                self.assertTrue(harness.wait_until(self.button_pressed, 5), "the button is not down")
                self.close_dialog(dialog, "Return")
                self.assertTrue(harness.wait_until(lambda: not self.button_pressed(), 5), "the button stays down")
                want = readout_text(coordinate_color(*p))
                self.assertEqual(self.copy_readout(want), want)

        # Opened from the swatch, a basic colour chosen and OK: the program shows it.
        dialog = self.open_dialog(harness.SWATCH)
        self.click_colour(dialog, (0, 0, 255))
        self.close_dialog(dialog, "Return")
        self.assertEqual(self.copy_readout("#0000FF"), "#0000FF")
        self.assertEqual(self.s.swatch(), (0, 0, 255))

        # Another colour chosen, and the dialog cancelled: nothing changes.
        dialog = self.open_dialog(COLOUR_BUTTON)
        self.click_colour(dialog, (255, 0, 0))
        self.close_dialog(dialog, "Escape")
        self.assertFalse(self.button_pressed())
        self.assertEqual(self.copy_readout("#0000FF"), "#0000FF")


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class ChannelEditorTest(WineDialogs, unittest.TestCase):
    def setUp(self):
        self.s = wine.WineSession()
        self.addCleanup(self.s.close)
        self.s.activate()

    def view_follows(self, p):
        return self.s.follows(p, points=((1, 1), (100, 20), (20, 120)), timeout=5) is None

    def open_red_editor(self):
        self.s.activate()
        self.s.click_client(*harness.RED_HEX_READOUT)
        return self.s.wait_window("^HEX-Wert für Rot$")

    def test_a_hex_value_replaces_the_red_channel_and_a_wrong_one_shows_the_message(self):
        p = (700, 520)  # #BC0822
        self.assertTrue(self.s.pick(p, want=coordinate_color(*p)))
        self.assertEqual(self.copy_readout("#BC0822"), "#BC0822")

        # The field starts with "BC" selected: what is typed replaces it. The view goes
        # on following the pointer beneath the prompt.
        prompt = self.open_red_editor()
        for place in BESIDE_DIALOGS:
            self.assertTrue(self.view_follows(place), "the view is still under the prompt at %s" % (place,))
        self.s.answer(prompt, "5")
        self.assertTrue(self.wait_gone(prompt), "the prompt stayed open")
        self.assertEqual(self.copy_readout("#050822"), "#050822")

        prompt = self.open_red_editor()
        self.s.answer(prompt, "xyz")
        self.assertTrue(self.wait_gone(prompt), "the prompt stayed open")
        box = self.s.wait_window(wine.MESSAGE_TITLE)
        for place in BESIDE_DIALOGS:
            self.assertTrue(self.view_follows(place), "the view is still under the message box at %s" % (place,))
        # "Falsche Werte!" above the allowed digits, no icon: two lines of text at the
        # box's left, above its button.
        _, _, width, height = self.s.window_geometry(box)
        ox, oy = self.s.client_origin(box)

        def lines():
            return runs(dark_rows(self.s.screenshot(), ox + 2, oy, width // 2, height // 2))
        self.assertEqual(harness.poll(lines, lambda n: n == 2, 5), 2)
        self.s.answer(box)
        self.assertTrue(self.wait_gone(box), "the message box stayed open")
        self.assertEqual(self.copy_readout("#050822"), "#050822")
        self.assertTrue(self.s.app_alive())


if __name__ == "__main__":
    unittest.main()
