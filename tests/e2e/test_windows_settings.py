"""The Windows program under Wine: kestrab4.ini beside the executable, read at start and
written when the window closes (also at the end of the Windows session), the menu's
remembered colours in it, a folder of any name, the per-user copy in %APPDATA% where the
program's folder cannot be written, and a save that fails."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wine  # noqa: E402
from test_settings import WHITE_ENTRY, crlf  # noqa: E402

USER = "nobody"  # a user of his own for Wine, who cannot write what the session makes
TRACK_BAR_CHANNEL = (2 + 120, 134 + 7)  # a click there moves the thumb one step up
COLOUR_BUTTON = (135 + 12, 2 + 12)
POINTER = (700, 520)


@unittest.skipUnless(wine.windows_build_present(), "no Windows build")
class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def session(self, settings=None, **kw):
        self.s = wine.WineSession(settings=settings, start_app=False, **kw)
        return self.s

    def read(self, *path):
        with open(os.path.join(self.s.tmp, *path), "rb") as f:
            return f.read()

    def write(self, data, *path):
        with open(os.path.join(self.s.tmp, *path), "wb") as f:
            f.write(data)

    def close_window(self):
        self.s.run(["wmctrl", "-c", harness.TITLE])

    def shows_zoom(self, zoom):
        self.s.activate()
        self.s.move(*POINTER)
        return self.s.view_shows(POINTER, zoom, timeout=5)

    def menu_command(self, downs):
        """Opens the settings menu with a click and chooses an item with the keyboard: from
        no selected item, the first Down selects the first item, and each one after the
        next item, the lines left out."""
        self.s.activate()
        self.assertIsNotNone(self.s.open_settings_menu(), "the settings menu did not open")
        self.s.key(*["Down"] * downs)
        self.s.key("Return")

    def add_colour(self, name):
        self.menu_command(1)
        prompt = self.s.wait_window("^Frage\\.\\.\\.\\?$")
        self.s.answer(prompt, name)
        self.assertTrue(harness.wait_until(
            lambda: "IsViewable" not in self.s.run(["xwininfo", "-id", prompt], check=False), 5), "the prompt stayed")

    def user_copy(self):
        return self.s.drive_c("users", USER, "AppData", "Roaming", "Quendrix", "kestrab4.ini")

    def program_files(self, settings):
        """C:\\Program Files\\Quendrix, the session user's: the program's folder, with its
        settings file, which Wine's user cannot write."""
        folder = self.s.drive_c("Program Files", "Quendrix")
        os.makedirs(folder)
        with open(os.path.join(folder, "kestrab4.ini"), "wb") as f:
            f.write(settings)
        return folder

    # ------------------------------------------------------------------ the tests

    def test_prepared_file_places_the_window_and_a_close_writes_the_menus_colours_and_keeps_foreign_lines(self):
        entries = [b"Himmel$FF8000", b"Rot $0000FF", b"A$B$123456", b"$00FF00", b"Gr\xfcn$008000", b"E$000005",
                   b"F$000006", b"G$000007"]
        other = [b"; von Hand", b"[Fremd]", b"Schluessel=Wert"]
        s = self.session(crlf(b"[A]", b"LI=200", b"OB=150", b"[B]", b"CL=1193046", b"AN=1", b"ZO=8", *other, b"[C]",
                              *[b"%d=%s" % (i, e) for i, e in enumerate(entries)]))
        s.start_app()
        self.assertEqual(s.frame_origin(), (200, 150))
        self.assertTrue(self.shows_zoom(8), "the view does not show zoom 8")

        # Entry 4, "Grün", recalled from the menu (item 6: the add item, the line, the
        # entries): the program shows its colour, and the list keeps its order.
        self.menu_command(6)
        self.assertTrue(harness.wait_until(lambda: s.swatch() == (0, 128, 0), 5), "the swatch shows %s" % (s.swatch(),))
        self.add_colour("Meer $1")  # the current colour, the recalled one
        self.close_window()
        self.assertEqual(s.wait_exit(), 0)
        want = crlf(b"[A]", b"LI=200", b"OB=150", b"[B]", b"CL=32768", b"AN=1", b"ZO=8", *other, b"[C]",
                    *[b"%d=%s" % (i, e) for i, e in enumerate([b"Meer $1$008000"] + entries[:7])])
        self.assertEqual(self.read("kestrab4.ini"), want)

    def test_a_folder_named_beyond_the_ansi_code_page_is_the_programs_folder(self):
        folder = "Farb\u00e4nderungen \u03a9 \u8272"  # ä, a Greek and a Chinese letter: no ANSI code page has all
        decoy = crlf(b"[B]", b"ZO=2")
        s = self.session(decoy)  # in the session's folder, which is the working folder
        os.makedirs(os.path.join(s.tmp, folder))
        self.write(crlf(b"[B]", b"ZO=8"), folder, "kestrab4.ini")
        s.start_app(folder=folder)
        self.assertTrue(self.shows_zoom(8), "the file beside the program was not read")
        self.close_window()
        self.assertEqual(s.wait_exit(), 0)
        self.assertIn(b"CL=0\r\n", self.read(folder, "kestrab4.ini"))
        self.assertEqual(self.read("kestrab4.ini"), decoy)
        # The save's temporary file has taken the file's place: nothing else is left.
        self.assertEqual(sorted(os.listdir(os.path.join(s.tmp, folder))), ["kestrab4.ini", "quendrix.exe"])

    def test_where_the_programs_folder_cannot_be_written_the_user_keeps_a_copy_in_appdata(self):
        beside = crlf(b"[B]", b"ZO=8", b"[C]", b"0=Daneben$0000FF")
        s = self.session(user=USER)
        folder = self.program_files(beside)

        # The first start reads the file beside the program; the close starts the user's
        # copy with all of it and leaves the file beside the program alone.
        s.start_app(folder=folder)
        self.assertTrue(self.shows_zoom(8), "the file beside the program was not read")
        self.close_window()
        self.assertEqual(s.wait_exit(), 0)
        with open(os.path.join(folder, "kestrab4.ini"), "rb") as f:
            self.assertEqual(f.read(), beside)
        with open(self.user_copy(), "rb") as f:
            first = f.read()
        self.assertEqual(first, crlf(b"[B]", b"ZO=8", b"CL=0", b"AN=1", b"[C]", b"0=Daneben$0000FF",
                                     *[b"%d=%s" % (i, WHITE_ENTRY) for i in range(1, 8)], b"[A]", b"LI=0", b"OB=0"))

        # From then on the user's copy is the file.
        with open(self.user_copy(), "wb") as f:
            f.write(first.replace(b"ZO=8", b"ZO=2"))
        s.start_app(folder=folder)
        self.assertTrue(self.shows_zoom(2), "the user's copy was not read")
        self.close_window()
        self.assertEqual(s.wait_exit(), 0)
        with open(os.path.join(folder, "kestrab4.ini"), "rb") as f:
            self.assertEqual(f.read(), beside)
        with open(self.user_copy(), "rb") as f:
            self.assertIn(b"ZO=2\r\n", f.read())

    def test_a_save_that_cannot_be_written_shows_its_message_and_keeps_the_window(self):
        beside = crlf(b"[C]", b"0=Bleibt$0000FF")
        s = self.session(user=USER)
        folder = self.program_files(beside)
        # The user's folder for the copy is there, but not the user's to write.
        roaming = os.path.dirname(os.path.dirname(self.user_copy()))
        os.makedirs(roaming)
        for level in (s.drive_c("users", USER), os.path.dirname(roaming), roaming):
            os.chown(level, *wine.user_ids(USER))
        os.mkdir(os.path.dirname(self.user_copy()))
        s.start_app(folder=folder)
        self.close_window()

        box = s.wait_window(wine.MESSAGE_TITLE)
        x, y, width, height = s.window_geometry(box)

        def error_icon(shot):
            return any(r > 200 and g < 80 and b < 80
                       for r, g, b in (shot.pixel(x + i, y + j) for j in range(height // 2) for i in range(48)))
        # The error's icon (red) at the left, and a text as long as its message, which
        # names the file's full path.
        self.assertTrue(error_icon(harness.poll(s.screenshot, error_icon, 5)), "no error icon")
        self.assertGreater(width, 400)
        s.answer(box)
        self.assertTrue(harness.wait_until(lambda: "IsViewable" not in s.run(["xwininfo", "-id", box], check=False), 5))
        # A program that wrongly ends anyway would do it right after the box; there is no
        # state to wait for that says it will not.
        time.sleep(0.5)
        self.assertTrue(s.app_alive())
        self.assertIsNotNone(s.wait_window("^" + harness.TITLE + "$", 5))
        with open(os.path.join(folder, "kestrab4.ini"), "rb") as f:
            self.assertEqual(f.read(), beside)
        self.assertEqual(os.listdir(os.path.dirname(self.user_copy())), [])

    def test_the_end_of_the_windows_session_closes_the_window_and_saves_whatever_is_open(self):
        kept = crlf(b"[B]", b"ZO=4")
        s = self.session(kept)

        def name_prompt():
            self.menu_command(1)
            s.wait_window("^Frage\\.\\.\\.\\?$")

        def settings_menu():
            self.assertIsNotNone(s.open_settings_menu(), "the settings menu did not open")

        def colour_dialog():
            s.click_client(*COLOUR_BUTTON)
            s.wait_window("^Color$")  # Wine's dialog, in the session's English

        def message_box():
            s.click_client(*harness.RED_HEX_READOUT)
            s.answer(s.wait_window("^HEX-Wert f"), "xyz")
            s.wait_window(wine.MESSAGE_TITLE)

        for what, open_it in (("nothing", None), ("the name prompt", name_prompt), ("the settings menu", settings_menu),
                              ("the colour dialog", colour_dialog), ("a message box", message_box)):
            with self.subTest(open=what):
                s.start_app()
                s.activate()
                s.click_client(*TRACK_BAR_CHANNEL)
                self.assertTrue(self.shows_zoom(5), "the view does not show zoom 5")
                if open_it:
                    s.activate()
                    open_it()
                s.end_session()
                # Once the program has answered WM_ENDSESSION, Wine ends the process, as
                # Windows does: its exit code is the system's.
                self.assertIsNotNone(s.wait_exit(), "the program goes on")
                text = self.read("kestrab4.ini")
                self.assertIn(b"ZO=5\r\n", text)
                self.assertNotIn(b"Farbname", text)
                self.write(kept, "kestrab4.ini")


if __name__ == "__main__":
    unittest.main()
