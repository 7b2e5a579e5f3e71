"""Runs the real quendrix executable on its own X server with a window manager, and the
helpers that every session of the tests shares.

Each Session starts Xvfb on a free display (Xvfb -displayfd), openbox, sets a known
picture as the screen (every pixel's colour encodes its own coordinates), copies the
executable into a fresh temporary directory and starts it there. Tests move the pointer
and press keys with xdotool, read the screen with ImageMagick's import and the clipboard
with xclip. Every process a session started is ended by its id when it closes.

The program is an X11 client on every desktop of the tests (of Xvfb here, of Xwayland in
wayland.py and sway.py), so what the tests do with its windows is written once, in
Desktop, which every session class extends. What needs no session at all is a function
here: the pollers (poll, wait_until, steady) and what the view shows (expected_view_pixel)."""
import os
import re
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
VIEW_CORNERS = ((1, 1), (126, 1), (1, 126), (126, 126))  # the view's corners, one pixel in
CROSS_HAIR_KEPT = ((64, 63), (64, 68))  # where two cross-hair lines meet: not inverted
# The middles of controls, client coordinates of an unscaled window.
WEB_READOUT = (251 + 36, 128 + 9)       # QORLabel8, the "#RRGGBB" readout: a click copies it
RED_HEX_READOUT = (289 + 17, 2 + 9)     # QORLabel15: a click opens the red channel's editor
SWATCH = (136 + 24, 86 + 19)            # QORShape1, which shows the picked colour
SETTINGS_BUTTON = (136 + 24, 128 + 9)   # QORButton4, which opens the settings menu
LENS_BUTTON = (162 + 12, 2 + 12)        # QORButton3, which switches the magnifier
WEB_COLOUR = re.compile(r"#[0-9A-F]{6}")  # what the "#RRGGBB" readout shows
# Where the tests check that a desktop shows the coordinate picture: two opposite corners
# and a point inside.
PICTURE_PROBES = ((0, 0), (SCREEN_W - 1, SCREEN_H - 1), (SCREEN_W // 3, SCREEN_H // 2))


# ---------------------------------------------------------------- polling
# The timeouts are generous: a sanitized build on two cores that also run the X server,
# the window manager and import can take seconds for a repaint.

def poll(read, done=bool, timeout=10, interval=0.1):
    """Calls read() until done(value) holds for its value or timeout seconds have passed;
    returns the last value read, so that a caller that asserts on it shows what was there."""
    deadline = time.time() + timeout
    while True:
        value = read()
        if done(value) or time.time() > deadline:
            return value
        time.sleep(interval)


def wait_until(predicate, timeout=10, interval=0.1):
    """Polls predicate until it holds or timeout seconds have passed; returns whether it
    held."""
    return bool(poll(predicate, bool, timeout, interval))


def steady(read, timeout=10, interval=0.1):
    """Polls read() until two reads in a row agree; returns that value, or None. Two equal
    reads show that no repaint was still on its way."""
    values = []

    def agree():
        values.append(read())
        return len(values) >= 2 and values[-1] == values[-2]
    return values[-1] if wait_until(agree, timeout, interval) else None


# ---------------------------------------------------------------- the picture and the view

def coordinate_color(x, y):
    """The colour of screen pixel (x, y) in the coordinate picture, as (r, g, b)."""
    return (x % 256, y % 256, (x // 256 + 16 * (y // 256)) % 256)


def inverted(c):
    return tuple(255 - v for v in c)


def readout_text(c):
    """What the "#RRGGBB" readout shows, and a click on it copies, for the colour c."""
    return "#%02X%02X%02X" % c


def shows_coordinates(pixel, points=PICTURE_PROBES):
    """Whether a desktop read through pixel(x, y) shows the coordinate picture at the points."""
    return all(pixel(x, y) == coordinate_color(x, y) for x, y in points)


def on_cross_hair(x, y):
    """Whether view pixel (x, y), design pixels, lies on the cross-hair's lines."""
    return x == 64 or y == 63 or (y == 68 and 64 <= x <= 67) or (x == 68 and 64 <= y <= 68)


def view_source(p, zoom, x, y, n=1):
    """The screen pixel that device pixel (x, y) of the view shows, the pointer at p, on a
    window scaled by n: the square of half-width H = (64 // zoom + 1) * n around the
    pointer, stretched onto the view's 128 * n pixels."""
    h = (64 // zoom + 1) * n
    return p[0] - h + (2 * x + 1) * (2 * h) // (256 * n), p[1] - h + (2 * y + 1) * (2 * h) // (256 * n)


def expected_view_pixel(p, zoom, x, y, n=1, screen=(SCREEN_W, SCREEN_H), colour=None, cross_hair=False):
    """The colour of device pixel (x, y) of the view, the pointer at p. By default the screen
    shows the coordinate picture and the view shows black beyond it; colour(sx, sy) gives
    another desktop's pixels instead (monitors with a gap, a screen cast). cross_hair: the
    cross-hair's n-wide lines invert the pixels they cross, where the pixel is on them."""
    sx, sy = view_source(p, zoom, x, y, n)
    if colour is not None:
        c = colour(sx, sy)
    elif 0 <= sx < screen[0] and 0 <= sy < screen[1]:
        c = coordinate_color(sx, sy)
    else:
        c = (0, 0, 0)
    design = (x // n, y // n)
    if cross_hair and on_cross_hair(*design) and design not in CROSS_HAIR_KEPT:
        c = inverted(c)
    return c


def view_points(n=1):
    """Every device pixel of the view of a window scaled by n, row by row."""
    return [(x, y) for y in range(128 * n) for x in range(128 * n)]


def view_matches(pixel, p, zoom, points, **formula):
    """Whether the view, read through pixel(x, y), shows at the points what it shows with
    the pointer at p; formula: the keywords of expected_view_pixel."""
    return all(pixel(x, y) == expected_view_pixel(p, zoom, x, y, **formula) for x, y in points)


def view_differences(pixel, p, zoom, points, **formula):
    """The points where the view, read through pixel(x, y), differs from what it shows with
    the pointer at p, as (x, y, got, want)."""
    wrong = []
    for x, y in points:
        want = expected_view_pixel(p, zoom, x, y, **formula)
        got = pixel(x, y)
        if got != want:
            wrong.append((x, y, got, want))
    return wrong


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
    """A screenshot of the whole screen, or of one window's client area."""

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


class Desktop:
    """What the tests do with the program and its windows, on any of their desktops. The
    program is an X11 client on each (of Xvfb, or of a Wayland desktop's Xwayland), so the
    same X clients reach its windows: xdotool, xwininfo, xprop, import and xclip. A session
    class gives run() (a command as an X client of its display), move() (the desktop's
    pointer), client_pixels() (the main window as the desktop shows it) and app_process()
    (the program's process); self.window is the main window once the program shows it."""

    # ------------------------------------------------------------ the program

    def app_process(self):
        """The program's process as a Popen, or None before it started."""
        raise NotImplementedError

    def ended_early(self):
        """What to say when the program has ended while a test waits for its window, or None
        while it runs."""
        p = self.app_process()
        if p is not None and p.poll() is not None:
            return "quendrix ended early with %s" % p.returncode
        return None

    def app_alive(self):
        p = self.app_process()
        return p is not None and p.poll() is None

    def wait_exit(self, timeout=10):
        """The program's exit code, or None if it still runs after timeout seconds."""
        try:
            return self.app_process().wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    # ------------------------------------------------------------ windows

    def wait_window(self, name, timeout=20):
        """The first visible window whose name matches the regular expression name; raises
        when none shows in time, or at once when the program has ended."""
        found = []

        def shown():
            found[:] = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False).split()
            if not found:
                ended = self.ended_early()
                if ended:
                    raise RuntimeError(ended)
            return bool(found)
        if wait_until(shown, timeout):
            return found[0]
        raise RuntimeError("no window named %r" % name)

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

    def client_origin(self, window=None):
        """The screen position of a window's client area (its inside). Xwayland's root
        spans the whole desktop, so this is the desktop position on a Wayland desktop."""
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

    def client_size(self, window=None):
        """The size of a window's client area, (width, height), or None once it has gone."""
        out = self.run(["xwininfo", "-id", window or self.window], check=False)
        if "Width:" not in out:
            return None
        return int(out.split("Width:")[1].split()[0]), int(out.split("Height:")[1].split()[0])

    def grab_client(self, window=None):
        """The window's client area as the X server has it, or None if it changed size
        between asking for the size and reading it, or went away."""
        size = self.client_size(window)
        if size is None:
            return None
        w, h = size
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

    # ------------------------------------------------------------ what the window shows

    def client_pixels(self):
        """The main window's client area as the desktop shows it now: a function of a
        client pixel (x, y) that gives its colour as (r, g, b)."""
        raise NotImplementedError

    def view_pixels(self):
        """The view as the desktop shows it now: a function of a view pixel (x, y) of an
        unscaled window that gives its colour."""
        client = self.client_pixels()
        return lambda x, y: client(VIEW_RECT[0] + x, VIEW_RECT[1] + y)

    def view_shows(self, p, zoom=4, points=VIEW_CORNERS, timeout=10, interval=0.1, **formula):
        """Whether the view comes, within timeout seconds, to show at the points what it
        shows with the pointer at p; formula: the keywords of expected_view_pixel."""
        return wait_until(lambda: view_matches(self.view_pixels(), p, zoom, points, **formula), timeout, interval)

    def follows(self, *places, zoom=4, points=VIEW_CORNERS, timeout=10, first_timeout=None, **formula):
        """Moves the pointer to each place in turn and waits until the view shows the square
        around it there. Returns None when it did at each place, else the first place where
        it did not. first_timeout: the first place's own timeout, where the view may take
        longer to come (a connection coming back) than it takes to follow the pointer."""
        for i, p in enumerate(places):
            self.move(*p)
            wait = first_timeout if i == 0 and first_timeout is not None else timeout
            if not self.view_shows(p, zoom, points, wait, **formula):
                return p
        return None

    def view_ink(self):
        """The view's pixels that differ from the window's face, as a set of (x, y): a line
        of text, where the view shows one instead of the screen (the coordinate picture
        differs from the face nearly everywhere)."""
        client = self.client_pixels()
        face = client(*FACE_SPOTS[0])
        return frozenset((x, y) for y in range(128) for x in range(128)
                         if client(VIEW_RECT[0] + x, VIEW_RECT[1] + y) != face)

    def swatch(self):
        """The colour the swatch shows: the colour picked last."""
        return self.client_pixels()(*SWATCH)

    # ------------------------------------------------------------ input

    def click_at(self, x, y, button=1):
        """Moves the desktop's pointer there and clicks through the X server's XTEST, which
        gives the click to the X11 window under the pointer."""
        self.move(x, y)
        time.sleep(0.05)
        self.run(["xdotool", "click", str(button)])

    def click_client(self, x, y, button=1):
        ox, oy = self.client_origin()
        self.click_at(ox + x, oy + y, button)

    def key(self, *keys):
        """Keys to the active X11 window, through the X server's XTEST."""
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def activate(self, window=None):
        self.run(["xdotool", "windowactivate", "--sync", window or self.window], check=False)

    def answer(self, window, text=""):
        """Answers a dialog (a prompt, a message box): activates it, types the text, if any,
        and presses Return."""
        self.activate(window)
        if text:
            self.run(["xdotool", "type", "--delay", "50", text])
        self.key("Return")

    def pick(self, p, keys="space", want=None, timeout=5, interval=0.1, pause=0.0):
        """Moves the pointer to p, waits pause seconds, and presses the keys. The program
        reads the pointer when it handles the key, and what comes next (a click on a
        readout) moves the pointer: with want, this polls until the swatch shows that
        colour and returns whether it did."""
        self.move(*p)
        if pause:
            time.sleep(pause)
        self.key(keys)
        return want is None or wait_until(lambda: self.swatch() == want, timeout, interval)

    def open_settings_menu(self):
        """Clicks the settings button and waits for its menu; returns the menu's window, or
        None. Keys reach the menu only once it is mapped and holds the keyboard."""
        self.click_client(*SETTINGS_BUTTON)
        return self.wait_popup()

    def clipboard(self, target=None):
        args = ["xclip", "-selection", "clipboard", "-o"]
        if target:
            args += ["-t", target]
        return self.run(args, binary=True, check=False, timeout=10)

    def copy_readout(self, want=None, timeout=5, interval=0.1, there=False, away=None):
        """Clicks the "#RRGGBB" readout, which copies it, and polls the clipboard until it
        holds want, or without want any "#RRGGBB" text; returns the clipboard's text then,
        or what it held when time ran out. there: the pointer is over the readout already
        and is not moved (the desktop that moves it may be gone). away: a place to move the
        pointer to after the click."""
        if there:
            self.run(["xdotool", "click", "1"])
        else:
            self.click_client(*WEB_READOUT)
        if away is not None:
            self.move(*away)
        return poll(lambda: self.clipboard().decode(errors="replace"),
                    (lambda text: text == want) if want is not None else WEB_COLOUR.fullmatch, timeout, interval)


BENCH = os.path.join(os.path.dirname(os.environ.get(
    "QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))), "bench")


class OtherClient:
    """Another X client of a session (build/bench/quendrix_paint_window): a window of its
    own at (x, y), width by height, that it fills on command, a grab of the pointer, and
    pointer moves through XTEST, as a real pointer device makes them. Each command is done
    by the X server when do() returns."""

    def __init__(self, session, x, y, width, height):
        self.rect = (x, y, width, height)
        self.p = subprocess.Popen([os.path.join(BENCH, "quendrix_paint_window"), str(x), str(y), str(width),
                                   str(height)], env=session.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, start_new_session=True)
        session.procs.append(self.p)
        if not self.p.stdout.readline().startswith("window"):
            raise RuntimeError("the other client did not show its window")

    def do(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()
        answer = self.p.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("%s: %s" % (command, answer))

    def fill(self, colour):
        self.do("fill %02X%02X%02X" % colour)

    def contains(self, x, y):
        left, top, width, height = self.rect
        return left <= x < left + width and top <= y < top + height


class Session(Desktop):
    """The program on its own Xvfb display with openbox."""

    def __init__(self, settings=None, start_app=True, xvfb_args=(), screen=(SCREEN_W, SCREEN_H), depth=24):
        """screen: the size of the X server's screen, (width, height); depth: its bits a
        pixel's colour (16: five, six and five bits, as VNC servers often run)."""
        self.procs = []
        self.app = None
        self.app_log = None
        self.width, self.height = screen
        self.depth = depth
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
                                  "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"]
                                 + extra_args,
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
        if not wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                          check=False), 20):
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

    # How long the program may take to show its window and paint it.
    startup_timeout = 20

    def program(self):
        """The executable that the session copies and runs."""
        return os.environ.get("QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))

    def command(self, exe):
        """The command line that runs the copied executable."""
        return [exe]

    def start_app(self, extra_env=None, wrapper=(), args=(), folder=None, wait=True):
        """wrapper: a command that runs the program, e.g. setpriv to run it as another user.
        args: the program's command line. folder: a folder below the session's (a name,
        as bytes where it is not UTF-8) to copy the program into; it still runs in the
        session's folder. wait: wait for the main window to show."""
        exe = self.program()
        where = os.fsencode(self.tmp)
        if folder is not None:
            where = os.path.join(where, os.fsencode(folder))
            os.makedirs(where, exist_ok=True)
        self.exe = os.path.join(where, os.fsencode(os.path.basename(exe)))
        shutil.copy2(exe, self.exe)
        env = self.env()
        if extra_env:
            env.update(extra_env)
        if self.app_log:
            self.app_log.close()
        self.app_log = open(os.path.join(self.tmp, "quendrix.log"), "wb")
        self.app = subprocess.Popen(list(wrapper) + self.command(self.exe) + list(args), cwd=self.tmp, env=env,
                                    stdout=self.app_log, stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(self.app)
        if wait:
            self.window = self.wait_window(TITLE, self.startup_timeout)
            self.wait_painted(self.startup_timeout)
        return self.app

    def app_process(self):
        return self.app

    def log(self):
        """What the program has written to its standard output and error."""
        self.app_log.flush()
        with open(os.path.join(self.tmp, "quendrix.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def wait_idle(self, seconds=0.6):
        """A plain pause, for the few places that have no state to poll for."""
        time.sleep(seconds)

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

    def client_pixels(self):
        # Read from the whole screen: what the user sees there, also while the window
        # changes its size.
        shot = self.screenshot()
        ox, oy = self.client_origin()
        return lambda x, y: shot.pixel(ox + x, oy + y)

    # ------------------------------------------------------------ input

    def move(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])
