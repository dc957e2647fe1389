"""The program in GNOME's and KDE's Wayland sessions, each compositor started headless by the test
with Xwayland on, at a scale of 1 and of 2, the program started as those sessions start programs
(XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY and DISPLAY set, no platform named).

It opens through Xwayland: its window is read on the Xwayland display as on any X11 desktop (the
visible outer frame, the caption, the window class that finds the desktop entry, the icon), and
a close request as a task list sends it ends the program with exit code 0. So does every other
way the session closes it: SIGTERM and SIGHUP (the session's end) and, under GNOME, Alt+F4
pressed on the compositor's own keyboard (mutter's key binding closes the active window through
its frame; keys put into Xwayland with xdotool reach the program only, never the compositor).
Named to run on Wayland (QT_QPA_PLATFORM=wayland), it runs there natively instead.

What each session's own services do for X11 programs is done as they do it: GNOME's X settings
service (gsd-xsettings) publishes the scale, which mutter's title bars and the program follow;
Plasma's start-up sets Xft.dpi for a scale that X11 programs "apply themselves" (kwinrc
[Xwayland] Scale).

GNOME's scale changed while the program runs, as Settings changes it (mutter's display
configuration; gsd-xsettings publishes the new scale on mutter's MonitorsChanged, and reads no
scaling-factor key while mutter runs), lays the window out as a start at the new scale does,
its frame's corner kept. Before, the program's new frame was sized for mutter's old title bar
when mutter set the new one after the program had the new scale: at 200 % (222, 102, 1006, 784)
for (221, 139, 1006, 746), back at 100 % (222, 139, 503, 336), in 4 runs of 5.
"""

import configparser
import os
import shutil
import signal
import subprocess
import tempfile

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll
from desktop_session import AT_SPI_BUS_LAUNCHER, _end_with_parent, end_processes, window_info
from e2e_support import protocol

CAPTION = "Пример 1. Расчет силы тока на участке цепи по закону Ома."
APP_ID = "io.github.ohmcalc.Ohmcalc"
GSD_XSETTINGS = "/usr/libexec/gsd-xsettings"
GNOME_LOCALE_SCHEMA = "/usr/share/glib-2.0/schemas/org.gnome.system.locale.gschema.xml"
X_TOOLS = {"xdotool": "xdotool", "xwininfo": "x11-utils", "xprop": "x11-utils",
           "wmctrl": "wmctrl", "dbus-daemon": "dbus-daemon", "Xwayland": "xwayland"}


class Session:
    """A headless compositor with Xwayland on its own D-Bus session bus and private HOME. The
    compositor starts one program of the session's, which writes down the environment it was
    given (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY as the compositor sets them) and then waits on
    a pipe that this side holds open: mutter ends with it."""

    def __init__(self, scale):
        self.scale = scale
        self.tmp = tempfile.mkdtemp(prefix="ohmcalc-wlsession-")
        self.home, self.runtime = os.path.join(self.tmp, "home"), os.path.join(self.tmp, "run")
        for d in (self.home, self.runtime):
            os.makedirs(d, mode=0o700)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        self.procs = []
        self.keep_fd = -1

    def write_config(self, path, text):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def spawn(self, name, argv, env):
        log = open(os.path.join(self.tmp, f"{name}.log"), "wb")
        proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, preexec_fn=_end_with_parent)
        log.close()
        self.procs.append(proc)
        return proc

    def log_of(self, name):
        with open(os.path.join(self.tmp, f"{name}.log"), "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    def start(self, name, argv):
        # A booted system has the X sockets' folder (systemd-tmpfiles); a fresh /tmp may not,
        # and kwin_wayland will not make it.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 f"--address=unix:dir={self.tmp}",
                                 f"--print-address={write_fd}"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                pass_fds=(write_fd,), preexec_fn=_end_with_parent)
        self.procs.append(proc)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = pipe.readline().strip()
        keep = os.path.join(self.tmp, "keep")
        os.mkfifo(keep)
        self.keep_fd = os.open(keep, os.O_RDWR)
        told = os.path.join(self.tmp, "environment")
        starter = os.path.join(self.tmp, "session-start")
        with open(starter, "w") as f:
            f.write(f"#!/bin/sh\nenv -0 > '{told}.new' && mv '{told}.new' '{told}'\n"
                    f"exec cat '{keep}'\n")
        os.chmod(starter, 0o755)
        self.compositor = self.spawn(name, [*argv, starter], self.env)
        self.name = name

        def environment():
            if self.compositor.poll() is not None:
                raise AssertionError(f"{name} ended with {self.compositor.returncode}:\n"
                                     + self.log_of(name))
            return os.path.exists(told)
        e2e.wait_for(environment, 60, 0.05, f"{name} to start its session's program")
        with open(told, "rb") as f:
            given = dict(v.split("=", 1) for v in f.read().decode().split("\0") if "=" in v)
        if not given.get("DISPLAY"):
            raise AssertionError(f"{name} started no Xwayland (DISPLAY is not set):\n"
                                 + self.log_of(name))
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            if given.get(var):
                self.env[var] = given[var]
        e2e.wait_for(lambda: self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                    check=False).returncode == 0, 60, 0.05, "Xwayland to answer")

    def x(self, argv, check=True):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError(f"{argv!r} failed ({r.returncode}): {r.stderr.strip()}")
        return r

    def stop(self):
        if self.keep_fd >= 0:
            os.close(self.keep_fd)
            self.keep_fd = -1
        # kwin_wayland stays when its session's program ends: every process is ended by its id.
        end_processes(self.procs)
        shutil.rmtree(self.tmp, ignore_errors=True)


def wait_for_dpi(session, dpi, what):
    """Waits until the display's resources (RESOURCE_MANAGER) give X11 programs Xft.dpi."""
    # (xprop writes the tab and the line's end as \t and \n.)
    shown = f"Xft.dpi:\\t{dpi}\\n"
    e2e.wait_for(lambda: shown in session.x(["xprop", "-root", "RESOURCE_MANAGER"],
                                            check=False).stdout, 60, 0.05, what)


def start_gnome(scale, room=None):
    """mutter as GNOME's Wayland session runs it, with GNOME's X settings service; its monitor
    has room for a scale of `room` (default: the scale it starts at)."""
    for tool, package in [("mutter", "mutter"), (GSD_XSETTINGS, "gnome-settings-daemon")]:
        if shutil.which(tool) is None:
            raise e2e.unittest.SkipTest(f"{tool} is not installed (package {package})")
    session = Session(scale)
    try:
        # The settings in a key file (GIO's own back end), as dconf would hold them. Below a
        # logical 800 x 480 mutter allows no scale of 2: the monitor grows with the scale.
        size = room or scale
        session.env["GSETTINGS_BACKEND"] = "keyfile"
        session.write_config("glib-2.0/settings/keyfile",
                             f"[org/gnome/desktop/interface]\nscaling-factor=uint32 {scale}\n")
        session.start("mutter", ["mutter", "--wayland", "--headless", "--virtual-monitor",
                                 f"{1280 * size}x{1024 * size}", "--wayland-display",
                                 "wayland-ohm", "--"])
        session.spawn("gsd-xsettings", [GSD_XSETTINGS],
                      dict(session.env, XDG_SESSION_TYPE="wayland"))
        wait_for_dpi(session, 96 * scale, "gsd-xsettings to publish the scale")
    except BaseException:
        session.stop()
        raise
    return session


def start_kde(scale):
    """kwin_wayland as Plasma's Wayland session runs it, X11 programs scaling themselves."""
    installed = shutil.which("kwin_wayland")
    if installed is None:
        raise e2e.unittest.SkipTest("kwin_wayland is not installed (package kwin-wayland)")
    session = Session(scale)
    try:
        # The installed binary carries a file capability that a container may refuse to grant
        # (exec fails: Operation not permitted); a copy has none. It keeps the name, which kwin
        # goes by.
        copy = os.path.join(session.tmp, "bin", "kwin_wayland")
        os.makedirs(os.path.dirname(copy))
        shutil.copy(installed, copy)
        # X11 programs scale themselves (kwin 5: the scale given; kwin 6: the output's).
        session.write_config("kwinrc",
                             f"[Xwayland]\nScale={scale}\nXwaylandClientsScale=true\n")
        # Plasma gives such programs Xft.dpi for the scale: here through ~/.Xresources, which
        # kwin 6 has Xwayland's start-up scripts (/etc/xdg/Xwayland-session.d) merge in last,
        # after the system's resources; kwin 5 runs no such start-up, so the test sets it on
        # the display itself. (Set beside the scripts, it could be lost to an xrdb -merge that
        # read the resources before it.)
        dpi = f"Xft.dpi:\t{96 * scale}\n"
        with open(os.path.join(session.home, ".Xresources"), "w") as f:
            f.write(dpi)
        with open(installed, "rb") as f:
            runs_session_scripts = b"Xwayland-session.d" in f.read()
        session.start("kwin_wayland", [copy, "--virtual", "--xwayland", "--width", "1280",
                                       "--height", "1024", "--scale", str(scale),
                                       "--socket", "wayland-ohm", "--no-lockscreen"])
        if not runs_session_scripts:
            session.x(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                       "RESOURCE_MANAGER", dpi])
        wait_for_dpi(session, 96 * scale, "the session to publish the scale")
    except BaseException:
        session.stop()
        raise
    return session


DESKTOPS = {"GNOME": start_gnome, "KDE": start_kde}

KEYSYM_ALT_L, KEYSYM_F4 = 0xFFE9, 0xFFC1


def session_bus(session):
    """A connection of the test's own to the session's D-Bus bus."""
    from gi.repository import Gio
    return Gio.DBusConnection.new_for_address_sync(
        session.env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


class MutterKeyboard:
    """Keys pressed on mutter's own input, as a keyboard presses them: through its remote
    desktop service, whose session lasts as long as the connection that made it."""

    SERVICE = "org.gnome.Mutter.RemoteDesktop"

    def __init__(self, session):
        self.bus = session_bus(session)
        self.path = self.call("/org/gnome/Mutter/RemoteDesktop", "", "CreateSession")[0]
        self.call(self.path, ".Session", "Start")

    def call(self, path, interface, method, args=None):
        return self.bus.call_sync(self.SERVICE, path, self.SERVICE + interface, method, args,
                                  None, 0, 10000, None).unpack()

    def press(self, *keysyms):
        """Presses the keys in order and lets them go in reverse order (a chord)."""
        from gi.repository import GLib
        for keysym, down in [(k, True) for k in keysyms] + [(k, False) for k in keysyms[::-1]]:
            self.call(self.path, ".Session", "NotifyKeyboardKeysym",
                      GLib.Variant("(ub)", (keysym, down)))

    def close(self):
        self.bus.close_sync(None)


class MutterDisplays:
    """mutter's display configuration, changed as GNOME's Settings (Displays) changes it: the
    scale of the session's one monitor applied through org.gnome.Mutter.DisplayConfig and kept
    (mutter tells MonitorsChanged, on which gsd-xsettings publishes the new scale to X11)."""

    SERVICE = "org.gnome.Mutter.DisplayConfig"
    PATH = "/org/gnome/Mutter/DisplayConfig"
    PERSISTENT = 2

    def __init__(self, session):
        self.bus = session_bus(session)

    def call(self, method, args=None):
        return self.bus.call_sync(self.SERVICE, self.PATH, self.SERVICE, method, args, None, 0,
                                  10000, None).unpack()

    def set_scale(self, scale):
        from gi.repository import GLib
        serial, monitors, _, _ = self.call("GetCurrentState")
        (connector, *_), modes, _ = monitors[0]
        mode = next(m[0] for m in modes if m[6].get("is-current"))
        logical = [(0, 0, float(scale), 0, True, [(connector, mode, {})])]
        self.call("ApplyMonitorsConfig", GLib.Variant(
            "(uua(iiduba(ssa{sv}))a{sv})", (serial, self.PERSISTENT, logical, {})))

    def close(self):
        self.bus.close_sync(None)


def wait_until_active(session, calc, window):
    e2e.wait_for(lambda: calc.running() and f"# {window:#x}" in session.x(
        ["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout, 30, 0.05, "the window to be active")


def press(session, *keys):
    """Keys pressed on the Xwayland display (they reach the active X11 window, not mutter)."""
    session.x(["xdotool", "key", "--clearmodifiers", "--delay", "30", *keys])


def alt_f4(session, calc, window):
    wait_until_active(session, calc, window)
    keyboard = MutterKeyboard(session)
    try:
        keyboard.press(KEYSYM_ALT_L, KEYSYM_F4)
    finally:
        keyboard.close()


def send(sig):
    return lambda session, calc, window: calc.proc.send_signal(sig)


# (how the program is closed, what does it) per desktop. At a session's end the session manager
# sends SIGTERM (systemd a SIGHUP right after it); a hang-up sends SIGHUP.
CLOSINGS = {
    "GNOME": [("SIGTERM", send(signal.SIGTERM)), ("SIGHUP", send(signal.SIGHUP)),
              ("Alt+F4 through mutter", alt_f4)],
    "KDE": [("SIGTERM", send(signal.SIGTERM)), ("SIGHUP", send(signal.SIGHUP))],
}


class Program:
    """The calculator started as the session starts programs; its output kept."""

    def __init__(self, session, exe, desktop, extra=None):
        env = {k: v for k, v in session.env.items() if k != "GSETTINGS_BACKEND"}
        env.update({k: os.environ[k] for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
                    if k in os.environ})
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        env.update({"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": desktop,
                    "LC_ALL": e2e.COMMA_LOCALE, "LANG": e2e.COMMA_LOCALE})
        env.update(extra or {})
        self.session = session
        self.log_path = os.path.join(session.tmp, "ohmcalc.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([exe], env=env, stdout=log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, preexec_fn=_end_with_parent)

    def log(self, tail=4000):
        with open(self.log_path, "rb") as f:
            text = f.read().decode(errors="replace")
        return text[-tail:] if tail else text

    def running(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended with {self.proc.returncode}:\n" + self.log()
                                 + f"\n{self.session.name}'s log:\n"
                                 + self.session.log_of(self.session.name))
        return True

    def x_window(self):
        self.running()
        r = self.session.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                           check=False)
        ids = r.stdout.split()
        return int(ids[0]) if ids else None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def visible_frame(session, window):
    """The client area grown by _NET_FRAME_EXTENTS (the frame the user sees)."""
    client = window_info(session, window)
    extents = session.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).stdout
    if "=" not in extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    return (client["x"] - left, client["y"] - top, client["width"] + left + right,
            client["height"] + top + bottom)


def stored_frame(scale):
    """The outer frame a start at `scale` opens: the stored bounds times the scale."""
    return tuple(round(v * scale) for v in (e2e.FRAME_LEFT, e2e.FRAME_TOP, e2e.FRAME_WIDTH,
                                             e2e.FRAME_HEIGHT))


def startup_wm_class():
    desktop_file = os.environ.get("OHM_DESKTOP_FILE", "")
    if not desktop_file:
        return None
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file, encoding="utf-8")
    return entry["Desktop Entry"]["StartupWMClass"]


class WaylandSessionTest(e2e.unittest.TestCase):

    def setUp(self):
        self.exe = e2e.program()
        missing = [f"{tool} ({package})" for tool, package in X_TOOLS.items()
                   if shutil.which(tool) is None]
        if missing:
            self.skipTest("cannot read windows through Xwayland; missing: " + ", ".join(missing))

    def session(self, desktop, scale):
        session = DESKTOPS[desktop](scale)
        self.addCleanup(session.stop)
        return session

    def check_desktop(self, desktop):
        wm_class = startup_wm_class()
        for scale in (1, 2):
            with self.subTest(desktop=desktop, scale=scale):
                session = self.session(desktop, scale)
                calc = Program(session, self.exe, desktop)
                self.addCleanup(calc.kill)
                window = e2e.wait_for(calc.x_window, 60, 0.05,
                                      "the window on the Xwayland display")
                self.wait_for_frame(session, calc, window, stored_frame(scale))
                self.assertIn(f'"{CAPTION}"', session.x(["xprop", "-id", str(window),
                                                         "_NET_WM_NAME"]).stdout)
                names = session.x(["xprop", "-id", str(window), "WM_CLASS"]).stdout
                if wm_class is not None:
                    # The desktop entry that docks and task managers find from the class.
                    self.assertIn(f'"{wm_class}"', names)
                icon = session.x(["xprop", "-id", str(window), "_NET_WM_ICON"]).stdout
                self.assertIn("Icon (32 x 32)", icon, "the window carries no 32 x 32 icon")
                # Closed as a task list or a pager closes it.
                session.x(["wmctrl", "-i", "-c", str(window)])
                try:
                    code = calc.proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    code = "still running 30 s after _NET_CLOSE_WINDOW"
                self.assertEqual(code, 0, calc.log())

    def wait_for_frame(self, session, calc, window, expected, what="at its place",
                       corner_tolerance=None):
        """Waits until the visible outer frame is `expected` (x, y, width, height), or one of
        the frames of a list, to the pixel at a scale of 1 and within one at another (where a
        ratio of 2 cannot place an odd device pixel), its corner within `corner_tolerance` if
        given; gives it."""
        alternatives = expected if isinstance(expected, list) else [expected]
        tolerance = 0 if alternatives[0][2] == e2e.FRAME_WIDTH else 1
        tolerances = [tolerance] * 4
        if corner_tolerance is not None:
            tolerances[:2] = [corner_tolerance] * 2
        seen = []

        def in_place():
            calc.running()
            seen.append(visible_frame(session, window))
            return seen[-1] is not None and any(
                all(abs(a - b) <= t for a, b, t in zip(seen[-1], frame, tolerances))
                for frame in alternatives)
        try:
            e2e.wait_for(in_place, 30, 0.05, f"the frame {what}")
        except TimeoutError:
            self.fail(f"visible outer frame {seen[-1]} (x, y, width, height), expected "
                      f"{expected} +- {tolerances} ({what})")
        return seen[-1]

    def test_gnome_opens_through_xwayland_in_place(self):
        self.check_desktop("GNOME")

    def test_gnome_scale_changed_while_it_runs(self):
        # GNOME's display scale changed in Settings from 100 % to 200 % and back while the
        # window shows. Each time the window is laid out as a start at the new scale lays it:
        # its visible frame the stored size times the scale, its client area drawn as a start's
        # draws it (so no scroll bar, no fragment of the old scale), and the frame's top-left
        # corner where it was on the screen. mutter's title bar goes from 37 to 74 device pixels
        # and back, told in _NET_FRAME_EXTENTS before or after the program has the new scale.
        for tool in ("import", "compare"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed (package imagemagick)")
        session = start_gnome(1, room=2)
        self.addCleanup(session.stop)
        displays = MutterDisplays(session)
        self.addCleanup(displays.close)

        def started(scale):
            """The program started at the session's scale (`scale`), laid out, its focus on
            «Расчет» (no caret blinking), with the shot of its client area."""
            calc = Program(session, self.exe, "GNOME")
            self.addCleanup(calc.kill)
            window = e2e.wait_for(calc.x_window, 60, 0.05, "the window on the Xwayland display")
            self.wait_for_frame(session, calc, window, stored_frame(scale))
            wait_until_active(session, calc, window)
            press(session, "Tab", "Tab")
            return calc, window, e2e.window_shot(session, window, f"gnome-start-{scale}")

        calc, window, start_shot = started(1)
        shots = {1: start_shot}
        # Where a start put it; at a scale of 2 only an even device pixel can be placed.
        frame = stored_frame(1)
        monitor_width, monitor_height = 1280 * 2, 1024 * 2
        for scale in (2, 1):
            with self.subTest(scale=scale):
                # The caret blinking in the voltage field while the scale changes.
                press(session, "shift+Tab", "shift+Tab")
                displays.set_scale(scale)
                wait_for_dpi(session, 96 * scale, "gsd-xsettings to publish the new scale")
                width, height = e2e.FRAME_WIDTH * scale, e2e.FRAME_HEIGHT * scale
                # The program keeps the corner. mutter 51 (not 43 or 48) then moves the window
                # itself, as it moves every window when a monitor changes: to the same place
                # relative to the room the monitor leaves beside it.
                x, y = frame[:2]
                moved = (round(x * (monitor_width - width) / (monitor_width - frame[2])),
                         round(y * (monitor_height - height) / (monitor_height - frame[3])))
                frame = self.wait_for_frame(
                    session, calc, window, [(x, y, width, height), (*moved, width, height)],
                    f"sized for a scale of {scale}, its corner kept", corner_tolerance=1)
                print(f"scale {scale}: visible frame {frame}")
                press(session, "Tab", "Tab")
                changed = e2e.window_shot(session, window, f"gnome-changed-to-{scale}")
                if scale not in shots:
                    other, other_window, shots[scale] = started(scale)
                    session.x(["wmctrl", "-i", "-c", str(other_window)])
                    self.assertEqual(other.proc.wait(timeout=30), 0, other.log())
                    session.x(["wmctrl", "-i", "-a", str(window)])
                    wait_until_active(session, calc, window)
                self.assertEqual(e2e.differing_pixels(changed, shots[scale]), 0,
                                 f"at a scale of {scale} the window's pixels differ from a "
                                 f"start's: {changed} against {shots[scale]}")

    def test_kde_opens_through_xwayland_in_place(self):
        self.check_desktop("KDE")

    def check_closings(self, desktop):
        session = self.session(desktop, 1)
        for how, close in CLOSINGS[desktop]:
            with self.subTest(desktop=desktop, closed_by=how):
                calc = Program(session, self.exe, desktop)
                self.addCleanup(calc.kill)
                window = e2e.wait_for(calc.x_window, 60, 0.05,
                                      "the window on the Xwayland display")
                e2e.wait_for(lambda: calc.running() and visible_frame(session, window), 30,
                             0.05, "the window framed")
                close(session, calc, window)
                try:
                    code = calc.proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    code = f"still running 30 s after {how}"
                self.assertEqual(code, 0, calc.log())

    def test_gnome_closes_with_exit_code_0_every_way(self):
        self.check_closings("GNOME")

    def test_kde_closes_with_exit_code_0_every_way(self):
        self.check_closings("KDE")

    def test_named_wayland_platform_runs_natively(self):
        # The user's choice: the window is the compositor's to place, and not on the X server.
        session = self.session("GNOME", 1)
        calc = Program(session, self.exe, "GNOME",
                       {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "client"})
        self.addCleanup(calc.kill)
        e2e.wait_for(lambda: calc.running()
                     and f'"{APP_ID}"' in protocol(calc.log(None), "set_app_id"), 60, 0.05,
                     "the window on Wayland")
        self.assertIsNone(calc.x_window(), "a window on the Xwayland display too")
        # Nor is X11's platform library loaded ahead for it.
        with open(f"/proc/{calc.proc.pid}/maps", encoding="utf-8") as maps:
            self.assertNotIn("libQt6XcbQpa", maps.read(), "X11's platform library loaded")


class WaylandSessionScreenReaderTest(e2e.unittest.TestCase):
    """The program in GNOME's session at scale 1, as a screen reader meets it over the session's
    accessibility bus: one session for the class, since a process binds to one bus for good."""

    @classmethod
    def setUpClass(cls):
        cls.exe = e2e.program()
        missing = [f"{tool} ({package})" for tool, package in X_TOOLS.items()
                   if shutil.which(tool) is None]
        if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
            missing.append(f"{AT_SPI_BUS_LAUNCHER} (at-spi2-core)")
        try:
            import pyatspi  # noqa: F401 (only whether it is there)
        except ImportError:
            missing.append("pyatspi (python3-pyatspi)")
        if missing:
            raise e2e.unittest.SkipTest("cannot read the program over AT-SPI; missing: "
                                        + ", ".join(missing))
        cls.session = start_gnome(1)
        cls.addClassCleanup(cls.session.stop)
        # The accessibility library reads the bus's address from the X display first, which
        # mutter's Xwayland opens only with its cookie.
        if cls.session.env.get("XAUTHORITY"):
            os.environ["XAUTHORITY"] = cls.session.env["XAUTHORITY"]
        cls.session.spawn("at-spi", [AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"],
                          cls.session.env)
        # As for a user whose screen reader is on: Qt's accessibility bridge is on from the start.
        cls.a11y = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}

    def reader(self, extra=None):
        calc = Program(self.session, self.exe, "GNOME", dict(self.a11y, **(extra or {})))
        self.addCleanup(calc.kill)
        window = e2e.wait_for(calc.x_window, 60, 0.05, "the window on the Xwayland display")
        return calc, window, AccessibleCalculator(self.session, calc.proc.pid, timeout=30)

    def click_calculate(self, calc, window):
        """A click on "Расчет" with the pointer of the Xwayland display."""
        x, y = e2e.center(e2e.BUTTON1_RECT)
        self.session.x(["xdotool", "mousemove", "--window", str(window), "--sync", str(x),
                        str(y), "click", "1"])

    def test_each_result_is_announced(self):
        calc, window, acc = self.reader()
        shown = []

        def on_showing(event):
            # Other programs of the session send such events too (mutter's frames process,
            # about objects already gone).
            try:
                if (event.detail1 and event.source.getRole() == acc.at.ROLE_NOTIFICATION
                        and event.source.get_process_id() == calc.proc.pid):
                    shown.append(event.source.name)
            except Exception:
                pass
        kind = "object:state-changed:showing"
        acc.at.Registry.registerEventListener(on_showing, kind)
        self.addCleanup(acc.at.Registry.deregisterEventListener, on_showing, kind)
        acc.listen()
        # The start values, 220 V over 100 Ohm, pressed as a screen reader user and as a mouse
        # user presses: each press shows the result again, also when it did not change.
        for how, press in [("accessible action", lambda: acc.press(acc.calculate)),
                           ("click", lambda: self.click_calculate(calc, window))]:
            with self.subTest(pressed_by=how):
                count = len(shown)
                acc.clear_events()
                press()
                poll(lambda: len(shown) > count, 10, "the notification to show")
                acc.sync()
                self.assertEqual(shown[count:], ["2.20"])
                self.assertEqual(acc.result_text(), "2.20")
                names = [name for kind, name in acc.events()
                         if kind == "object:property-change:accessible-name"]
                self.assertEqual(names[-1:], ["2.20"])
        self.assertTrue(calc.running())

    def test_separator_follows_gnome_region_live(self):
        if not os.path.exists(GNOME_LOCALE_SCHEMA):
            self.skipTest("GNOME's schema org.gnome.system.locale (gsettings-desktop-schemas) "
                          "is not installed")
        if shutil.which("gsettings") is None:
            self.skipTest("gsettings is not installed (package libglib2.0-bin)")
        # The program reads the session's settings store (the key file the session keeps, as
        # the session's dconf would be); it starts with the full stop of its process locale.
        calc, _, acc = self.reader({"GSETTINGS_BACKEND": "keyfile",
                                    "LC_ALL": e2e.POINT_LOCALE, "LANG": e2e.POINT_LOCALE})
        self.assertEqual(acc.calculate_with("2.5", "1"), "2.50")
        self.assertEqual(acc.calculate_with("2,5", "1"), AccessibleCalculator.ERROR)

        def region(*args):
            self.session.x(["gsettings", *args])
        self.addCleanup(region, "reset", "org.gnome.system.locale", "region")
        # The region changed in the settings while the program runs, as the settings panel does.
        for value, voltage in [("ru_RU.UTF-8", "2,5"), (None, "2.5")]:
            with self.subTest(region=value):
                if value:
                    region("set", "org.gnome.system.locale", "region", value)
                else:
                    region("reset", "org.gnome.system.locale", "region")
                poll(lambda: calc.running() and acc.calculate_with(voltage, "1") == "2.50", 10,
                     f"{voltage!r} to read as 2.5")


if __name__ == "__main__":
    e2e.main()
