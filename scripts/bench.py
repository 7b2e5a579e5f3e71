#!/usr/bin/env python3
"""Runs every benchmark program of build/bench on Xvfb, then measures the running
program: its frames per second, how fast its view follows the pointer, and its
start-up. Extra arguments go to the benchmark programs (for instance
--benchmark_filter=Magnifier)."""
import glob
import re
import os
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("QUENDRIX_BIN", os.path.join(ROOT, "build", "quendrix"))
import harness  # noqa: E402


def run_benchmarks(args):
    s = harness.Session(start_app=False)
    try:
        s.move(700, 520)
        for exe in sorted(glob.glob(os.path.join(ROOT, "build", "bench", "*Bench"))):
            if os.path.basename(exe) == "WaylandBench":
                continue  # runs in the Wayland session below
            print("==", os.path.basename(exe), flush=True)
            subprocess.run([exe, "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"] + args,
                           env=s.env(), check=False)
    finally:
        s.close()


def run_latency():
    s = harness.Session()
    try:
        ox, oy = s.client_origin()
        view = (ox + 3 + 10, oy + 4 + 10)
        s.move(700, 520)
        time.sleep(0.5)
        print("== view latency after a pointer move (second X client, XGetImage polling)", flush=True)
        subprocess.run([os.path.join(ROOT, "build", "bench", "quendrix_latency"), str(view[0]), str(view[1]),
                        "700", "520", "760", "590", "300"], env=s.env(), check=False)
    finally:
        s.close()


def run_frame_rate():
    """Frames per second of the running program with the magnifier on, counted from
    outside over 10 s (each frame is one screen read of its X client), with the pointer
    still and with the pointer circling. Where the X server reports changes, the program
    makes a frame for each change, so the circling pointer's moves are counted too."""
    s = harness.Session()
    try:
        s.move(700, 520)
        time.sleep(0.5)
        counter = os.path.join(ROOT, "build", "bench", "quendrix_frame_count")
        print("== frames per second of the running program (10 s each)", flush=True)
        for label, dancing in (("pointer still", False), ("pointer circling, a move every 2 ms", True)):
            dancer = None
            if dancing:
                dancer = subprocess.Popen([os.path.join(ROOT, "build", "bench", "quendrix_pointer_dance"), "700",
                                           "520", "150", "10"], env=s.env(), stdout=subprocess.PIPE, text=True)
            out = subprocess.run([counter, str(s.app.pid), "1000000000", "10"], env=s.env(), capture_output=True,
                                 text=True).stdout.split()
            frames = int(out[0])
            moves = ""
            if dancer:
                moves = ", %s pointer moves" % dancer.communicate(timeout=30)[0].strip()
            print("%s: %d frames in 10 s: %.0f frames/s%s" % (label, frames, frames / 10.0, moves), flush=True)
    finally:
        s.close()


def run_startup():
    s = harness.Session(start_app=False)
    try:
        p = (700, 520)
        s.move(*p)
        # Where the view will stand: start the program once to learn the window's place.
        s.start_app()
        ox, oy = s.client_origin()
        s.app.terminate()
        s.app.wait(timeout=10)
        view = (ox + 3 + 10, oy + 4 + 10)
        h = 17
        sx = p[0] - h + (2 * 10 + 1) * (2 * h) // 256
        sy = p[1] - h + (2 * 10 + 1) * (2 * h) // 256
        want = "%02X%02X%02X" % harness.coordinate_color(sx, sy)
        print("== start-up", flush=True)
        subprocess.run([os.path.join(ROOT, "build", "bench", "quendrix_startup"), s.exe, str(view[0]), str(view[1]),
                        want, "10"], env=s.env(), cwd=s.tmp, check=False)
    finally:
        s.close()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_below(pid, name):
    """The process of that name among the children of pid (setpriv execs, so it is often
    pid itself)."""
    for p in [pid] + [int(c) for t in glob.glob("/proc/%d/task/*/children" % pid) for c in open(t).read().split()]:
        try:
            with open("/proc/%d/comm" % p) as f:
                if f.read().strip() == name:
                    return p
        except FileNotFoundError:
            pass
    return pid


def x11_latency(s, mode, view, rounds=200):
    """One latency run of quendrix_x11_latency against the view at the screen point view;
    returns its median in microseconds (None when it saw nothing) and prints its line."""

    out = s.run([os.path.join(ROOT, "build", "bench", "quendrix_x11_latency"), mode, str(view[0]), str(view[1]),
                 "700", "520", "760", "590", str(rounds)], check=False, timeout=300).strip()
    print("  " + out, flush=True)
    m = re.search(r"median (\d+) us", out)
    return int(m.group(1)) if m else None


def run_x11_changes():
    """How the view follows the screen on X11, in one session: what the running program
    costs while nothing moves and while a video plays under the pointer, how soon its view
    shows a real pointer move (XTEST), a change of the screen under a still pointer and a
    warped pointer, and the same latencies of a bare busy XCB magnifier loop
    (quendrix_bare_view) in the same place right after."""
    bench = os.path.join(ROOT, "build", "bench")
    s = harness.Session()
    try:
        xvfb = s.procs[0].pid
        ox, oy = s.client_origin()
        view = (ox + 3, oy + 4)
        s.move(700, 520)
        time.sleep(1)
        print("== X11: cost while the pointer and the screen stand still, the window active (10 s)", flush=True)
        a0, x0, t0 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        time.sleep(10)
        a1, x1, t1 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        print("quendrix %.1f %% of a core, Xvfb %.1f %%" % (100 * (a1 - a0) / (t1 - t0), 100 * (x1 - x0) / (t1 - t0)),
              flush=True)

        print("== X11: the same with the pointer resting over another client's window, which takes its motion "
              "(the program checks where the pointer is every 16 ms)", flush=True)
        other = harness.OtherClient(s, 600, 400, 300, 300)
        other.fill((90, 90, 90))
        s.move(750, 550)
        time.sleep(1)
        a0, x0, t0 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        time.sleep(10)
        a1, x1, t1 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        print("quendrix %.1f %% of a core, Xvfb %.1f %%" % (100 * (a1 - a0) / (t1 - t0), 100 * (x1 - x0) / (t1 - t0)),
              flush=True)
        other.p.stdin.close()
        other.p.wait(timeout=10)
        s.move(700, 520)
        time.sleep(0.5)

        print("== X11: cost while a video plays under the pointer (640 x 480, 30 pictures a second, 10 s)",
              flush=True)
        video = subprocess.Popen([os.path.join(bench, "quendrix_paint_window"), "380", "280", "640", "480"],
                                 env=s.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        video.stdout.readline()
        time.sleep(0.5)
        a0, x0, t0 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        video.stdin.write("video 30 10\n")
        video.stdin.flush()
        video.stdout.readline()
        a1, x1, t1 = cpu_seconds(s.app.pid), cpu_seconds(xvfb), time.time()
        video.stdin.write("quit\n")
        video.stdin.flush()
        video.wait(timeout=10)
        print("quendrix %.1f %% of a core, Xvfb %.1f %%" % (100 * (a1 - a0) / (t1 - t0), 100 * (x1 - x0) / (t1 - t0)),
              flush=True)

        print("== X11: view latency, quendrix (a second X client polling one view pixel; 200 rounds each)",
              flush=True)
        ours = {m: x11_latency(s, m, view) for m in ("xtest", "change", "warp")}
        print("== X11: a pointer warped over a window that takes its motion (seen by the check every 16 ms; "
              "100 rounds)", flush=True)
        x11_latency(s, "warp-window", view, 100)
        s.app.terminate()
        s.app.wait(timeout=10)
        print("== X11: view latency, the bare busy XCB loop in the same place", flush=True)
        bare = subprocess.Popen([os.path.join(bench, "quendrix_bare_view"), str(view[0]), str(view[1])], env=s.env(),
                                stdout=subprocess.PIPE, text=True)
        s.procs.append(bare)
        bare.stdout.readline()
        time.sleep(0.5)
        floor = {m: x11_latency(s, m, view) for m in ("xtest", "change", "warp")}
        bare.kill()
        bare.wait()
        print("== X11: quendrix's latency over the bare loop's", flush=True)
        for m in ("xtest", "change", "warp"):
            if ours[m] and floor[m]:
                print("  %s: %.2f x (%d / %d us)" % (m, ours[m] / floor[m], ours[m], floor[m]), flush=True)
    finally:
        s.close()


def run_wayland():
    """On the headless Wayland session of the tests: the program's share of a frame, how
    fast its view follows the pointer next to the bare reader's, and what it costs while
    nothing moves."""
    import wayland
    bench = os.path.join(ROOT, "build", "bench")
    latency = os.path.join(bench, "quendrix_portal_latency")
    s = wayland.WaylandSession()
    try:
        s.show_picture()
        print("== Wayland: the program's share of a frame (buffer arrival to view on the X server)", flush=True)
        b = s.start_client("bench", [os.path.join(bench, "WaylandBench"), "--benchmark_repetitions=3",
                                     "--benchmark_report_aggregates_only=true"])
        b.popen.wait(timeout=300)
        print("\n".join(b.lines()), flush=True)

        print("== Wayland: view latency after a pointer move, the program and the bare reader on the same moves "
              "(a second X client polling; 60 rounds)", flush=True)
        s.start_app()
        s.activate()
        reader = s.start_reader("--window")
        rwin = reader.wait_line(r"window (\S+)").group(1)
        time.sleep(1)
        out = s.run([latency, "700", "520", "760", "590", "60", "%s:3:4" % s.window, "%s:0:0" % rwin], check=False,
                    timeout=300)
        print(out.replace(s.window + ":3:4", "quendrix").replace(rwin + ":0:0", "bare reader").strip(), flush=True)
        s.end(reader)

        print("== Wayland: cost while the pointer and the screen stand still (10 s)", flush=True)
        s.move(640, 480)
        time.sleep(2)
        app = process_below(s.app.popen.pid, "quendrix")
        mutter = s.mutter.popen.pid
        a0, m0, t0 = cpu_seconds(app), cpu_seconds(mutter), time.time()
        time.sleep(10)
        a1, m1, t1 = cpu_seconds(app), cpu_seconds(mutter), time.time()
        print("quendrix %.1f %% of a core, mutter %.1f %%" % (100 * (a1 - a0) / (t1 - t0), 100 * (m1 - m0) / (t1 - t0)),
              flush=True)
    finally:
        s.close()


def run_windows():
    """The Windows program under Wine, beside a bare Win32 window in the same session: one
    live frame with the pointer moving against a bare loop of GetCursorPos and StretchBlt
    from the screen into a window; the start to the first frame on the screen against the
    bare window's; the size of quendrix.exe."""
    import wine
    build = os.path.join(ROOT, "build-windows")
    exe, bench, bare = (os.path.join(build, p) for p in ("quendrix.exe", "bench/windows_bench.exe",
                                                         "bench/bare_window.exe"))
    if not all(os.path.isfile(p) for p in (exe, bench, bare)):
        print("== Windows: no build (scripts/build-windows.sh --tests)", flush=True)
        return

    def windows_path(p):
        return "Z:" + p.replace("/", "\\")

    s = wine.WineSession(start_app=False)
    try:
        s.move(700, 520)
        print("== Windows under Wine: one live frame, the program and the bare loop (microseconds, "
              "medians of five batches of 2000 frames; three rounds)", flush=True)
        for _ in range(3):
            own = float(s.run(["wine", bench, "--frames", "2000"], timeout=300).split()[-1])
            floor = float(s.run(["wine", bare, "--loop", "2000"], timeout=300).split()[-1])
            print("quendrix %.0f, bare %.0f: %.2f x" % (own, floor, own / floor), flush=True)
    finally:
        s.close()
    # Without a window manager, where Wine activates each new window itself: under openbox
    # the program's tool window is not activated at its start (openbox gives the focus to
    # a window kept out of the task bar only when the user asks), and its first live frame
    # would never come.
    print("== Windows under Wine: start to the first live frame on the screen (milliseconds, median of 10)",
          flush=True)
    out = subprocess.run([os.path.join(ROOT, "tests", "windows", "wine-session.sh"), "wine", bench, "--startup",
                          windows_path(exe), windows_path(bare), "10"], capture_output=True, text=True, timeout=600)
    own, floor = (float(v) for v in out.stdout.split()[-2:])
    print("quendrix %.0f, bare window %.0f: %.2f x" % (own, floor, own / floor), flush=True)
    print("== Windows: quendrix.exe %.2f MB" % (os.path.getsize(exe) / 1e6), flush=True)


if __name__ == "__main__":
    run_benchmarks(sys.argv[1:])
    run_frame_rate()
    run_latency()
    run_startup()
    run_x11_changes()
    run_wayland()
    run_windows()
