"""The red channel editor of the real program: a click on the red hex readout opens a
prompt, a valid value changes the red channel, a wrong one shows a message."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color  # noqa: E402

PROMPT = "^HEX-Wert für Rot$"         # the prompt's title
MESSAGE = "^quendrix$"               # the message box carries the application's title


class EditingTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.s.activate()

    def tearDown(self):
        self.s.close()

    def wait_gone(self, window, timeout=5):
        return harness.wait_until(lambda: "IsViewable" not in self.s.run(["xwininfo", "-id", window], check=False),
                                  timeout)

    def text_lines(self, window, width):
        """How many lines of dark text the left part of a window shows, its button row
        left out."""
        ox, oy = self.s.client_origin(window)
        shot = self.s.screenshot()
        rows = [any(max(shot.pixel(ox + x, oy + y)) < 96 for x in range(width)) for y in range(50)]
        return sum(1 for y in range(1, len(rows)) if rows[y] and not rows[y - 1]) + (1 if rows[0] else 0)

    def answer_red_prompt(self, text):
        self.s.click_client(*harness.RED_HEX_READOUT)
        prompt = self.s.wait_window(PROMPT)
        self.s.answer(prompt, text)
        self.assertTrue(self.wait_gone(prompt), "the prompt stayed open")

    def test_a_hex_value_replaces_the_red_channel_and_a_wrong_one_shows_the_message(self):
        p = (700, 520)  # #BC0822
        # The pick reads the pointer when it handles the key: the click on the readout,
        # which moves the pointer, waits until the swatch shows the picked colour.
        self.assertTrue(self.s.pick(p, want=coordinate_color(*p)))
        picked = harness.readout_text(coordinate_color(*p))
        self.assertEqual(self.s.copy_readout(picked), picked)

        # The field starts with "BC" selected: what is typed replaces it.
        self.answer_red_prompt("5")
        self.assertEqual(self.s.copy_readout("#050822"), "#050822")

        self.answer_red_prompt("xyz")
        message = self.s.wait_window(MESSAGE)
        # "Falsche Werte!" above the allowed digits, no error icon: two lines of text,
        # once the box has painted them.
        harness.wait_until(lambda: self.text_lines(message, 150) == 2, 5)
        self.assertEqual(self.text_lines(message, 150), 2)
        self.s.answer(message)
        self.assertTrue(self.wait_gone(message), "the message stayed open")
        self.assertEqual(self.s.copy_readout("#050822"), "#050822")
        self.assertTrue(self.s.app_alive())


if __name__ == "__main__":
    unittest.main()
