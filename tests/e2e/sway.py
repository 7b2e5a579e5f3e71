"""A headless sway desktop with the desktop's real portals, for the end-to-end tests.

sway runs on wlroots' headless backend with one output of harness.SCREEN_W x
harness.SCREEN_H and starts Xwayland when the first X client connects. Beside it run
PipeWire, WirePlumber and a private session bus whose service folder is the system's, so
that the real portals start on demand, as on a desktop: xdg-desktop-portal with its
wlroots backend (screen cast and screenshot, through grim) and its GTK backend (which
brings the Access interface that xdg-desktop-portal 1.16 wants before it offers the
screenshot portal at all). Without the GTK backend (screenshot_portal=False) the desktop
has no screenshot portal, as a bare wlroots desktop has none.

The wlroots backend picks a point with slurp, by hand; a stand-in of the session's own
comes first on the PATH and answers with the point the test chose (pick_at), or cancels
as a user does when none was chosen. No live view is tested: the screen cast itself
does not start here, as the software renderer offers the backend no buffer format it can
stream.

Everything of the desktop runs as the user nobody, with a user's plain PATH and the
stand-in before it (the backend runs grim and slurp through a shell, by name). Xwayland
admits only that user; the session lets root in, so that the tests' own X clients
(xdotool, xwininfo, import, xclip) run as they do on the other sessions. Every process is ended by its id when
the session closes: the clients, the services the bus started, sway with its Xwayland,
WirePlumber, PipeWire and the bus."""
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness
import wayland
from wayland import AS_NOBODY, NOBODY

PLAIN_PATH = "/usr/local/bin:/usr/bin:/bin"
SYSTEM_SERVICES = "/usr/share/dbus-1/services"
SYSTEM_PORTALS = "/usr/share/xdg-desktop-portal/portals"
OUTPUT = "HEADLESS-1"  # the name wlroots gives its first headless output
PORTAL = "org.freedesktop.portal.Desktop"
WLR_BACKEND = "org.freedesktop.impl.portal.desktop.wlr"
PORTAL_PATH = "/org/freedesktop/portal/desktop"

# Activation from the system's service folder: the portals start when first asked for,
# each as the desktop would start it.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# No bar, no key bindings, no wallpaper: nothing runs that the session did not start.
SWAY_CONFIG = """xwayland enable
output %s mode %dx%d position 0 0
""" % (OUTPUT, harness.SCREEN_W, harness.SCREEN_H)

# The backend streams the one output without asking which.
PORTAL_WLR_CONFIG = """[screencast]
chooser_type=none
output_name=%s
""" % OUTPUT

# What the backend's colour picker runs as `slurp -p`: the point the test chose, in
# slurp's own format ("X,Y 1x1"); with none, nothing and a failure, as when the user
# cancels.
SLURP = """#!/bin/sh
exec cat "%s" 2>/dev/null
"""


def _state(pid):
    """(state, process group) of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return fields[0], int(fields[2])


def _gone(pid):
    st = _state(pid)
    return st is None or st[0] == "Z"


def group_members(pgid):
    """The live processes of a process group."""
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = _state(int(name))
            if st and st[0] != "Z" and st[1] == pgid:
                pids.append(int(name))
    return pids


def end_pids(pids, timeout=10):
    """Ends processes by their ids: SIGTERM, and SIGKILL for those still there after timeout."""
    for sig, wait in ((signal.SIGTERM, timeout), (signal.SIGKILL, 5)):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        if harness.wait_until(lambda: all(_gone(p) for p in pids), wait, 0.05):
            return


class SwaySession(wayland.WaylandSession):
    """screenshot_portal: whether the desktop offers org.freedesktop.portal.Screenshot (the
    GTK backend is there). pick_at: the point, (x, y), that the desktop's colour picker
    picks; None cancels the pick. settings: the bytes of kestrab4.ini beside the program."""

    def __init__(self, screenshot_portal=True, pick_at=None, settings=None):
        started = time.time()
        self.tmp = tempfile.mkdtemp(prefix="quendrix-sway-")
        os.chown(self.tmp, NOBODY, NOBODY)
        self.runtime = os.path.join(self.tmp, "run")
        self.config = os.path.join(self.tmp, "config")
        self.bin = os.path.join(self.tmp, "bin")
        for folder in (self.runtime, self.config, self.bin):
            os.mkdir(folder, 0o700 if folder == self.runtime else 0o755)
            os.chown(folder, NOBODY, NOBODY)
        self.clients = []
        self.services = []  # in the order they started
        self.portal = None
        self.picture = None
        self.app = None
        self.display = self.wayland_display = self.swaysock = None
        self.sway = self.bus = self.monitor = None
        self.portals = None
        try:
            self._write_user_file(os.path.join(self.bin, "slurp"), SLURP % os.path.join(self.tmp, "slurp-point"),
                                  0o755)
            self.set_pick_point(pick_at)
            self._write_user_file(os.path.join(self.config, "xdg-desktop-portal-wlr", "config"), PORTAL_WLR_CONFIG)
            if not screenshot_portal:
                # xdg-desktop-portal reads its backends from this folder only: the GTK
                # backend stays unknown to it, and its service is never started.
                self.portals = os.path.join(self.tmp, "portals")
                os.mkdir(self.portals)
                shutil.copy(os.path.join(SYSTEM_PORTALS, "wlr.portal"), self.portals)
            if settings is not None:
                self._write_user_file(os.path.join(self.tmp, "kestrab4.ini"), settings)
            self._start_bus()
            self.pipewire = self._start_service("pipewire", ["pipewire"], os.path.join(self.runtime, "pipewire-0"))
            self.wireplumber = self._start_service("wireplumber", ["wireplumber"])
            self._start_sway()
            self._start_wlr_backend()
            self._start_monitor()
            self._start_xwayland()
        except Exception:
            self.close()
            raise
        self.start_seconds = time.time() - started

    def _write_user_file(self, path, content, mode=0o644):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())
        os.chmod(path, mode)
        # The desktop's user owns its files, and the program writes its settings back.
        here = path
        while here != self.tmp:
            os.chown(here, NOBODY, NOBODY)
            here = os.path.dirname(here)

    def set_pick_point(self, point):
        """Sets the point the desktop's colour picker picks next; None makes it cancel."""
        path = os.path.join(self.tmp, "slurp-point")
        if point is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            self._write_user_file(path, "%d,%d 1x1\n" % point)

    # ------------------------------------------------------------ processes

    def _base_env(self):
        e = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                          "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SWAYSOCK", "I3SOCK", "XDG_DATA_DIRS",
                          "XDG_CONFIG_DIRS", "XDG_DESKTOP_PORTAL_DIR")}
        e.update(HOME=self.tmp, USER="nobody", LOGNAME="nobody", PATH=self.bin + ":" + PLAIN_PATH,
                 XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config,
                 DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.runtime, "bus"),
                 # The GTK backend's settings stay at their defaults instead of going to a
                 # dconf service, and it starts no accessibility bus.
                 GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", GTK_A11Y="none")
        if self.portals:
            e["XDG_DESKTOP_PORTAL_DIR"] = self.portals
        return e

    def env(self):
        """The environment of a program in the session, as sway gives it to what it starts."""
        e = self._base_env()
        e.update(DISPLAY=self.display, WAYLAND_DISPLAY=self.wayland_display, SWAYSOCK=self.swaysock,
                 XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")
        return e

    def _start_bus(self):
        config = os.path.join(self.tmp, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % (os.path.join(self.runtime, "bus"), SYSTEM_SERVICES))
        os.chmod(config, 0o644)
        self.bus = self._start_service("bus", ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"],
                                       os.path.join(self.runtime, "bus"))

    def _start_sway(self):
        # Xwayland puts its socket where every X server does; the folder is root's to
        # make, as a desktop's start-up does.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        config = os.path.join(self.tmp, "sway.conf")
        self._write_user_file(config, SWAY_CONFIG)
        env = self._base_env()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")
        self.sway = self._start_service("sway", ["sway", "--config", config], env=env)
        pid = self.sway.popen.pid  # setpriv execs sway: the same process
        # The IPC socket comes after the Wayland socket: both are there then.
        self.swaysock = self._wait(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.%d.sock" % pid)),
                                   "IPC socket of sway", self.sway)[0]
        sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
        if len(sockets) != 1:
            raise RuntimeError("no single Wayland socket of sway: %s" % sockets)
        self.wayland_display = os.path.basename(sockets[0])
        # wlroots takes a display number for Xwayland at once, though it starts the
        # server only for the first client: its lock file holds sway's process id.
        self.display = self._wait(lambda: self._x_display_of(pid), "X11 display of sway", self.sway)
        # The activated portals need the desktop's displays, which the bus did not know
        # when it started; without them the wlroots backend ends at once.
        self.run_as_user(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP",
                          "XDG_SESSION_TYPE", "PATH"])

    def _start_wlr_backend(self):
        """xdg-desktop-portal-wlr 0.7 leaves a message unanswered that comes while it starts:
        it takes the message off its bus connection during its start-up, and its loop then
        waits for the connection to bring more. The message that starts it is lost that way
        every time; the portal's first question to it now and then, and then the portal never
        comes up and every call to it times out. Started here, and pinged until it answers
        (each ping wakes it), the backend is in its loop before the portal asks."""
        ping = ["dbus-send", "--session", "--print-reply", "--reply-timeout=250", "--dest=" + WLR_BACKEND,
                PORTAL_PATH, "org.freedesktop.DBus.Peer.Ping"]
        self._wait(lambda: self._as_user(ping).returncode == 0, "answer from the portal's wlroots backend", self.bus,
                   timeout=30)

    @staticmethod
    def _x_display_of(pid):
        for lock in glob.glob("/tmp/.X*-lock"):
            try:
                with open(lock) as f:
                    owner = f.read().strip(" \n\0")  # wlroots ends the number with a NUL
            except OSError:
                continue
            m = re.fullmatch(r"/tmp/\.X(\d+)-lock", lock)
            if m and owner == str(pid):
                return ":" + m.group(1)
        return None

    def _start_xwayland(self):
        """Starts Xwayland through its first client, which lets root in."""
        self._wait(lambda: self._as_user(["xhost", "+si:localuser:root"]).returncode == 0, "Xwayland admitting root",
                   self.sway, timeout=40)
        self._wait(lambda: self.run(["xdpyinfo"], check=False, binary=True), "answer from Xwayland", self.sway)

    def _start_monitor(self):
        """Records every method call on the bus, to see what the program asks the portal."""
        self.monitor = self._spawn("bus-calls", ["dbus-monitor", "--session", "--profile", "type='method_call'"],
                                   self._base_env())
        self.monitor.wait_line(r"#type\t.*")

    def portal_calls(self):
        """The method calls so far to the portal, and to any portal interface whoever
        serves it (the portal calls its backends by their unique names), as
        (interface, member)."""
        calls = []
        for line in self.monitor.lines():
            fields = line.split("\t")
            if len(fields) >= 8 and fields[0] == "mc" and (fields[4] == PORTAL or ".portal." in fields[6]):
                calls.append((fields[6], fields[7]))
        return calls

    def run(self, args, check=True, input=None, binary=False, timeout=30):
        """Runs one of the tests' own X clients, as root."""
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        env["DISPLAY"] = self.display
        r = subprocess.run(args, env=env, input=input, capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, r.stderr.decode(errors="replace")))
        return r.stdout if binary else r.stdout.decode(errors="replace")

    def _as_user(self, args, timeout=30):
        env = self.env() if self.display and self.wayland_display else self._base_env()
        return subprocess.run(AS_NOBODY + list(args), env=env, cwd=self.tmp, capture_output=True, timeout=timeout)

    def run_as_user(self, args, check=True, binary=False, timeout=30):
        """Runs a program as the desktop's user, in the session's environment."""
        r = self._as_user(args, timeout)
        if check and r.returncode != 0:
            # The portals write to the bus's log, which says why one did not answer.
            raise RuntimeError("%s failed: %s\nbus log:\n%s" % (args, r.stderr.decode(errors="replace"),
                                                                 "\n".join(self.bus.lines()[-20:])))
        return r.stdout if binary else r.stdout.decode(errors="replace")

    def swaymsg(self, *args):
        return self.run_as_user(["swaymsg"] + list(args))

    def portal_interfaces(self):
        """The interfaces that the desktop portal offers."""
        xml = self.run_as_user(["dbus-send", "--session", "--print-reply=literal", "--dest=" + PORTAL, PORTAL_PATH,
                                "org.freedesktop.DBus.Introspectable.Introspect"])
        return re.findall(r'<interface name="([^"]+)"', xml)

    def start_app(self, extra_env=None, args=(), wait=True):
        """Copies the program into the session's folder and starts it there as an X11 client
        of Xwayland. wait: wait for the main window to show and paint its face."""
        self.exe = os.path.join(self.tmp, "quendrix")
        shutil.copy2(wayland.QUENDRIX_BIN, self.exe)
        self.app = self.start_client("quendrix", [self.exe] + list(args), extra_env)
        if wait:
            self.window = self.wait_window(harness.TITLE)
            if self.settled_client() is None:
                raise RuntimeError("the main window did not paint its face")
        return self.app

    def end(self, p):
        """Ends a process of the session with its process group; a group whose leader has
        gone may still have members."""
        super().end(p)
        end_pids(group_members(p.popen.pid), 5)

    def close(self):
        for p in reversed(self.clients):
            self.end(p)
        if self.monitor is not None:
            self.end(self.monitor)
        # The bus started the portals and whatever they asked for in its own process
        # group; they end before the desktop they serve.
        if self.bus is not None:
            end_pids([pid for pid in group_members(self.bus.popen.pid) if pid != self.bus.popen.pid])
        for p in reversed(self.services):  # Xwayland is in sway's process group
            self.end(p)
        if self.sway is not None and self.display and self._x_display_of(self.sway.popen.pid) == self.display:
            # sway removes its X lock and socket when it ends in order; after a SIGKILL
            # they stay behind, naming a process that has gone.
            number = self.display[1:]
            for path in ("/tmp/.X%s-lock" % number, "/tmp/.X11-unix/X%s" % number):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ the screen

    def pixel(self, x, y):
        """A pixel of the desktop as grim reads it through sway, as (r, g, b), or None."""
        data = self.run_as_user(["grim", "-g", "%d,%d 1x1" % (x, y), "-t", "ppm", "-"], check=False, binary=True)
        return tuple(data[-3:]) if data.startswith(b"P6") and len(data) >= 3 else None

    def show_picture(self):
        """Shows the coordinate picture over the whole output, as a native Wayland client,
        floating, so that the program's window opens above it, and waits until sway shows it."""
        self.picture = self.start_client("picture", [wayland.WAYLAND_PICTURE], stdin=subprocess.PIPE)
        self.picture.wait_line("shown")
        self.swaymsg("[app_id=quendrix_wayland_picture]", "fullscreen", "disable", ",", "floating", "enable", ",",
                     "border", "none", ",", "resize", "set", str(harness.SCREEN_W), str(harness.SCREEN_H), ",",
                     "move", "position", "0", "0")
        if not harness.wait_until(lambda: harness.shows_coordinates(self.pixel), 15):
            raise RuntimeError("the screen does not show the coordinate picture")

    # ------------------------------------------------------------ input

    def _test_portal(self, method, *args, check=True):
        raise NotImplementedError("the real portals of sway have no test interface (%s)" % method)

    def move(self, x, y):
        """Moves Xwayland's pointer through XTEST, where the tests' clicks and the program's
        pointer queries see it. The desktop's picker takes its point from slurp, not from
        the pointer."""
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def activate(self, window=None):
        """Focuses the window through sway: sway only marks a window urgent when an X
        client asks for it to be activated."""
        self.swaymsg("[id=%d]" % int(window or self.window), "focus")
