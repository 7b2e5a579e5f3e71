"""Runs the real quendrix executable on its own X server with a window manager.

Each Session starts Xvfb on a free display (Xvfb -displayfd), openbox, sets a known
picture as the screen (every pixel's colour encodes its own coordinates), copies the
executable into a fresh temporary directory and starts it there. Tests move the pointer
and press keys with xdotool, read the screen with ImageMagick's import and the clipboard
with xclip. Every process a session started is ended by its id when it closes."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN_W, SCREEN_H = 1280, 1024  # the screen of a session unless it asks for another size
TITLE = "Quendrix by QOR 06/2008"
DESIGN_W, DESIGN_H = 326, 148    # the main window's client area in design pixels
# Places of the client area, in design pixels, where nothing is drawn on the window's
# face: the gap right of the readouts and the gap between the swatch and the titles.
FACE_SPOTS = ((320, 100), (186, 110))
VIEW_RECT = (3, 4, 128, 128)     # the view, design pixels: it repaints all the time


def wait_until(predicate, timeout=10, interval=0.1):
    """Polls predicate until it holds or timeout seconds have passed; returns whether it
    held. The timeouts are generous: a sanitized build on two cores that also run the X
    server, the window manager and import can take seconds for a repaint."""
    deadline = time.time() + timeout
    while True:
        if predicate():
            return True
        if time.time() > deadline:
            return False
        time.sleep(interval)


def coordinate_color(x, y):
    """The colour of screen pixel (x, y) in the coordinate picture, as (r, g, b)."""
    return (x % 256, y % 256, (x // 256 + 16 * (y // 256)) % 256)


def inverted(c):
    return tuple(255 - v for v in c)


def _coordinate_ppm(path, width, height):
    # Built a channel at a time: a large screen has millions of pixels. Red and the low
    # part of blue depend on the column only, green on the row only.
    reds = bytes(x % 256 for x in range(width))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            row = bytearray(3 * width)
            row[0::3] = reds
            row[1::3] = bytes([y % 256]) * width
            row[2::3] = bytes((x // 256 + 16 * (y // 256)) % 256 for x in range(width))
            f.write(row)


class Shot:
    """A screenshot of the whole screen."""

    def __init__(self, data, width=SCREEN_W, height=SCREEN_H):
        assert len(data) == width * height * 3, (len(data), width, height)
        self.data, self.width, self.height = data, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, left, top, width, height):
        return [[self.pixel(left + x, top + y) for x in range(width)] for y in range(height)]


def _without_rect(shot, rect):
    """The shot's size and its pixel data with a rectangle (left, top, width, height) cut out."""
    left, top, width, height = rect
    w = shot.width
    rows = []
    for y in range(shot.height):
        row = shot.data[y * w * 3:(y + 1) * w * 3]
        if top <= y < top + height:
            row = row[:left * 3] + row[(left + width) * 3:]
        rows.append(row)
    return (shot.width, shot.height, b"".join(rows))


class Session:
    def __init__(self, settings=None, start_app=True, xvfb_args=(), screen=(SCREEN_W, SCREEN_H)):
        """screen: the size of the X server's screen, (width, height)."""
        self.procs = []
        self.app = None
        self.app_log = None
        self.width, self.height = screen
        self.tmp = tempfile.mkdtemp(prefix="quendrix-e2e-")
        # A session that fails to start is closed here: the caller has no object to close,
        # and its X server, window manager and folder would outlive the test.
        try:
            self._start_x(list(xvfb_args))
            self._start_wm()
            self.set_root_picture()
            if settings is not None:
                with open(os.path.join(self.tmp, "kestrab4.ini"), "wb") as f:
                    f.write(settings)
            if start_app:
                self.start_app()
        except BaseException:
            self.close()
            raise

    # ------------------------------------------------------------ processes

    def env(self):
        e = dict(os.environ)
        e["DISPLAY"] = self.display
        e.pop("QT_QPA_PLATFORM", None)
        e.pop("WAYLAND_DISPLAY", None)
        e["XDG_SESSION_TYPE"] = "x11"
        e.setdefault("XDG_RUNTIME_DIR", self.tmp)
        e["HOME"] = self.tmp
        e["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        return e

    def _spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _start_x(self, extra_args):
        r, w = os.pipe()
        try:
            p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                  "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"] + extra_args,
                                 pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        finally:
            os.close(w)
        self.procs.append(p)
        number = b""
        deadline = time.time() + 20
        try:
            while not number.endswith(b"\n") and time.time() < deadline:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def _start_wm(self):
        self._spawn(["openbox", "--sm-disable"])
        deadline = time.time() + 20
        while time.time() < deadline:
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            if "window id" in out:
                return
            time.sleep(0.1)
        raise RuntimeError("openbox did not start")

    def run(self, args, check=True, input=None, binary=False, timeout=30):
        r = subprocess.run(args, env=self.env(), input=input, capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, r.stderr.decode(errors="replace")))
        return r.stdout if binary else r.stdout.decode(errors="replace")

    def set_root_picture(self, path=None):
        if path is None:
            # One picture per screen size, shared by the sessions of all test runs.
            path = os.path.join(os.path.dirname(self.tmp),
                                "quendrix-e2e-coordinates-%dx%d.ppm" % (self.width, self.height))
            if not os.path.exists(path):
                tmp = path + ".%d" % os.getpid()
                _coordinate_ppm(tmp, self.width, self.height)
                os.replace(tmp, path)
        self.run(["display", "-window", "root", path], check=False)

    def start_app(self, extra_env=None, wrapper=(), args=(), folder=None, wait=True):
        """wrapper: a command that runs the program, e.g. setpriv to run it as another user.
        args: the program's command line. folder: a folder below the session's (a name
        as bytes, which need not be UTF-8) to copy the program into; it still runs in the
        session's folder. wait: wait for the main window to show."""
        exe = os.environ.get("QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))
        where = os.fsencode(self.tmp)
        if folder is not None:
            where = os.path.join(where, folder)
            os.makedirs(where, exist_ok=True)
        self.exe = os.path.join(where, b"quendrix")
        shutil.copy2(exe, self.exe)
        env = self.env()
        if extra_env:
            env.update(extra_env)
        if self.app_log:
            self.app_log.close()
        self.app_log = open(os.path.join(self.tmp, "quendrix.log"), "wb")
        self.app = subprocess.Popen(list(wrapper) + [self.exe] + list(args), cwd=self.tmp, env=env,
                                    stdout=self.app_log, stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(self.app)
        if wait:
            self.window = self.wait_window(TITLE)
            self.wait_painted()
        return self.app

    def log(self):
        """What the program has written to its standard output and error."""
        self.app_log.flush()
        with open(os.path.join(self.tmp, "quendrix.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def wait_window(self, name, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False).split()
            if out:
                return out[0]
            if self.app is not None and self.app.poll() is not None:
                raise RuntimeError("quendrix ended early with %s" % self.app.returncode)
            time.sleep(0.1)
        raise RuntimeError("no window named %r" % name)

    def wait_idle(self, seconds=0.6):
        """A plain pause, for the few places that have no state to poll for."""
        time.sleep(seconds)

    def visible_windows(self):
        """The program's visible top-level windows other than its main window: menus,
        tooltips, dialogs."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--class", "quendrix"], check=False).split()
        return [w for w in out if w != getattr(self, "window", None)]

    def wait_popup(self, timeout=10):
        """Waits for a popup (menu, tooltip) of the program to be mapped; returns its id
        or None. A mapped menu shows that the click which opens it has been handled: keys
        sent before that reach the main window instead of the menu."""
        found = []

        def shown():
            found[:] = self.visible_windows()
            return bool(found)
        return found[0] if wait_until(shown, timeout) else None

    def grab_client(self, window=None):
        """The window's client area as the X server has it, or None if it changed size
        between asking for the size and reading it, or went away."""
        out = self.run(["xwininfo", "-id", window or self.window], check=False)
        if "Width:" not in out:
            return None
        w, h = int(out.split("Width:")[1].split()[0]), int(out.split("Height:")[1].split()[0])
        data = self.run(["import", "-window", window or self.window, "-depth", "8", "rgb:-"], binary=True,
                        check=False)
        return Shot(data, w, h) if len(data) == w * h * 3 else None

    def settled_client(self, timeout=20):
        """Polls until the main window has painted its face (the face spots show one
        colour, which is not the root picture that shows through an unpainted window)
        and two grabs in a row agree outside the view, which repaints all the time.
        Returns the last grab, or None when that did not happen in time."""
        previous = None
        result = []

        def settled():
            nonlocal previous
            shot = self.grab_client()
            if shot is None or shot.width < DESIGN_W or shot.height < DESIGN_H:
                previous = None
                return False
            n = max(1, shot.width // DESIGN_W)
            try:
                ox, oy = self.client_origin()
            except (RuntimeError, IndexError):
                return False
            spots = [(x * n, y * n) for x, y in FACE_SPOTS]
            colours = {shot.pixel(x, y) for x, y in spots}
            painted = len(colours) == 1 and all(shot.pixel(x, y) != coordinate_color(ox + x, oy + y)
                                                for x, y in spots)
            rest = _without_rect(shot, [v * n for v in VIEW_RECT])
            if painted and previous == rest:
                result.append(shot)
                return True
            previous = rest if painted else None
            return False
        return result[0] if wait_until(settled, timeout, 0.15) else None

    def wait_painted(self, timeout=20):
        """Waits for the main window's first paint (see settled_client); True if it came."""
        return self.settled_client(timeout) is not None

    def face_colour(self):
        """The colour of the main window's face, read once the window has painted."""
        shot = self.settled_client()
        if shot is None:
            raise AssertionError("the main window did not paint its face")
        n = max(1, shot.width // DESIGN_W)
        return shot.pixel(FACE_SPOTS[0][0] * n, FACE_SPOTS[0][1] * n)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(timeout=5)
        if self.app_log:
            self.app_log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ the screen

    def screenshot(self):
        data = self.run(["import", "-window", "root", "-depth", "8", "rgb:-"], binary=True)
        return Shot(data, self.width, self.height)

    def save_screenshot(self, path, crop=None):
        args = ["import", "-window", "root"]
        if crop:
            args += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
        self.run(args + [path])

    def client_origin(self, window=None):
        """The screen position of a window's client area (its inside)."""
        out = self.run(["xwininfo", "-id", window or self.window])
        x = int(out.split("Absolute upper-left X:")[1].split()[0])
        y = int(out.split("Absolute upper-left Y:")[1].split()[0])
        return x, y

    def frame_origin(self, window=None):
        """The screen position of the window's outer frame, as the window manager placed it."""
        x, y = self.client_origin(window)
        out = self.run(["xprop", "-id", window or self.window, "_NET_FRAME_EXTENTS"])
        left, _right, top, _bottom = [int(v) for v in out.split("=")[1].replace(",", " ").split()]
        return x - left, y - top

    # ------------------------------------------------------------ input

    def move(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def click_at(self, x, y, button=1):
        self.move(x, y)
        time.sleep(0.05)
        self.run(["xdotool", "click", str(button)])

    def click_client(self, x, y, button=1):
        ox, oy = self.client_origin()
        self.click_at(ox + x, oy + y, button)

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def activate(self, window=None):
        self.run(["xdotool", "windowactivate", "--sync", window or self.window], check=False)

    def clipboard(self, target=None):
        args = ["xclip", "-selection", "clipboard", "-o"]
        if target:
            args += ["-t", target]
        return self.run(args, binary=True, check=False, timeout=10)

    def app_alive(self):
        return self.app is not None and self.app.poll() is None

    def wait_exit(self, timeout=10):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
