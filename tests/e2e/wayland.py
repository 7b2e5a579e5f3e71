"""A headless Wayland session like GNOME's, for the end-to-end tests.

mutter runs headless with one virtual monitor of harness.SCREEN_W x SCREEN_H (or the
monitors a test asks for, side by side from the left) and starts Xwayland; a private session bus, PipeWire and WirePlumber run beside it, and the tests'
own desktop portal (quendrix_portal_service) stands in for the desktop's: it hands out
mutter's screen cast and plays the user's answer to its dialog. The program under test stays an X11 client of
mutter's Xwayland, as on a real Wayland desktop. Everything runs as the user nobody, as a
desktop session runs as its user. Every process is ended by its id when the session
closes: the clients first (mutter then ends at once instead of after its 15 s grace),
then the portal, mutter, WirePlumber, PipeWire and the bus. What the tests do with the
program's windows through X11 (the view, clicks, keys, the clipboard) is harness.Desktop's.

Faults of a real desktop can be played: the portal stopped and started again, PipeWire or
WirePlumber ended and started again, a monitor turned (mutter ends every screen cast then).

mutter renders in software and grows while a view repaints continuously: keep runs short."""
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
NOBODY = 65534
QUENDRIX_BIN = os.environ.get("QUENDRIX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "quendrix"))
_BUILD = os.path.dirname(os.path.abspath(QUENDRIX_BIN))
PORTAL_SERVICE = os.environ.get("QUENDRIX_PORTAL_SERVICE", os.path.join(_BUILD, "tests", "quendrix_portal_service"))
WAYLAND_PICTURE = os.environ.get("QUENDRIX_WAYLAND_PICTURE", os.path.join(_BUILD, "tests", "quendrix_wayland_picture"))
PORTAL_READER = os.environ.get("QUENDRIX_PORTAL_READER", os.path.join(_BUILD, "bench", "quendrix_portal_reader"))

# No service activation: nothing may start behind the session's back (the accessibility
# bus, dconf), so that every process of the session is one it started and ends.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Process:
    """A process of the session with its standard output and error in a log file."""

    def __init__(self, popen, log):
        self.popen, self.log = popen, log

    def lines(self):
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def wait_line(self, pattern, start=0, timeout=20):
        """The first line from line number start on that matches the regular expression,
        as a match object."""
        ended = False

        def found():
            nonlocal ended
            ended = self.popen.poll() is not None  # before reading, so that no last line is missed
            for line in self.lines()[start:]:
                m = re.fullmatch(pattern, line)
                if m:
                    return m
            return None
        m = harness.poll(found, lambda m: m or ended, timeout, 0.02)
        if m:
            return m
        raise RuntimeError("no %r from %s (%s):\n%s" % (
            pattern, os.path.basename(self.log), "ended with %s" % self.popen.returncode if ended else
            "still running", "\n".join(self.lines()[-20:])))


class WaylandSession(harness.Desktop):
    """answer: what the portal's user says to the screen cast dialog ("grant" or "refuse").
    cursor_metadata: False plays a wlroots desktop (sway), whose screen cast offers no
    pointer metadata. keep_tokens: the portal keeps its restore tokens in a file of the session,
    so that a restarted portal still knows them. monitors: the sizes of mutter's virtual
    monitors, (width, height) each, the first one the primary. portal_options: more options
    of the portal service (see portal_service.cpp), kept for each start of the portal."""

    def __init__(self, answer="grant", cursor_metadata=True, keep_tokens=False, settings=None,
                 monitors=((harness.SCREEN_W, harness.SCREEN_H),), portal_options=()):
        self.tmp = tempfile.mkdtemp(prefix="quendrix-wl-")
        os.chown(self.tmp, NOBODY, NOBODY)
        self.runtime = os.path.join(self.tmp, "run")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, NOBODY, NOBODY)
        self.cursor_metadata = cursor_metadata
        self.tokens = os.path.join(self.tmp, "portal-tokens") if keep_tokens else None
        self.monitors = list(monitors)
        self.portal_options = list(portal_options)
        self.clients = []
        self.services = []  # in the order they started
        self.portal = None
        self.picture = None
        self.app = None
        self.display = None
        try:
            self._start_bus()
            self.pipewire = self._start_pipewire()
            self.wireplumber = self._start_service("wireplumber", ["wireplumber"])
            self._start_mutter()
            self.start_portal(answer)
        except Exception:
            self.close()
            raise
        if settings is not None:
            path = os.path.join(self.tmp, "kestrab4.ini")
            with open(path, "wb") as f:
                f.write(settings)
            os.chown(path, NOBODY, NOBODY)  # the program runs as nobody and writes it back

    # ------------------------------------------------------------ processes

    def _base_env(self):
        e = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                          "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")}
        e.update(HOME=self.tmp, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                 DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.runtime, "bus"),
                 # mutter's settings stay at their defaults instead of going to a dconf service.
                 GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
        return e

    def env(self):
        """The environment of a program in the session, as a desktop gives it."""
        e = self._base_env()
        e.update(DISPLAY=self.display, XAUTHORITY=self.xauthority, WAYLAND_DISPLAY=self.wayland_display,
                 XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME" if self.cursor_metadata else "sway")
        return e

    def _spawn(self, name, args, env, stdin=None):
        log = os.path.join(self.tmp, name + ".log")
        n = 1
        while os.path.exists(log):
            n += 1
            log = os.path.join(self.tmp, "%s-%d.log" % (name, n))
        with open(log, "wb") as f:
            p = subprocess.Popen(AS_NOBODY + list(args), env=env, cwd=self.tmp, stdin=stdin, stdout=f,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        return Process(p, log)

    def _wait(self, predicate, what, process, timeout=20):
        """predicate's value once it holds; raises when it does not in time, or at once when
        the process that should bring it has ended."""
        value = harness.poll(predicate, lambda v: v or process.popen.poll() is not None, timeout, 0.05)
        if not value:
            raise RuntimeError("no %s:\n%s" % (what, "\n".join(process.lines()[-20:])))
        return value

    def _start_service(self, name, args, ready_path=None, env=None):
        p = self._spawn(name, args, env or self._base_env())
        self.services.append(p)
        if ready_path:
            self._wait(lambda: os.path.exists(ready_path), ready_path, p)
        return p

    def _start_pipewire(self):
        socket = os.path.join(self.runtime, "pipewire-0")
        if os.path.exists(socket):
            os.remove(socket)  # a killed PipeWire leaves it behind
        return self._start_service("pipewire", ["pipewire"], socket)

    def _replace_service(self, old, new):
        """Puts a restarted service in the place of the ended one, so that the session still
        ends them in the reverse order of their start."""
        self.services.pop()  # _start_service appended it
        self.services[self.services.index(old)] = new
        return new

    def stop_pipewire(self):
        """Ends PipeWire, as a crash does. WirePlumber loses its PipeWire with it and ends by
        itself; returns whether it did (within a few seconds)."""
        self.end(self.pipewire)
        try:
            self.wireplumber.popen.wait(timeout=10)
            return True
        except subprocess.TimeoutExpired:
            return False

    def start_pipewire(self):
        """Starts PipeWire again after stop_pipewire, and WirePlumber with it (ended first
        if it still ran), as a desktop's service manager does."""
        old = self.pipewire
        self.pipewire = self._replace_service(old, self._start_pipewire())
        old_wp = self.wireplumber
        self.end(old_wp)
        self.wireplumber = self._replace_service(old_wp, self._start_service("wireplumber", ["wireplumber"]))

    def restart_pipewire(self):
        """Ends PipeWire and starts it again at once (WirePlumber with it); returns whether
        WirePlumber had ended by itself."""
        ended = self.stop_pipewire()
        self.start_pipewire()
        return ended

    def restart_wireplumber(self):
        """Ends WirePlumber alone and starts it again."""
        old = self.wireplumber
        self.end(old)
        self.wireplumber = self._replace_service(old, self._start_service("wireplumber", ["wireplumber"]))

    def _start_bus(self):
        config = os.path.join(self.tmp, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % os.path.join(self.runtime, "bus"))
        self._start_service("bus", ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"],
                            os.path.join(self.runtime, "bus"))

    def _start_mutter(self):
        # Xwayland puts its socket where every X server does; the folder is root's to
        # make, as a desktop's start-up does.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        args = ["mutter", "--headless", "--wayland"]
        for w, h in self.monitors:
            args += ["--virtual-monitor", "%dx%d" % (w, h)]
        self.mutter = self._start_service("mutter", args)
        x = self._wait(lambda: re.search(r"Using public X11 display (:\d+)", "\n".join(self.mutter.lines())),
                       "X11 display from mutter", self.mutter)
        wl = self._wait(lambda: re.search(r"Using Wayland display name '([^']+)'", "\n".join(self.mutter.lines())),
                        "Wayland display from mutter", self.mutter)
        self.display, self.wayland_display = x.group(1), wl.group(1)
        self.xauthority = self._wait(lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")),
                                     "Xauthority of Xwayland", self.mutter)[0]
        self._wait(lambda: self.run(["xdpyinfo"], check=False, binary=True), "answer from Xwayland", self.mutter)

    def start_portal(self, answer="grant"):
        """Starts the desktop portal, in place of the one running; it serves once mutter's
        streams of its own run."""
        self.stop_portal()
        args = [PORTAL_SERVICE, "--answer=" + answer] + self.portal_options
        if not self.cursor_metadata:
            args.append("--no-cursor-metadata")
        if self.tokens:
            args.append("--tokens=" + self.tokens)
        self.portal = self._spawn("portal", args, self._base_env())
        self.portal.wait_line("ready", timeout=30)

    def stop_portal(self):
        """Ends the desktop portal, as a crash or an update of the desktop's portal does:
        its name leaves the bus, and mutter ends the screen casts it made."""
        if self.portal is not None:
            self.end(self.portal)
            self.portal = None

    def portal_serving_again(self, start, timeout=30):
        """Waits until the portal, after mutter ended its own session (from line number start
        of its log on), has made a new one and serves the tests again."""
        self.portal.wait_line("mutter closed the portal's own session", start, timeout)
        self.portal.wait_line("serving again", start, timeout)

    def dialogs(self):
        """How often the running portal has asked its user."""
        return self.portal.lines().count("dialog")

    def start_client(self, name, args, extra_env=None, stdin=None):
        env = self.env()
        env.update(extra_env or {})
        p = self._spawn(name, args, env, stdin)
        self.clients.append(p)
        return p

    def show_picture(self):
        """Shows the coordinate picture full screen, as a native Wayland client, and waits
        until the screen cast shows it (mutter fades new windows in)."""
        self.picture = self.start_client("picture", [WAYLAND_PICTURE], stdin=subprocess.PIPE)
        self.picture.wait_line("shown")
        repaint = time.time() + 1

        def shown():
            nonlocal repaint
            if harness.shows_coordinates(self.pixel):
                return True
            if time.time() > repaint:
                self.repaint_picture()
                repaint = time.time() + 1
            return False
        if not harness.wait_until(shown, 15, 0.05):
            raise RuntimeError("the screen does not show the coordinate picture")

    def repaint_picture(self):
        """Paints the picture again. mutter 43's screen cast can miss the last frames of a
        change (the fade-in of a window, say), and then keeps showing the old picture until
        something changes on the screen again."""
        self.picture.popen.stdin.write(b"\n")
        self.picture.popen.stdin.flush()

    def pixel(self, x, y):
        """A pixel of the desktop as the screen cast shows it, as (r, g, b), or None while
        no frame has come."""
        reply = self._test_portal("Pixel", "int32:%d" % x, "int32:%d" % y, check=False)
        if not reply:
            return None
        value = int(reply.split()[-1])
        return (value >> 16, value >> 8 & 0xff, value & 0xff)

    def start_reader(self, *args):
        """The bare portal reader (--probe or --window)."""
        return self.start_client("reader", [PORTAL_READER] + list(args))

    def run(self, args, check=True, input=None, binary=False, timeout=30):
        r = subprocess.run(AS_NOBODY + list(args), env=self.env() if self.display else self._base_env(), input=input,
                           capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, r.stderr.decode(errors="replace")))
        return r.stdout if binary else r.stdout.decode(errors="replace")

    def start_app(self, extra_env=None, args=(), wait=True):
        """Copies the program into the session's folder and starts it there as an X11 client
        of Xwayland. wait: wait for the main window to show."""
        self.exe = os.path.join(self.tmp, "quendrix")
        shutil.copy2(QUENDRIX_BIN, self.exe)
        self.app = self.start_client("quendrix", [self.exe] + list(args), extra_env)
        if wait:
            self.window = self.wait_window(harness.TITLE)
            time.sleep(0.6)
        return self.app

    def app_log(self):
        return "\n".join(self.app.lines())

    def app_process(self):
        return self.app.popen if self.app is not None else None

    def ended_early(self):
        said = super().ended_early()
        return said and "%s:\n%s" % (said, self.app_log())

    def end(self, p):
        """Ends a process of the session with its process group."""
        for sig, wait in ((signal.SIGTERM, 20), (signal.SIGKILL, 5)):
            try:
                os.killpg(p.popen.pid, sig)
            except ProcessLookupError:
                pass  # the whole group has ended
            try:
                p.popen.wait(timeout=wait)
                break
            except subprocess.TimeoutExpired:
                pass
        if p.popen.stdin:
            p.popen.stdin.close()

    def close(self):
        for p in reversed(self.clients):
            self.end(p)
        if self.portal is not None:
            self.end(self.portal)
        for p in reversed(self.services):  # Xwayland is in mutter's process group
            self.end(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ the screen

    def screenshot(self, window=None):
        """The window's client area, read from Xwayland; the root window of Xwayland shows
        nothing of the Wayland clients."""
        window = window or self.window
        out = self.run(["xwininfo", "-id", window])
        width = int(out.split("Width:")[1].split()[0])
        height = int(out.split("Height:")[1].split()[0])
        data = self.run(["import", "-window", window, "-depth", "8", "rgb:-"], binary=True)
        return harness.Shot(data, width, height)

    def client_pixels(self):
        # From the window itself: the root window of Xwayland shows nothing.
        return self.screenshot().pixel

    # ------------------------------------------------------------ input

    def _test_portal(self, method, *args, check=True):
        return self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                         "/org/quendrix/TestPortal", "org.quendrix.TestPortal." + method] + list(args), check=check)

    def move(self, x, y):
        """Moves the desktop's pointer; X11 pointer warps do not reach the compositor."""
        self._test_portal("MovePointer", "double:%d" % x, "double:%d" % y)

    def compositor_click(self, x, y, button=0x110):
        """A click of the desktop's mouse (BTN_LEFT) at a desktop position: it reaches
        the Wayland window there as well as an X11 one."""
        self.move(x, y)
        time.sleep(0.05)
        self._test_portal("Click", "int32:%d" % button)

    def compositor_key(self, keysym):
        """A key pressed on the desktop's keyboard; it goes to the focused window, Wayland or X11."""
        self._test_portal("KeyPress", "uint32:%d" % keysym)

    def display_state(self):
        """mutter's DisplayConfig state, as gdbus prints it."""
        return self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                         "/org/gnome/Mutter/DisplayConfig", "--method",
                         "org.gnome.Mutter.DisplayConfig.GetCurrentState"])

    def turn_monitor(self, transform):
        """Gives the first monitor another orientation through mutter's DisplayConfig, as
        the desktop's display settings do (transform 0 normal, 1 to 3 a quarter turn each,
        4 to 7 flipped; the configuration lasts until mutter ends). A headless mutter 43
        has one mode a virtual monitor and no scale but 1, so the transform is the change it
        takes. A quarter turn (1 or 3, from 0) changes the monitor's size: mutter then ends
        every screen cast, their streams first (a reader's stream goes to paused, without an
        error), then their sessions (Closed), and says MonitorsChanged last. A half turn or a
        flip keeps the size, and the screen casts go on."""
        state = self.display_state()
        serial = re.match(r"\(uint32 (\d+),", state).group(1)
        logical = []
        x = 0
        for i, (w, h) in enumerate(self.monitors):
            t = transform if i == 0 else 0
            logical.append("(%d, 0, 1.0, uint32 %d, %s, [('Meta-%d', '%dx%d@60.000', @a{sv} {})])" % (
                x, t, "true" if i == 0 else "false", i, w, h))
            x += h if i == 0 and t % 2 else w
        self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                  "/org/gnome/Mutter/DisplayConfig", "--method", "org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig",
                  serial, "1", "[%s]" % ", ".join(logical), "@a{sv} {}"])

    def revoke(self):
        """Takes the screen away from the program: the portal closes its started sessions.
        Returns how many it closed."""
        return int(self._test_portal("Revoke").split()[-1])

    def drop_casts(self):
        """Ends mutter's screen casts of the program's sessions without a word to the program,
        as KDE's portal does when its backend ends. Returns how many it ended."""
        return int(self._test_portal("DropCasts").split()[-1])

    def set_clipboard(self, text):
        """Puts text on the clipboard, from a client of the session that holds it until
        another takes the clipboard."""
        holder = self.start_client("xclip", ["xclip", "-selection", "clipboard", "-i", "-quiet"],
                                   stdin=subprocess.PIPE)
        holder.popen.stdin.write(text.encode())
        holder.popen.stdin.close()
        if not harness.wait_until(lambda: self.clipboard() == text.encode(), 10, 0.05):
            raise RuntimeError("the clipboard does not take %r" % text)
