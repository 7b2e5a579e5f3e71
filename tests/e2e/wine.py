"""The Windows program, quendrix.exe, under Wine on its own Xvfb display with openbox, for
the end-to-end tests of the Windows build.

A WineSession is a harness.Session (its own X server, openbox, the coordinate picture on
the root window) with a Wine prefix of its own: Wine's clipboard belongs to the first
display that a prefix's wineserver served, so a prefix serves one session only. The
prefix is a copy of a template that is made once (by tests/windows/wine-session.sh,
which links Debian's Wine fonts into it: without them "MS Sans Serif" is DejaVu Sans).
The program is copied into a fresh folder and started with wine; Wine's windows are X11
windows, so everything the tests do with them (pointer, keys, import, xclip) is
harness.Desktop's. WINEPREFIX and DISPLAY are set for every command, and the session
ends its wineserver by its prefix (wineserver -k), never by name.

Wine draws the frame of the main window itself (a tool window gets no frame from the
window manager), so its X window is the whole Windows window: the client area is found
inside it from the window's size. Dialogs have the window manager's frame, and their X
window is their client area."""
import fcntl
import grp
import os
import pwd
import shutil
import subprocess
import tempfile

import harness
from harness import DESIGN_H, DESIGN_W

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINDOWS_EXE = os.environ.get("QUENDRIX_WINDOWS_EXE", os.path.join(ROOT, "build-windows", "quendrix.exe"))
# Kept beside the Windows build, where tests/windows/wine-session.sh keeps it too.
TEMPLATE = os.environ.get("QUENDRIX_WINE_TEMPLATE",
                          os.path.join(os.path.dirname(os.path.abspath(WINDOWS_EXE)), "wine-template"))
WINE_SESSION = os.path.join(ROOT, "tests", "windows", "wine-session.sh")
MESSAGE_TITLE = "^quendrix$"  # the program's message boxes carry its title


def windows_build_present():
    return os.path.isfile(WINDOWS_EXE)


def ensure_template():
    """The template prefix, made once for all sessions of all runs."""
    os.makedirs(os.path.dirname(TEMPLATE), exist_ok=True)
    with open(TEMPLATE + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isfile(os.path.join(TEMPLATE, "system.reg")):
            env = dict(os.environ, QUENDRIX_WINE_TEMPLATE=TEMPLATE)
            subprocess.run([WINE_SESSION, "true"], env=env, check=True, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return TEMPLATE


class WineSession(harness.Session):
    """quendrix.exe under Wine on a display of its own.

    lang: the Unix locale Wine runs in, which decides the language of Wine's own dialogs.
    user: a user other than the session's to run Wine as (the prefix is then theirs, as
    Wine wants it), so that folders of the session's user are not the program's to write."""

    def __init__(self, settings=None, start_app=True, lang="C.UTF-8", user=None,
                 screen=(harness.SCREEN_W, harness.SCREEN_H)):
        self.lang, self.user = lang, user
        self.prefix = None
        self.wrapper = ["setpriv", "--reuid=" + user, "--regid=" + user_group(user), "--clear-groups"] if user else []
        super().__init__(settings=settings, start_app=False, screen=screen)
        try:
            self._make_prefix()
            if start_app:
                self.start_app()
        except BaseException:
            self.close()
            raise

    # ------------------------------------------------------------ processes

    def env(self):
        e = super().env()
        e.pop("LC_ALL", None)
        e.pop("LANGUAGE", None)
        # No .NET or browser engine to install, no menu entries for the desktop.
        e.update(LANG=self.lang, WINEDEBUG="-all", WINEARCH="win64", WINEPREFIX=os.path.join(self.tmp, "prefix"),
                 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        if self.user:
            e["HOME"] = os.path.join(self.tmp, "home")
        return e

    def _make_prefix(self):
        template = ensure_template()
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cp", "-a", template, prefix], check=True)
        # The name of the template's server folder: without it, this prefix's wineserver
        # makes a folder of its own, which the session removes when it closes.
        try:
            os.remove(os.path.join(prefix, "wineserver"))
        except FileNotFoundError:
            pass
        if self.user:
            os.chmod(self.tmp, 0o755)
            home = os.path.join(self.tmp, "home")
            os.makedirs(home, exist_ok=True)
            subprocess.run(["chown", "-R", "%s:%s" % (self.user, user_group(self.user)), prefix, home], check=True)
        self.prefix = prefix

    def wine(self, args, check=True, timeout=60):
        """A command of Wine's (wineboot, wineserver) in the session's prefix, as the
        session's Wine user."""
        return self.run(self.wrapper + list(args), check=check, timeout=timeout)

    def drive_c(self, *parts):
        """A path on the prefix's drive C:, as the Unix path."""
        return os.path.join(self.tmp, "prefix", "drive_c", *parts)

    # Wine starts its services with the first program of a prefix, and a loaded machine
    # takes its time.
    startup_timeout = 40

    def program(self):
        return WINDOWS_EXE

    def command(self, exe):
        return ["wine", exe]

    def start_app(self, extra_env=None, wrapper=(), args=(), folder=None, wait=True):
        """As a Session's; folder may also be an absolute path (in the prefix's drive C:,
        say), and Wine runs as the session's Wine user."""
        return super().start_app(extra_env, self.wrapper + list(wrapper), args, folder, wait)

    def end_session(self):
        """The end of the Windows session, as Wine plays it: every top-level window gets
        WM_QUERYENDSESSION and WM_ENDSESSION."""
        self.wine(["wineboot", "--end-session"])

    def close(self):
        if self.prefix and os.path.isdir(self.prefix):
            server = None
            try:
                with open(os.path.join(self.prefix, "wineserver")) as f:
                    server = f.read().strip()
            except OSError:
                pass
            try:
                self.wine(["wineserver", "-k"], check=False, timeout=30)
            except subprocess.TimeoutExpired:
                pass
            if server and os.path.basename(server) == server and server.startswith("wine-"):
                shutil.rmtree(os.path.join(tempfile.gettempdir(), server), ignore_errors=True)
        super().close()

    # ------------------------------------------------------------ the main window

    def window_geometry(self, window=None):
        """The X window's place and size, (x, y, width, height): under Wine the whole
        Windows window, frame included, where Wine draws the frame."""
        out = self.run(["xwininfo", "-id", window or self.window])
        x = int(out.split("Absolute upper-left X:")[1].split()[0])
        y = int(out.split("Absolute upper-left Y:")[1].split()[0])
        return x, y, int(out.split("Width:")[1].split()[0]), int(out.split("Height:")[1].split()[0])

    def wine_frame(self, window=None):
        """The width of the frame that Wine draws around a window's client area, at its
        sides and at the bottom, and at the top (the caption bar's side); (0, 0) where the
        window manager frames the window. Only the main window's client size is known
        here: Windows' frames have equal sides and bottom, and the top takes the rest."""
        window = window or self.window
        out = self.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False)
        extents = [int(v) for v in out.split("=")[1].replace(",", " ").split()] if "=" in out else []
        if any(extents) or window != getattr(self, "window", None):
            return 0, 0
        _, _, w, h = self.window_geometry(window)
        n = max(1, w // DESIGN_W)
        side = (w - DESIGN_W * n) // 2
        return side, h - DESIGN_H * n - side

    def frame_origin(self, window=None):
        if self.wine_frame(window) == (0, 0):
            return super().frame_origin(window)
        return self.window_geometry(window)[:2]

    def client_origin(self, window=None):
        x, y, _, _ = self.window_geometry(window)
        side, top = self.wine_frame(window)
        return x + side, y + top

    def client_size(self, window=None):
        try:
            _, _, w, h = self.window_geometry(window)
            side, top = self.wine_frame(window)
        except (RuntimeError, IndexError):
            return None
        return w - 2 * side, h - top - side

    def grab_client(self, window=None):
        window = window or self.window
        try:
            side, top = self.wine_frame(window)
        except (RuntimeError, IndexError):
            return None
        size = self.client_size(window)
        if size is None:
            return None
        w, h = size
        data = self.run(["import", "-window", window, "-crop", "%dx%d+%d+%d" % (w, h, side, top), "+repage",
                         "-depth", "8", "rgb:-"], binary=True, check=False)
        return harness.Shot(data, w, h) if len(data) == w * h * 3 else None


def user_ids(user):
    """The user's id and primary group id, by the user's name."""
    entry = pwd.getpwnam(user)
    return entry.pw_uid, entry.pw_gid


def user_group(user):
    """The name of the user's primary group."""
    return grp.getgrgid(user_ids(user)[1]).gr_name
