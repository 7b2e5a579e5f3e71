"""The settings file of the real program: read at start, written when the window closes,
kept per user when the program's folder is not the user's to write."""
import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
NOBODY = 65534
SESSION_MANAGER = os.environ.get("QUENDRIX_SESSION_MANAGER", os.path.join(os.path.dirname(os.path.abspath(
    os.environ.get("QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix")))),
    "tests", "quendrix_session_manager"))
WHITE_ENTRY = "Wei\xdfer als wei\xdf$FFFFFF".encode("cp1252")


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def session(self, settings):
        self.s = harness.Session(settings=settings)
        return self.s

    def folder(self, name, owner):
        path = os.path.join(self.s.tmp, name)
        os.makedirs(path, exist_ok=True)
        os.chown(path, owner, owner)
        return path

    def read(self, *path):
        with open(os.path.join(self.s.tmp, *path), "rb") as f:
            return f.read()

    def close_window(self):
        self.s.run(["wmctrl", "-c", harness.TITLE])

    def view_shows_zoom(self, zoom, pointer):
        """Whether the view comes, within 5 s, to show the square that this zoom reads
        around the pointer."""
        return self.s.view_shows(pointer, zoom, timeout=5)

    def add_colour(self, name):
        """Opens the settings menu with a click and adds the current colour under the name."""
        self.open_settings_menu()
        self.s.key("Down")
        self.s.key("Return")
        prompt = self.s.wait_window("^Frage\\.\\.\\.\\?$")
        self.s.answer(prompt, name)
        self.assertTrue(harness.wait_until(lambda: not self.s.run(["xdotool", "search", "--onlyvisible", "--name",
                                                                   "^Frage"], check=False).strip(), 5),
                        "the prompt stayed")

    def open_settings_menu(self):
        self.assertIsNotNone(self.s.open_settings_menu(), "the settings menu did not open")

    def expect_error_and_window_stays(self):
        """After a close that cannot save: the error box (it carries the application's
        title; its text is checked by the unit tests) and the window, still open."""
        self.s.wait_window("^quendrix$")
        # A program that wrongly ends anyway would do it right after the box; there is no
        # state to wait for that says it will not.
        time.sleep(0.3)
        self.assertTrue(self.s.app_alive())
        self.assertTrue(self.s.run(["xdotool", "search", "--onlyvisible", "--name", "^" + harness.TITLE + "$"],
                                   check=False).strip(), "the window went away")

    # ------------------------------------------------------------------ the tests

    def test_prepared_file_places_the_window_and_a_close_writes_the_added_colour(self):
        entries = [b"Himmel$FF8000", b"Rot $0000FF", b"A$B$123456", b"$00FF00", b"Gr\xfcn$008000", b"E$000005",
                   b"F$000006", b"G$000007"]
        other = [b"; von Hand", b"[Fremd]", b"Schluessel=Wert"]
        prepared = crlf(b"[A]", b"LI=200", b"OB=150", b"[B]", b"CL=1193046", b"AN=1", b"ZO=8", *other, b"[C]",
                        *[b"%d=%s" % (i, e) for i, e in enumerate(entries)])
        s = self.session(prepared)
        self.assertEqual(s.frame_origin(), (200, 150))
        s.activate()
        pointer = (700, 520)
        s.move(*pointer)
        self.assertTrue(self.view_shows_zoom(8, pointer), "the view does not show zoom 8")

        self.add_colour("Meer $1")  # the current colour is the stored one, $123456
        self.close_window()
        self.assertEqual(s.wait_exit(), 0)
        want = crlf(b"[A]", b"LI=200", b"OB=150", b"[B]", b"CL=1193046", b"AN=1", b"ZO=8", *other, b"[C]",
                    *[b"%d=%s" % (i, e) for i, e in enumerate([b"Meer $1$123456"] + entries[:7])])
        self.assertEqual(self.read("kestrab4.ini"), want)

    def test_an_installed_program_reads_beside_itself_and_keeps_the_users_copy(self):
        beside = crlf(b"[B]", b"ZO=8", b"[C]", b"0=Daneben$0000FF")
        pointer = (640, 480)
        for variant in ("XDG_CONFIG_HOME", "HOME"):
            with self.subTest(variant):
                if self.s:
                    self.s.close()
                self.s = harness.Session(settings=beside, start_app=False)
                os.chmod(self.s.tmp, 0o755)  # the program's folder is root's
                home = self.folder("home", NOBODY)
                if variant == "XDG_CONFIG_HOME":
                    env, copy = {"XDG_CONFIG_HOME": self.folder("cfg", NOBODY)}, ("cfg", "quendrix", "kestrab4.ini")
                else:
                    env, copy = {"XDG_CONFIG_HOME": ""}, ("home", ".config", "quendrix", "kestrab4.ini")
                env["HOME"] = home

                # The first start reads the file beside the program; the close starts the
                # user's copy with all of it and leaves the file beside the program alone.
                self.s.start_app(extra_env=env, wrapper=AS_NOBODY)
                self.s.activate()
                self.s.move(*pointer)
                self.assertTrue(self.view_shows_zoom(8, pointer), "the file beside the program was not read")
                self.close_window()
                self.assertEqual(self.s.wait_exit(), 0)
                self.assertEqual(self.read("kestrab4.ini"), beside)
                first = self.read(*copy)
                self.assertEqual(first, crlf(b"[B]", b"ZO=8", b"CL=0", b"AN=1", b"[C]", b"0=Daneben$0000FF",
                                             *[b"%d=%s" % (i, WHITE_ENTRY) for i in range(1, 8)], b"[A]", b"LI=0",
                                             b"OB=0"))

                # From then on the user's copy is the file.
                with open(os.path.join(self.s.tmp, *copy), "wb") as f:
                    f.write(first.replace(b"ZO=8", b"ZO=2"))
                self.s.start_app(extra_env=env, wrapper=AS_NOBODY)
                self.s.activate()
                self.s.move(*pointer)
                self.assertTrue(self.view_shows_zoom(2, pointer), "the user's copy was not read")
                self.close_window()
                self.assertEqual(self.s.wait_exit(), 0)
                self.assertEqual(self.read("kestrab4.ini"), beside)
                self.assertIn(b"ZO=2", self.read(*copy))

    def test_a_failed_save_shows_the_message_and_keeps_the_window_and_the_file(self):
        beside = crlf(b"[C]", b"0=Bleibt$0000FF")
        self.s = harness.Session(settings=beside, start_app=False)
        os.chmod(self.s.tmp, 0o755)
        cfg = os.path.join(self.s.tmp, "cfg")
        os.mkdir(cfg)  # root's: the user cannot make the folder for the copy
        self.s.start_app(extra_env={"XDG_CONFIG_HOME": cfg, "HOME": self.folder("home", NOBODY)}, wrapper=AS_NOBODY)
        self.close_window()
        self.expect_error_and_window_stays()
        self.assertEqual(self.read("kestrab4.ini"), beside)
        self.assertEqual(os.listdir(cfg), [])

    def test_a_file_that_cannot_be_read_is_not_replaced(self):
        self.s = harness.Session(settings=None, start_app=False)
        os.chmod(self.s.tmp, 0o755)
        os.chown(self.s.tmp, NOBODY, NOBODY)  # a portable program: its folder is the user's
        path = os.path.join(self.s.tmp, "kestrab4.ini")
        kept = crlf(b"; nur schreibbar", b"[C]", b"0=Geheim$0000FF")
        with open(path, "wb") as f:
            f.write(kept)
        os.chown(path, NOBODY, NOBODY)
        os.chmod(path, 0o200)
        self.s.start_app(extra_env={"HOME": self.folder("home", NOBODY)}, wrapper=AS_NOBODY)
        self.close_window()
        self.expect_error_and_window_stays()
        self.assertEqual(self.read("kestrab4.ini"), kept)

    def test_a_bad_remembered_entry_keeps_the_stored_colour(self):
        self.s = harness.Session(settings=crlf(b"[B]", b"CL=$FF", b"[C]", b"6=Blau"), start_app=False)
        self.s.start_app(wait=False)
        box = self.s.wait_window("^quendrix$")  # "'Blau' ist kein gültiger Integerwert."
        self.s.answer(box)
        self.s.window = self.s.wait_window("^" + harness.TITLE + "$")
        self.assertEqual(harness.poll(self.s.swatch, lambda c: c == (255, 0, 0), 5), (255, 0, 0), "the swatch")
        self.close_window()
        self.assertEqual(self.s.wait_exit(), 0)
        text = self.read("kestrab4.ini")
        self.assertIn(b"CL=255\r\n", text)
        self.assertIn(b"6=Blau$FFFFFF\r\n", text)

    # ------------------------------------------------------------------ the end of a session

    def change_zoom(self):
        """One step up on the track bar: zoom 5, once the view shows it (what ends the
        program next must find the new zoom)."""
        self.s.click_client(2 + 128, 134 + 7)
        pointer = (700, 520)
        self.s.move(*pointer)
        self.assertTrue(self.view_shows_zoom(5, pointer), "the view does not show zoom 5")

    def test_signals_that_end_the_session_close_the_window_and_save(self):
        self.s = harness.Session(settings=crlf(b"[B]", b"ZO=4"), start_app=False)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig.name):
                self.s.start_app()
                self.s.activate()
                self.change_zoom()
                self.s.app.send_signal(sig)
                self.assertEqual(self.s.wait_exit(), 0)
                self.assertIn(b"ZO=5", self.read("kestrab4.ini"))
                with open(os.path.join(self.s.tmp, "kestrab4.ini"), "wb") as f:
                    f.write(crlf(b"[B]", b"ZO=4"))

        with self.subTest("while the name prompt is open"):
            self.s.start_app()
            self.s.activate()
            self.change_zoom()
            self.open_settings_menu()
            self.s.key("Down")
            self.s.key("Return")
            self.s.wait_window("^Frage\\.\\.\\.\\?$")
            self.s.app.send_signal(signal.SIGTERM)
            self.assertEqual(self.s.wait_exit(), 0)
            text = self.read("kestrab4.ini")
            self.assertIn(b"ZO=5", text)
            self.assertNotIn(b"Farbname", text)

    def test_a_save_that_fails_at_the_end_of_the_session_goes_to_standard_error(self):
        self.s = harness.Session(settings=crlf(b"[C]", b"0=Bleibt$0000FF"), start_app=False)
        os.chmod(self.s.tmp, 0o755)
        cfg = os.path.join(self.s.tmp, "cfg")
        os.mkdir(cfg)  # root's: the user cannot make the folder for the copy
        self.s.start_app(extra_env={"XDG_CONFIG_HOME": cfg, "HOME": self.folder("home", NOBODY)}, wrapper=AS_NOBODY)
        self.s.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.s.wait_exit(), 1)
        self.assertIn("quendrix: nach %s/quendrix/kestrab4.ini kann nicht geschrieben werden." % cfg, self.s.log())
        self.assertEqual(self.read("kestrab4.ini"), crlf(b"[C]", b"0=Bleibt$0000FF"))

    def test_a_second_signal_ends_the_program_at_once(self):
        kept = crlf(b"[B]", b"ZO=4")
        s = self.session(kept)
        s.activate()
        self.change_zoom()
        # Both arrive together: the first starts the close, the second ends it unsaved.
        # Which one comes first is the system's choice (two threads may take them).
        s.app.send_signal(signal.SIGSTOP)
        s.app.send_signal(signal.SIGHUP)
        s.app.send_signal(signal.SIGTERM)
        s.app.send_signal(signal.SIGCONT)
        self.assertIn(s.wait_exit(), (-signal.SIGTERM, -signal.SIGHUP))
        self.assertEqual(self.read("kestrab4.ini"), kept)

    def test_a_window_that_another_program_destroys_is_put_away(self):
        # Any X client may destroy another's window (xdotool windowclose does).
        self.s = harness.Session(settings=crlf(b"[B]", b"ZO=4"), start_app=False)
        self.s.start_app()
        self.s.activate()
        with self.subTest("the name prompt: cancelled, and it opens again"):
            self.open_settings_menu()
            self.s.key("Down")
            self.s.key("Return")
            prompt = self.s.wait_window("^Frage\\.\\.\\.\\?$")
            self.s.run(["xdotool", "windowclose", prompt])
            self.assertTrue(harness.wait_until(lambda: not self.s.visible_windows(), 10), "the prompt stays")
            self.assertIsNone(self.s.ended_early())
            self.open_settings_menu()
            self.s.key("Down")
            self.s.key("Return")
            self.s.wait_window("^Frage\\.\\.\\.\\?$")
            self.s.key("Escape")
            self.assertTrue(harness.wait_until(lambda: not self.s.visible_windows(), 10), "the prompt stays")
        with self.subTest("the main window: the program saves and ends"):
            self.s.activate()
            self.change_zoom()
            self.s.run(["xdotool", "windowclose", self.s.window])
            self.assertEqual(self.s.wait_exit(), 0)
            text = self.read("kestrab4.ini")
            self.assertIn(b"ZO=5", text)
            self.assertNotIn(b"Farbname", text)

    def test_the_session_managers_end_of_the_session_closes_the_window_and_saves(self):
        for writable in (True, False):
            with self.subTest("save works" if writable else "save fails"):
                if self.s:
                    self.s.close()
                self.s = harness.Session(settings=crlf(b"[B]", b"ZO=4"), start_app=False)
                manager = subprocess.Popen([SESSION_MANAGER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           env=self.s.env(), start_new_session=True)
                self.s.procs.append(manager)

                def said(timeout=15):
                    ready, _, _ = select.select([manager.stdout], [], [], timeout)
                    return manager.stdout.readline().decode().strip() if ready else "(nothing)"

                address = said()
                self.assertNotEqual(address, "(nothing)")
                env, wrapper = {"SESSION_MANAGER": address}, ()
                if not writable:
                    os.chmod(self.s.tmp, 0o755)
                    cfg = os.path.join(self.s.tmp, "cfg")
                    os.mkdir(cfg)  # root's: the user cannot make the folder for the copy
                    env.update({"XDG_CONFIG_HOME": cfg, "HOME": self.folder("home", NOBODY)})
                    wrapper = AS_NOBODY
                self.s.start_app(extra_env=env, wrapper=wrapper)
                self.assertEqual(said(), "registered")
                self.s.activate()
                self.change_zoom()
                manager.stdin.write(b"end\n")
                manager.stdin.flush()
                self.assertEqual(said(), "saved")
                self.assertEqual(self.s.wait_exit(), 0 if writable else 1)
                self.assertEqual(said(), "closed")
                if writable:
                    self.assertIn(b"ZO=5", self.read("kestrab4.ini"))
                else:
                    self.assertIn("kann nicht geschrieben werden.", self.s.log())
                    self.assertEqual(self.read("kestrab4.ini"), crlf(b"[B]", b"ZO=4"))
                manager.stdout.close()
                manager.stdin.close()

    def test_a_folder_whose_name_is_not_utf8_is_the_programs_folder(self):
        folder = b"Farb\xe4nderungen"  # Latin-1, as an old archive unpacks it
        decoy = crlf(b"[B]", b"ZO=2")
        self.s = harness.Session(settings=decoy, start_app=False)  # in the working folder
        os.makedirs(os.path.join(os.fsencode(self.s.tmp), folder))
        with open(os.path.join(os.fsencode(self.s.tmp), folder, b"kestrab4.ini"), "wb") as f:
            f.write(crlf(b"[B]", b"ZO=8"))
        self.s.start_app(folder=folder)
        self.s.activate()
        pointer = (640, 480)
        self.s.move(*pointer)
        self.assertTrue(self.view_shows_zoom(8, pointer), "the file beside the program was not read")
        self.close_window()
        self.assertEqual(self.s.wait_exit(), 0)
        with open(os.path.join(os.fsencode(self.s.tmp), folder, b"kestrab4.ini"), "rb") as f:
            self.assertIn(b"CL=0", f.read())
        self.assertEqual(self.read("kestrab4.ini"), decoy)
        self.assertFalse(os.path.exists(os.path.join(self.s.tmp, "config")))


if __name__ == "__main__":
    unittest.main()
