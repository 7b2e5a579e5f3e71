"""The Wayland session of the tests, end to end: mutter's screen cast, handed out by the
tests' own portal, shows the coordinate picture of a native Wayland client and the pointer
where the test put it; the portal's dialog, its answer and its restore tokens behave as a
desktop's do. The faults of real desktops are played on the program too: the portal,
PipeWire and WirePlumber ending and coming back, streams it cannot read or whose buffers
lie, a monitor it was not given, odd files and a display server that goes away."""
import os
import signal
import stat
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import wayland  # noqa: E402
from harness import coordinate_color  # noqa: E402


def hex_colour(x, y):
    return "%02X%02X%02X" % coordinate_color(x, y)


class WaylandSessionTest(unittest.TestCase):
    def test_the_stream_carries_the_picture_and_the_pointer(self):
        s = wayland.WaylandSession()
        try:
            s.show_picture()
            reader = s.start_reader("--probe")
            reader.wait_line("streams 1", timeout=30)
            # The pointer starts in the middle of the monitor, and the first frame says so.
            self.assertEqual(reader.wait_line(r"pixel 639 511 (\w+)").group(1), hex_colour(639, 511))
            for x, y in ((100, 200), (700, 520), (1279, 1023), (0, 0), (1000, 300)):
                start = len(reader.lines())
                s.move(x, y)
                reader.wait_line("pointer %d %d" % (x, y), start, timeout=5)
                self.assertEqual(reader.wait_line(r"pixel %d %d (\w+)" % (x, y), start, timeout=5).group(1),
                                 hex_colour(x, y))
            self.assertEqual(s.dialogs(), 1)
            # Taken away by the desktop, the screen cast session ends for the reader.
            self.assertEqual(s.revoke(), 1)
            reader.wait_line("closed", timeout=5)
            self.assertEqual(reader.popen.wait(timeout=5), 0)
        finally:
            s.close()

    def test_a_restore_token_skips_the_dialog_once_and_a_refusal_answers_1(self):
        s = wayland.WaylandSession(keep_tokens=True)
        token_file = os.path.join(s.tmp, "reader-token")

        def start_reader():
            """Starts the reader with the token it kept, ends it once it reads, and
            returns the token it was given this time."""
            reader = s.start_reader("--probe", "--restore=" + token_file)
            reader.wait_line("streams 1", timeout=30)
            s.end(reader)
            with open(token_file) as f:
                return f.read()

        try:
            first = start_reader()
            self.assertEqual(s.dialogs(), 1)
            second = start_reader()
            self.assertEqual(s.dialogs(), 1, "a restore token did not skip the dialog")
            self.assertNotEqual(second, first)
            # A token serves once.
            with open(token_file, "w") as f:
                f.write(first)
            third = start_reader()
            self.assertEqual(s.dialogs(), 2)

            # A restarted portal still knows the token, and grants without asking its user,
            # who would refuse now.
            s.start_portal(answer="refuse")
            self.assertNotEqual(start_reader(), third)
            self.assertEqual(s.dialogs(), 0)
            os.remove(token_file)
            reader = s.start_reader("--probe")
            self.assertEqual(reader.popen.wait(timeout=30), 1)
            self.assertIn("Start: response 1", reader.lines())
            self.assertEqual(s.dialogs(), 1)
        finally:
            s.close()

    def test_the_portal_serves_again_after_pipewire_restarts_and_a_monitor_turns(self):
        s = wayland.WaylandSession()
        try:
            s.show_picture()

            def read_once(p):
                reader = s.start_reader("--probe")
                reader.wait_line("streams 1", timeout=30)
                start = len(reader.lines())
                s.move(*p)
                self.assertEqual(reader.wait_line(r"pixel %d %d (\w+)" % p, start, timeout=10).group(1), hex_colour(*p))
                return reader

            reader = read_once((300, 200))
            start = len(s.portal.lines())
            # mutter ends the screen casts on PipeWire, and the portal tells its client so.
            self.assertTrue(s.stop_pipewire(), "WirePlumber outlived PipeWire")
            reader.wait_line("closed", timeout=10)
            s.start_pipewire()
            s.portal_serving_again(start)
            reader = read_once((400, 500))

            # A monitor that turns ends every screen cast on it.
            start = len(s.portal.lines())
            s.turn_monitor(1)
            reader.wait_line("closed", timeout=10)
            s.portal_serving_again(start)
            self.assertIn("uint32 1, true", s.display_state())
            reader = s.start_reader("--probe")
            reader.wait_line("streams 1", timeout=30)
            self.assertEqual(s.dialogs(), 3)
        finally:
            s.close()

    def test_two_monitors_and_a_portal_that_shares_only_the_first(self):
        s = wayland.WaylandSession(monitors=((harness.SCREEN_W, harness.SCREEN_H), (640, 480)))
        try:
            self.assertIn("('Meta-1', 'MetaVendor'", s.display_state())
            reader = s.start_reader("--probe")
            reader.wait_line("streams 2", timeout=30)
            start = len(reader.lines())
            s.move(harness.SCREEN_W + 100, 200)  # the pointer on the second monitor, in its stream
            reader.wait_line("pointer %d 200" % (harness.SCREEN_W + 100), start, timeout=10)
            s.end(reader)

            s.portal_options = ["--share-first"]
            s.start_portal()
            reader = s.start_reader("--probe")
            reader.wait_line("streams 1", timeout=30)
        finally:
            s.close()


# ---------------------------------------------------------------- the program

# Where the view is compared with the screen cast: its corners and a point inside.
PROBES = harness.VIEW_CORNERS + ((40, 90),)
# How long the view may take to show the square around the pointer: a screen cast frame
# goes through PipeWire and mutter's software renderer first.
SHOWS = 8


class ProgramTestCase(unittest.TestCase):
    """The program in a Wayland session of its own, with what the tests look at."""

    def setUp(self):
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()

    def session(self, picture=True, **kw):
        if self.s:
            self.s.close()
        self.s = wayland.WaylandSession(**kw)
        if picture:
            self.s.show_picture()
        return self.s

    def follows(self, *places):
        """Moves the pointer to each place in turn; None once the view has come to show the
        square around each, else the first place where it did not."""
        return self.s.follows(*places, points=PROBES, timeout=SHOWS)


class ProgramOnWaylandTest(ProgramTestCase):
    """The program on a GNOME-like Wayland session: an X11 window under Xwayland that sees
    the screen and the pointer through the desktop's portal."""

    def test_the_window_keeps_its_stored_place_and_stays_above_wayland_windows(self):
        s = self.session(settings=b"[A]\r\nLI=200\r\nOB=150\r\n")
        s.start_app()
        x, y = s.client_origin()
        self.assertEqual(s.frame_origin(), (200, 150))
        # The full-screen Wayland window is clicked and becomes the active one; ours stays
        # above it, as the screen shows.
        s.compositor_click(900, 900)
        self.assertTrue(harness.wait_until(lambda: "_NET_WM_STATE_FOCUSED" not in s.run(["xprop", "-id", s.window,
                                                                                          "_NET_WM_STATE"]), SHOWS))
        time.sleep(0.5)
        self.assertNotEqual(s.pixel(x + 320, y + 100), coordinate_color(x + 320, y + 100))

    def test_the_view_follows_the_pointer_and_is_black_beyond_the_screen(self):
        s = self.session()
        s.start_app()
        for p in ((700, 520), (1279, 300), (5, 1020), (1000, 40)):
            self.assertIsNone(self.follows(p), "the view does not show the square around %s" % (p,))

    def test_space_picks_and_ctrl_space_copies_the_pixels_around_the_pointer(self):
        s = self.session()
        s.start_app()
        s.activate()
        p = (640, 300)
        self.assertIsNone(self.follows(p))
        s.key("space")
        self.assertEqual(s.copy_readout(), harness.readout_text(coordinate_color(*p)))

        q = (900, 700)
        self.assertIsNone(self.follows(q))
        s.activate()
        s.key("ctrl+space")
        png = harness.poll(lambda: s.clipboard("image/png"), timeout=SHOWS)
        self.assertTrue(png, "no picture on the clipboard")
        path = os.path.join(s.tmp, "snapshot.png")
        with open(path, "wb") as f:
            f.write(png)
        rgb = s.run(["convert", path, "-depth", "8", "rgb:-"], binary=True)
        self.assertEqual(len(rgb), 32 * 32 * 3)
        wrong = [(x, y) for y in range(32) for x in range(32)
                 if tuple(rgb[(y * 32 + x) * 3:(y * 32 + x) * 3 + 3]) != coordinate_color(q[0] - 16 + x, q[1] - 16 + y)]
        self.assertEqual(wrong[:5], [])

    def test_the_permission_is_asked_once_and_kept_for_the_next_start(self):
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertIsNone(self.follows((500, 500)))
        self.assertEqual(s.dialogs(), 1)
        # The token is the user's: in the per-user folder, for the user alone.
        token = os.path.join(s.tmp, "config", "quendrix", "screencast-token")
        self.assertEqual(os.stat(token).st_mode & 0o777, 0o600)
        with open(token, "rb") as f:
            secret = f.read()
        self.assertTrue(secret)
        s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(s.wait_exit(10), 0)
        with open(os.path.join(s.tmp, "kestrab4.ini"), "rb") as f:
            self.assertNotIn(secret, f.read())

        s.start_app()
        self.assertIsNone(self.follows((600, 400)))
        self.assertEqual(s.dialogs(), 1, "asked again")

    def test_a_refused_or_revoked_permission_shows_a_line_and_the_rest_works(self):
        s = self.session(answer="refuse")
        s.start_app()
        text = harness.poll(s.view_ink, timeout=SHOWS)
        self.assertTrue(text, "the view shows no line")
        self.assertLess(len([1 for x, y in text if x == 64]), 16, "the cross-hair strikes the line through")
        self.assertEqual(s.dialogs(), 1)
        self.assertEqual(s.copy_readout(), "#000000")  # the rest of the window works

        s = self.session()
        s.start_app()
        self.assertIsNone(self.follows((700, 520)))
        self.assertEqual(s.revoke(), 1)
        self.assertTrue(harness.wait_until(s.view_ink, SHOWS), "the view shows no line")

    def test_without_a_pointer_position_the_view_says_so_and_space_asks_the_desktop(self):
        s = self.session(cursor_metadata=False)
        s.start_app()
        self.assertTrue(harness.wait_until(s.view_ink, SHOWS), "the view shows no line")
        self.assertEqual(s.dialogs(), 0, "no screen is asked for without a pointer to follow")
        p = (321, 654)
        s.move(*p)  # where the desktop's own picker picks
        s.activate()
        s.key("space")
        # The desktop's picker answers in its own time: the swatch shows its colour first.
        self.assertTrue(harness.wait_until(lambda: s.swatch() == coordinate_color(*p), 10),
                        "the swatch does not show the picked colour")
        self.assertEqual(s.copy_readout(), harness.readout_text(coordinate_color(*p)))


class FaultsOnWaylandTest(ProgramTestCase):
    """What real desktops do to a screen cast: services that end and come back, streams that
    cannot be read, buffers that lie, a pointer where no stream shows it, odd files, and a
    display server that goes away. The program keeps running and says what it can see."""

    LINE_MAX = 4000  # a line of text changes a few hundred of the view's 16384 pixels

    def shows_line(self, timeout=5):
        """The view's text pixels once the view shows one line of text instead of a picture
        (the coordinate picture differs from the face nearly everywhere), or None."""
        found = []

        def line():
            text = self.s.view_ink()
            if 0 < len(text) < self.LINE_MAX:
                found.append(text)
                return True
            return False
        return found[0] if harness.wait_until(line, timeout) else None

    def assertFollows(self, *points, first_timeout=3 * SHOWS, msg="the view does not show the square around"):
        """The view comes to show the square around each point in turn: at the first within
        first_timeout (24 s unless told), as a connection coming back takes a while, at the
        others within the view's own time, as it follows the pointer."""
        missed = self.s.follows(*points, points=PROBES, timeout=SHOWS, first_timeout=first_timeout)
        self.assertIsNone(missed, "%s %s" % (msg, missed))

    def copied_readout(self, there=False):
        """Clicks the "#RRGGBB" readout, which copies it, on a clipboard that held something
        else; returns what the readout put there, or None. there: the pointer is there
        already (and cannot be moved: the portal that moves it is gone)."""
        self.s.set_clipboard("nichts")
        text = self.s.copy_readout(there=there)
        if harness.WEB_COLOUR.fullmatch(text):
            return text
        print("the clipboard holds %r" % text, file=sys.stderr)
        return None

    def answers(self, there=False):
        """Whether the window still does what it is asked: a click on the "#RRGGBB" readout
        puts it on the clipboard."""
        return self.copied_readout(there) is not None

    def settings(self):
        with open(os.path.join(self.s.tmp, "kestrab4.ini"), "rb") as f:
            return f.read()

    # ------------------------------------------------------------ services that end

    def test_a_stopped_portal_shows_a_line_and_a_restarted_one_the_live_view_without_asking(self):
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        self.assertEqual(s.dialogs(), 1)
        s.stop_portal()
        self.assertIsNotNone(self.shows_line(), "the view does not say that the screen is gone")
        s.start_portal()
        self.assertFollows((640, 300), (900, 700), msg="the view does not come back to the screen at")
        self.assertEqual(s.dialogs(), 0, "the user was asked again")
        # The view came back through a new screen cast of the new portal. (A stream kept
        # from before would be linked again too: mutter's next stream, the new portal's own,
        # gets the node id of the one that went.)
        self.assertIn("restored", s.portal.lines())

    def test_pipewire_ended_shows_a_line_and_started_again_the_live_view(self):
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        start = len(s.portal.lines())
        s.stop_pipewire()
        self.assertIsNotNone(self.shows_line(), "the view does not say that the screen is gone")
        s.start_pipewire()
        s.portal_serving_again(start)
        self.assertFollows((640, 300), (900, 700), msg="the view does not come back to the screen at")
        self.assertEqual(s.dialogs(), 1, "the user was asked again")
        self.assertIn("restored", s.portal.lines()[start:])

    def test_wireplumber_restarted_comes_back_to_the_live_view(self):
        # The streams stay; only their links go while WirePlumber is away, and the new
        # WirePlumber links them again.
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        s.restart_wireplumber()
        self.assertFollows((640, 300), (900, 700), msg="the view does not come back to the screen at")
        self.assertEqual(s.dialogs(), 1, "the user was asked again")

    def test_a_monitor_that_turns_ends_the_cast_and_the_view_comes_back_without_asking(self):
        # mutter ends every screen cast when a monitor's size changes; the portal closes the
        # program's session as it does when the user stops the sharing. Only the change of
        # the monitors tells the two apart.
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        start = len(s.portal.lines())
        s.turn_monitor(1)
        self.assertIsNotNone(self.shows_line(), "the view still shows the last picture")
        s.portal_serving_again(start)
        # The picture client keeps its old picture on the turned monitor: the view is
        # compared with what the screen cast shows there.
        for p in ((300, 200), (900, 1100)):
            missed = s.follows(p, points=PROBES, timeout=20, colour=s.pixel)
            self.assertIsNone(missed, "the view does not come back to the screen at %s" % (p,))
        self.assertEqual(s.dialogs(), 1, "the user was asked again")

    def test_a_sharing_the_user_stopped_stays_stopped(self):
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        self.assertEqual(s.revoke(), 1)
        self.assertIsNotNone(self.shows_line())
        # The user's end is respected: no new cast is asked for, however long one waits.
        time.sleep(8)
        self.assertEqual([l for l in s.portal.lines() if l == "restored"], [])
        self.assertIsNotNone(self.shows_line(1))

    def test_a_cast_that_stands_still_for_good_is_asked_for_again(self):
        # KDE's portal ends nothing when its backend goes: the streams just stand still.
        s = self.session(keep_tokens=True)
        s.start_app()
        self.assertFollows((700, 520))
        self.assertEqual(s.drop_casts(), 1)
        self.assertIsNotNone(self.shows_line(), "the view still shows the last picture")
        self.assertFollows((640, 300), (900, 700), first_timeout=30, msg="the view does not come back to the screen at")
        self.assertEqual(s.dialogs(), 1, "the user was asked again")

    def test_a_first_ask_that_fails_is_asked_again(self):
        # A portal whose backend starts on demand answers the very first ask with an error.
        s = self.session(portal_options=["--fail-first"])
        s.start_app()
        self.assertFollows((700, 520), first_timeout=30)
        self.assertIn("failed", s.portal.lines())

    # ------------------------------------------------------------ streams that cannot be read

    _asking = None

    def asking_line(self):
        """The line the view shows while the portal's dialog waits for the user."""
        if FaultsOnWaylandTest._asking is None:
            s = self.session(answer="never", picture=False)
            s.start_app()
            s.portal.wait_line("dialog")
            line = self.shows_line()
            self.assertIsNotNone(line, "no line while the dialog waits")
            FaultsOnWaylandTest._asking = set(line)
            s.close()
            self.s = None
        return FaultsOnWaylandTest._asking

    def test_a_stream_in_a_format_the_program_cannot_read_shows_a_line(self):
        asking = self.asking_line()
        for producer in ("rgb", "uyvy"):
            with self.subTest(producer):
                s = self.session(portal_options=["--producer=" + producer], picture=False)
                s.start_app()
                s.portal.wait_line("dialog")
                # PipeWire finds no format both sides take: the link fails, and the program's
                # stream stays paused without an error of its own.
                line = []
                self.assertTrue(harness.wait_until(lambda: line.append(self.shows_line(1)) or
                                                   (line[-1] and set(line[-1]) != asking), 15),
                                "the view still says it waits for the permission")
                self.assertTrue(self.s.app_alive())
                self.assertTrue(self.answers())

    def test_buffers_whose_chunks_lie_leave_the_program_running_and_the_good_frames_show(self):
        s = self.session(portal_options=["--producer=hostile"], picture=False)
        s.start_app(wait=False)
        # Every kind of bad chunk goes out a few times before the first good frame; the
        # producer goes on only while the program reads.
        harness.wait_until(lambda: "frame good" in s.portal.lines() or not self.s.app_alive(), 30)
        self.assertTrue(self.s.app_alive(), "quendrix ended with %s:\n%s" % (s.app.popen.returncode, s.app_log()))
        self.assertIn("frame good", s.portal.lines(), "the program stopped reading the stream")
        s.window = s.wait_window(harness.TITLE)
        self.assertFollows((700, 520), (300, 900), msg="the view does not show the good frames at")
        self.assertTrue(self.answers())

    # ------------------------------------------------------------ the pointer and the monitors

    def test_the_pointer_on_a_monitor_whose_stream_is_not_shared_shows_a_line(self):
        s = self.session(monitors=((harness.SCREEN_W, harness.SCREEN_H), (640, 480)), portal_options=["--share-first"])
        s.start_app()
        self.assertFollows((700, 520))
        s.move(harness.SCREEN_W + 320, 240)
        self.assertIsNotNone(self.shows_line(), "the view still shows the last picture")
        self.assertFollows((600, 400), msg="the view does not come back to the screen at")

    def test_streams_without_a_position_follow_the_pointer(self):
        s = self.session(portal_options=["--no-position"])
        s.start_app()
        self.assertFollows((700, 520), (100, 900), (1279, 0), (5, 1020))

    def test_two_monitors_of_one_size_without_positions_find_their_places(self):
        # KDE's portal lists the monitor right of the primary one first and gives no
        # positions: the program's first guess puts each stream on the other's place. The
        # pointer over the program's own window, where the X server knows where it is,
        # shows the guess wrong, and the two trade places.
        size = (harness.SCREEN_W, harness.SCREEN_H)
        s = self.session(monitors=(size, size), portal_options=["--no-position", "--last-first"])
        s.start_app()
        ox, oy = s.client_origin()
        # Only the first monitor shows the coordinate picture: the view is compared with
        # what the screen cast shows. A square across the border between the monitors
        # shows both, each on its side (with the monitors swapped, the pointer would be
        # reported a monitor further right, and the square's right part would be black).
        places = ((harness.SCREEN_W - 6, 500), (harness.SCREEN_W + 300, 500), (700, 520))
        # The pointer goes over the window's face and rests there, nudged as a hand does,
        # until the view shows the first square right: mutter's screen cast now and then
        # sends no report of a move, and the trade needs a report of the pointer where the
        # X server sees it too.
        missed = places[0]
        for attempt in range(8):
            for dx in range(3):
                s.move(ox + 320 + 2 * attempt + dx, oy + 100)
                time.sleep(0.1)
            missed = s.follows(places[0], points=PROBES, timeout=3, colour=s.pixel)
            if missed is None:
                break
        self.assertIsNone(missed, "the view does not show the square around %s" % (places[0],))
        for p in places[1:]:
            missed = s.follows(p, points=PROBES, timeout=20, colour=s.pixel)
            self.assertIsNone(missed, "the view does not show the square around %s" % (p,))

    # ------------------------------------------------------------ odd files

    def token_folder(self, s):
        folder = os.path.join(s.tmp, "config", "quendrix")
        os.makedirs(folder)
        for f in (os.path.dirname(folder), folder):
            os.chown(f, wayland.NOBODY, wayland.NOBODY)
        return os.path.join(folder, "screencast-token")

    def test_a_restore_token_file_that_is_a_fifo_neither_hangs_the_start_nor_the_close(self):
        s = self.session(keep_tokens=True)
        token = self.token_folder(s)
        os.mkfifo(token, 0o600)
        os.chown(token, wayland.NOBODY, wayland.NOBODY)
        s.start_app()
        self.assertFollows((700, 520))
        self.assertEqual(s.dialogs(), 1)
        s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(s.wait_exit(), 0)
        # The FIFO was no token; the new one took its place, for the user alone, and the
        # next start does not ask.
        st = os.lstat(token)
        self.assertTrue(stat.S_ISREG(st.st_mode))
        self.assertEqual(st.st_mode & 0o777, 0o600)
        s.start_app()
        self.assertFollows((600, 400))
        self.assertEqual(s.dialogs(), 1, "asked again")

    def test_a_restore_token_that_cannot_be_kept_is_said_on_standard_error(self):
        s = self.session()
        os.mkdir(self.token_folder(s), 0o700)  # a folder in the token's place
        s.start_app()
        self.assertFollows((700, 520))
        self.assertTrue(harness.wait_until(lambda: [l for l in s.app.lines() if "screencast-token" in l], 5),
                        "nothing said that the token cannot be kept:\n" + s.app_log())
        s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(s.wait_exit(), 0)

    # ------------------------------------------------------------ a screen that is gone

    def test_space_and_ctrl_space_pick_nothing_once_the_screen_is_taken_back(self):
        s = self.session()
        s.start_app()
        s.activate()
        p, q = (640, 300), (900, 700)
        self.assertFollows(p)
        s.key("space")
        picked = harness.readout_text(coordinate_color(*p))
        self.assertEqual(self.copied_readout(), picked)
        # The last frame the program got shows q under the pointer: a pick from it would
        # take q's colour.
        self.assertFollows(q)
        self.assertEqual(s.revoke(), 1)
        self.assertIsNotNone(self.shows_line())
        s.set_clipboard("nichts")
        s.activate()
        # The keys go to the active window: they reach the program.
        self.assertEqual(int(s.run(["xdotool", "getactivewindow"]).strip()), int(s.window))
        s.key("space")
        s.key("ctrl+space")
        self.assertFalse(harness.wait_until(lambda: s.clipboard("image/png").startswith(b"\x89PNG"), 3),
                         "a picture went to the clipboard")
        self.assertEqual(self.copied_readout(), picked)

    def pick_waits(self):
        """Starts the program on a desktop whose screen cast gives no pointer, so that Space
        asks the desktop's picker, whose user never picks; returns once the pick waits."""
        s = self.session(cursor_metadata=False, portal_options=["--pick=never"],
                         settings=b"[B]\r\nZO=7\r\n")
        s.start_app()
        self.assertIsNotNone(self.shows_line())
        ox, oy = s.client_origin()
        s.move(ox + harness.WEB_READOUT[0], oy + harness.WEB_READOUT[1])  # for a click once the portal is gone
        s.activate()
        s.key("space")
        s.portal.wait_line("pick")
        return s

    def test_a_pick_that_waits_when_the_portal_ends_lets_the_program_go_on_and_close(self):
        s = self.pick_waits()
        s.stop_portal()
        self.assertTrue(self.answers(there=True), "the window does not answer")
        s.run(["wmctrl", "-c", harness.TITLE])
        self.assertEqual(s.wait_exit(), 0, "the program did not end on its window's close")
        self.assertIn(b"ZO=7", self.settings())
        self.assertIn(b"LI=", self.settings())

    def test_a_pick_that_waits_does_not_keep_sigterm_from_closing_the_program(self):
        s = self.pick_waits()
        s.app.popen.send_signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(5), 0, "the program did not end on SIGTERM")
        self.assertIn(b"ZO=7", self.settings())
        self.assertIn(b"LI=", self.settings())

    def test_the_display_server_killed_after_a_pick_ends_the_program_with_the_colour_saved(self):
        s = self.session(settings=b"[B]\r\nCL=0\r\n")
        s.start_app()
        s.activate()
        p = (640, 300)
        self.assertFollows(p)
        s.key("space")
        self.assertEqual(self.copied_readout(), harness.readout_text(coordinate_color(*p)))
        # Xwayland ends with mutter: the program's X connection breaks.
        os.kill(s.mutter.popen.pid, signal.SIGKILL)
        self.assertEqual(s.wait_exit(15), 1)
        r, g, b = coordinate_color(*p)
        self.assertIn(b"CL=%d\r\n" % (r | g << 8 | b << 16), self.settings())


if __name__ == "__main__":
    unittest.main()
