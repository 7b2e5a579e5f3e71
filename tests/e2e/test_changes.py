"""How the live view follows the screen on an X server that reports its changes (DAMAGE,
XInput 2.2): it shows every change around the pointer, from other clients' drawing, real
pointer moves, warps and moves during another client's grab, and it reads nothing while
nothing there changes. A view that shows itself runs as it runs on a server without those
reports, where the program repaints without pause.

The program's frames are counted from outside (quendrix_frame_count: every frame reads
the screen once)."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import coordinate_color  # noqa: E402

FRAME_COUNTER = os.path.join(harness.BENCH, "quendrix_frame_count")
PROBES = ((1, 1), (126, 1), (1, 126), (126, 126), (100, 20), (20, 100))


def frames_in(session, seconds, meanwhile=None):
    """The program's screen reads in the next seconds; meanwhile(), if given, runs during
    them."""
    counter = subprocess.Popen([FRAME_COUNTER, str(session.app.pid), "1000000000", str(seconds)], env=session.env(),
                               stdout=subprocess.PIPE, text=True)
    time.sleep(0.2)  # the counter's recording has begun
    if meanwhile:
        meanwhile()
    return int(counter.communicate(timeout=seconds + 30)[0].split()[0])


def main_thread_wakes(pid):
    """How often the program's main thread has gone to sleep and woken again so far."""
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def shows(client, colour):
    """The screen with the other client's window filled with colour."""
    return lambda sx, sy: colour if client.contains(sx, sy) else coordinate_color(sx, sy)


class ChangesTest(unittest.TestCase):
    def setUp(self):
        self.s = harness.Session()
        self.addCleanup(self.s.close)

    def test_another_clients_drawing_in_the_square_shows_and_elsewhere_costs_no_frame(self):
        p = (700, 520)
        self.s.move(*p)
        # The window covers the square's lower right part: the view shows both.
        near = harness.OtherClient(self.s, 705, 530, 60, 60)
        for colour in ((200, 30, 40), (20, 60, 220), (200, 30, 40)):
            near.fill(colour)
            self.assertTrue(self.s.view_shows(p, 4, PROBES, colour=shows(near, colour)),
                            "the view does not show the other window in %s" % (colour,))
        # Nothing moves: no frame, or one that was on its way.
        self.assertLessEqual(frames_in(self.s, 1.0), 1)
        # Another client draws far from the square, 50 times: still no frame.
        far = harness.OtherClient(self.s, 100, 800, 200, 150)

        def draw_far():
            for i in range(50):
                far.fill((i * 5, 255 - i * 5, 128))
                time.sleep(0.015)
        self.assertLessEqual(frames_in(self.s, 1.5, draw_far), 1)
        # And drawing near the pointer again shows at once.
        near.fill((250, 250, 0))
        self.assertTrue(self.s.view_shows(p, 4, PROBES, colour=shows(near, (250, 250, 0))))

    def test_a_stopped_view_lets_nothing_wake_the_program(self):
        p = (700, 520)
        self.s.move(*p)
        other = harness.OtherClient(self.s, 690, 510, 40, 40)

        def busy_screen():
            for i in range(40):
                other.fill((i * 6, 0, 255 - i * 6))
                other.do("move %d %d" % (p[0] + i % 7, p[1]))
                time.sleep(0.02)

        def wakes_during(f):
            before = main_thread_wakes(self.s.app.pid)
            f()
            time.sleep(0.3)
            return main_thread_wakes(self.s.app.pid) - before
        # Live, the program wakes for what happens around the pointer.
        self.assertGreater(wakes_during(busy_screen), 40)
        # Switched off, neither the screen nor the pointer wakes it (a click's own
        # events may come late).
        self.s.click_client(*harness.LENS_BUTTON)
        self.s.move(*p)
        time.sleep(0.5)
        self.assertLessEqual(wakes_during(busy_screen), 3)

    def test_real_moves_warps_and_moves_during_a_grab_reach_the_view(self):
        other = harness.OtherClient(self.s, 300, 300, 200, 200)
        green = (0, 200, 0)
        other.fill(green)
        on_other = shows(other, green)
        # A real move (XTEST) over the root, then one over the other client's window.
        for p in ((800, 600), (310, 310)):
            other.do("move %d %d" % p)
            self.assertTrue(self.s.view_shows(p, 4, PROBES, colour=on_other), "no frame after a move to %s" % (p,))
        # Each real move costs one frame: the readouts that it changed are painted
        # without another (two frames a move would make 20). A read sent ahead for a
        # frame that then reads for itself counts too, now and then.
        def moves():
            for i in range(10):
                other.do("move %d %d" % (800 + 3 * i, 600))
                time.sleep(0.05)
        frames = frames_in(self.s, 1.5, moves)
        self.assertGreaterEqual(frames, 10)
        self.assertLessEqual(frames, 14)
        # Warps (xdotool warps the pointer) within the other window, where no motion
        # reaches the root, and over the root.
        for p in ((320, 305), (490, 495), (900, 700)):
            self.s.move(*p)
            self.assertTrue(self.s.view_shows(p, 4, PROBES, colour=on_other), "no frame after a warp to %s" % (p,))
        # While the other client holds the pointer grabbed, real moves still show.
        other.do("grab")
        try:
            for p in ((650, 450), (305, 490)):
                other.do("move %d %d" % p)
                self.assertTrue(self.s.view_shows(p, 4, PROBES, colour=on_other),
                                "no frame after a move to %s during the grab" % (p,))
        finally:
            other.do("ungrab")


    def test_after_a_change_of_resolution_the_view_is_true_at_the_new_edges_and_still_waits(self):
        # The screen shrinks (another mode, as when a monitor is set to a smaller
        # resolution) and grows back; the root's picture stays where it was.
        small = (1024, 768)
        self.s.run(["xrandr", "--newmode", "quendrix-1024x768", "63.50", "1024", "1072", "1176", "1328", "768", "771",
                    "775", "798", "-hsync", "+vsync"])
        self.s.run(["xrandr", "--addmode", "screen", "quendrix-1024x768"])
        for mode, size in (("quendrix-1024x768", small), ("%dx%d" % (harness.SCREEN_W, harness.SCREEN_H), (harness.SCREEN_W, harness.SCREEN_H))):
            with self.subTest(mode):
                self.s.run(["xrandr", "--output", "screen", "--mode", mode])
                self.s.width, self.s.height = size  # the screenshots' size
                corner = (size[0] - 1, size[1] - 1)
                self.s.move(*corner)
                # Black beyond the screen's new edges, the screen's pixels within them.
                self.assertTrue(self.s.view_shows(corner, 4, PROBES, screen=size),
                                "the view does not show the corner of a %d x %d screen" % size)
                self.assertLessEqual(frames_in(self.s, 1.0), 1, "the view no longer waits for changes")


class SixteenBitServerTest(unittest.TestCase):
    def test_at_sixteen_bits_a_pixel_the_view_follows_changes_and_waits_between_them(self):
        s = harness.Session(depth=16)
        self.addCleanup(s.close)
        p = (700, 520)
        s.move(*p)
        # Colours of full and empty channels are the same at five and six bits.
        for colour, name in (((255, 0, 0), "#ff0000"), ((0, 0, 255), "#0000ff")):
            s.run(["xsetroot", "-solid", name])
            self.assertTrue(s.view_shows(p, 4, PROBES, colour=lambda sx, sy: colour),
                            "the view does not show the root in %s" % name)
        self.assertLessEqual(frames_in(s, 1.0), 1, "the view does not wait for changes")
        # The root drawn in a plaid, the pointer at the corner: the view's square, partly
        # beyond the screen, holds rows of an odd number of pixels.
        s.run(["xsetroot", "-mod", "5", "5", "-fg", "#ff0000", "-bg", "#0000ff"])
        corner = (s.width - 1, s.height - 1)
        s.move(*corner)
        shot = s.screenshot()
        self.assertTrue(s.view_shows(corner, 4, PROBES, colour=lambda sx, sy: shot.pixel(sx, sy)
                                     if 0 <= sx < s.width and 0 <= sy < s.height else (0, 0, 0)),
                        "the view does not show the plaid at the corner")
        s.key("space")
        self.assertTrue(harness.wait_until(lambda: s.swatch() == shot.pixel(*corner)), "Space did not pick the corner")


class ViewOfItselfTest(unittest.TestCase):
    """With the pointer over the view, the square shows the view itself: the picture feeds
    on itself. Where it comes to rest the program stops reading; where the cross-hair's
    inversion keeps it changing, it runs on. Either way the view shows the pictures that it
    shows on a server without DAMAGE, where the program repaints without pause."""

    def pictures(self, xvfb_args, offset):
        """The distinct pictures of the view in six screenshots, and the frames of a second,
        with the pointer at offset from the view's top-left corner."""
        s = harness.Session(xvfb_args=xvfb_args)
        try:
            ox, oy = s.client_origin()
            view = (ox + harness.VIEW_RECT[0], oy + harness.VIEW_RECT[1])
            s.move(view[0] + offset[0], view[1] + offset[1])
            time.sleep(1.5)  # the picture settles into what it becomes
            seen = set()
            for _ in range(6):
                seen.add(tuple(map(tuple, s.screenshot().region(view[0], view[1], 128, 128))))
                time.sleep(0.15)
            return seen, frames_in(s, 1.0)
        finally:
            s.close()

    def test_a_view_of_itself_rests_where_it_rests_and_runs_where_it_changes(self):
        # (110, 20): the square holds part of the view but none of the cross-hair's lines,
        # so the picture converges; (64, 63): the cross-hair lies in the square.
        for offset, still in (((110, 20), True), ((64, 63), False)):
            with self.subTest(offset=offset):
                ours, our_frames = self.pictures([], offset)
                theirs, their_frames = self.pictures(["-extension", "DAMAGE"], offset)
                self.assertGreater(their_frames, 100)  # the reference repaints all the time
                if still:
                    self.assertEqual(ours, theirs)
                    self.assertEqual(len(ours), 1)
                    self.assertLessEqual(our_frames, 1)
                else:
                    self.assertGreater(len(theirs), 1)
                    self.assertTrue(ours <= theirs, "pictures that the repainting program does not show")
                    self.assertGreater(len(ours), 1)
                    self.assertGreater(our_frames, 100)


if __name__ == "__main__":
    unittest.main()
