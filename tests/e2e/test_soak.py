"""The program keeps running for a fixed number of live frames with the magnifier on, the
pointer moving and now and then a pick and a copy, without growing: resident memory,
open files, shared-memory segments and X resources stay where they were after the
warm-up.

Frames are counted from outside by quendrix_frame_count (each frame is one screen read
by the program's X client). QUENDRIX_SOAK_FRAMES sets their number."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SOAK_FRAMES = int(os.environ.get("QUENDRIX_SOAK_FRAMES", "100000"))
WARM_UP_FRAMES = 20000
# Generous: a sanitizer build runs some thousand frames per second on two cores.
FRAME_TIMEOUT_SECONDS = 600
BENCH = os.path.join(os.path.dirname(os.environ.get(
    "QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))), "bench")
DANCER = os.path.join(BENCH, "quendrix_pointer_dance")
FRAME_COUNTER = os.path.join(BENCH, "quendrix_frame_count")


def sanitized(exe):
    """True for a build with AddressSanitizer: its allocator keeps freed memory in a
    quarantine of some hundred megabytes, so resident memory grows by design there, and
    leaks are found by the leak check at exit instead."""
    with open(exe, "rb") as f:
        return b"__asan_init" in f.read()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def shm_segments(pid):
    """Shared-memory segments the process has attached (System V)."""
    count = 0
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            if "SYSV" in line:
                count += 1
    return count


def x_resources(session):
    """The X server's resources, summed over all its clients, by kind."""
    out = session.run(["xrestop", "-b", "-m", "1"], check=False)
    totals = {}
    for line in out.splitlines():
        if ":" not in line:
            continue
        key, value = [p.strip() for p in line.split(":", 1)]
        if key in ("windows", "GCs", "fonts", "pixmaps", "pictures", "glyphsets", "colormaps", "cursors",
                   "unknowns"):
            totals[key] = totals.get(key, 0) + int(value)
    return totals


class SoakTest(unittest.TestCase):
    def test_long_run_with_the_magnifier_on_does_not_grow(self):
        s = harness.Session()
        try:
            pid = s.app.pid
            start = time.time()
            cpu_start = cpu_seconds(pid)
            copies = 0
            moves = 0

            def run_frames(frames):
                """Moves the pointer, picks and copies until the program has drawn FRAMES
                more frames; returns the frames and the seconds they took."""
                nonlocal copies, moves
                counter = subprocess.Popen([FRAME_COUNTER, str(pid), str(frames), str(FRAME_TIMEOUT_SECONDS)],
                                           env=s.env(), stdout=subprocess.PIPE, text=True)
                cycle = 0
                # Rounds of a second: the pointer circles over the screen picture (one
                # move every millisecond: where the X server reports changes, the
                # program makes one frame a move), then stands still for a pick, a
                # snapshot now and then, and a copy of the "#RRGGBB" readout.
                while counter.poll() is None:
                    cycle += 1
                    dance = subprocess.run([DANCER, "800", "560", "200", "1", "1000"], env=s.env(), capture_output=True,
                                           timeout=60)
                    moves += int(dance.stdout or b"0")
                    s.key("ctrl+space" if cycle % 3 == 0 else "space")
                    s.click_client(*harness.WEB_READOUT)
                    copies += 1
                out = counter.communicate()[0].split()
                self.assertEqual(counter.returncode, 0, "the frames did not come in time: %s" % out)
                return int(out[0]), float(out[1])

            run_frames(WARM_UP_FRAMES)
            baseline = (rss_kib(pid), open_files(pid), shm_segments(pid), x_resources(s))
            frames, seconds = run_frames(SOAK_FRAMES)
            time.sleep(1.0)
            end = (rss_kib(pid), open_files(pid), shm_segments(pid), x_resources(s))
            cpu = cpu_seconds(pid) - cpu_start

            self.assertTrue(s.app_alive())
            print("\nsoak: %d frames after %d of warm-up (%.0f frames/s), %.0f s in all, %d pointer moves, "
                  "%.1f s of processor time, %d copies; resident %d -> %d KiB, files %d -> %d, "
                  "shared memory %d -> %d, X resources %s -> %s"
                  % (frames, WARM_UP_FRAMES, frames / max(seconds, 1e-9), time.time() - start, moves, cpu, copies,
                     baseline[0], end[0], baseline[1], end[1], baseline[2], end[2], baseline[3], end[3]),
                  file=sys.stderr)
            # Memory may move by a page or two with the allocator; a leak per frame would
            # grow it by megabytes over this many frames.
            if not sanitized(s.exe):
                self.assertLess(end[0] - baseline[0], 2048)
            self.assertEqual(end[1], baseline[1])
            self.assertEqual(end[2], baseline[2])
            self.assertEqual(end[3], baseline[3])
            # And it still works: a pick (the swatch shows the colour) and a copy.
            want = harness.coordinate_color(700, 520)
            s.pick((700, 520), want=want, timeout=10, interval=0.2, pause=0.3)
            text = s.copy_readout(harness.readout_text(want), timeout=10, interval=0.2)
            self.assertEqual(text, harness.readout_text(want))
            # And it closes cleanly after the long run (with the sanitizers: no leaks).
            s.run(["wmctrl", "-c", harness.TITLE])
            self.assertEqual(s.wait_exit(30), 0)
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
