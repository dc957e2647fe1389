"""A private Linux desktop for driving the calculator from outside.

DesktopSession starts, on a display nobody else uses: an Xvfb X server, a D-Bus session bus, the
accessibility (AT-SPI) bus and a window manager (openbox unless another of WINDOW_MANAGERS is
named), all with an isolated HOME and XDG folders, so no setting of the machine or of a real
desktop reaches the program. Calculator starts
the program on that display and finds its window and the window manager's frame around it.

Everything here drives the X server from outside, as a user would: key presses and mouse clicks go
through the XTEST extension (xdotool), window geometry and properties are read with xwininfo and
xprop, and the controls are read over the accessibility bus (see accessibility.py).
"""

import ctypes
import importlib.util
import os
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# The programs the session needs, with the Debian package that brings each.
REQUIRED_TOOLS = {
    "Xvfb": "xvfb",
    "openbox": "openbox",
    "dbus-daemon": "dbus-daemon",
    "dbus-send": "dbus-bin",
    "xdotool": "xdotool",
    "xwininfo": "x11-utils",
    "xprop": "x11-utils",
    "xmodmap": "x11-xserver-utils",
    "wmctrl": "wmctrl",
}
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024


class SessionError(RuntimeError):
    pass


class WindowManager:
    """How one X11 window manager is started on a private display: its command (with {tmp}, the
    session's folder, filled in), the Debian package that brings it, the extra environment it
    wants, configuration files it is given (path under HOME: text), and whether it frames
    windows and tells their frame (_NET_FRAME_EXTENTS), which a test then waits for.
    x11_option: the option of argv that makes it an X11 window manager, for a program that is
    a Wayland compositor too; a version that no longer offers it does not run on X11."""

    def __init__(self, argv, package, env=None, files=None, frames=True, x11_option=None):
        self.argv, self.package = argv, package
        self.env = env or {}
        self.files = files or {}
        self.frames = frames
        self.x11_option = x11_option

    def not_on_x11(self):
        """Why the installed version cannot manage an X server, or None when it can: its
        --help lists no x11_option."""
        if self.x11_option is None or shutil.which(self.argv[0]) is None:
            return None
        r = subprocess.run([self.argv[0], "--help"], capture_output=True, text=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        if re.search(rf"^\s*{re.escape(self.x11_option)}\b", r.stdout + r.stderr, re.MULTILINE):
            return None
        return (f"{self.argv[0]} --help offers no {self.x11_option}: this {self.argv[0]} is a "
                "Wayland compositor only")


# An i3 configuration of its own: the packaged one starts a first-run dialog and a bar.
_I3_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans 8
"""

WINDOW_MANAGERS = {
    # openbox runs the --startup command when its start-up is complete (its key bindings
    # grabbed, its theme loaded); before that Alt+F4 or a title bar click may go unanswered.
    "openbox": WindowManager(["openbox", "--sm-disable", "--startup", "touch {tmp}/wm-ready"],
                             "openbox"),
    "xfwm4": WindowManager(["xfwm4", "--compositor=off", "--sm-client-disable"], "xfwm4"),
    "metacity": WindowManager(["metacity", "--sm-disable", "--no-composite"], "metacity"),
    # mutter 49 and later are Wayland compositors only.
    "mutter": WindowManager(["mutter", "--x11", "--sm-disable"], "mutter", x11_option="--x11"),
    # KDE's window manager with its default decoration, Breeze (kwin-style-breeze); no
    # compositing on a virtual screen.
    "kwin_x11": WindowManager(["kwin_x11", "--replace"], "kwin-x11",
                              env={"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb"}),
    "fluxbox": WindowManager(["fluxbox"], "fluxbox"),
    "fvwm": WindowManager(["fvwm"], "fvwm"),
    "icewm": WindowManager(["icewm"], "icewm"),
    # awesome's packaged configuration: floating layout for a new client, a title bar.
    "awesome": WindowManager(["awesome"], "awesome"),
    # A tiling manager: it decides the window's size.
    "i3": WindowManager(["i3", "-c", "{tmp}/home/.config/i3/config"], "i3-wm",
                        files={".config/i3/config": _I3_CONFIG}, frames=False),
}


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _end_with_parent():
    """Runs in a child before exec: the child gets SIGTERM when the test process dies, so a test
    killed on timeout leaves no X server, bus or program behind."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def end_processes(procs, grace=10):
    """Ends each process still running, the last started first: continued (one stopped on
    purpose would never see the signal), asked to terminate, and killed after `grace` s."""
    for proc in reversed(procs):
        if proc.poll() is None:
            proc.send_signal(signal.SIGCONT)
            proc.terminate()
            try:
                proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def missing_tools(window_manager="openbox"):
    """Names of the programs the session needs that are not installed, with their packages."""
    tools = dict(REQUIRED_TOOLS)
    if window_manager:
        wm = (WINDOW_MANAGERS[window_manager] if isinstance(window_manager, str)
              else window_manager)
        tools[wm.argv[0]] = wm.package
    missing = [f"{tool} ({pkg})" for tool, pkg in tools.items() if shutil.which(tool) is None]
    if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
        missing.append(f"{AT_SPI_BUS_LAUNCHER} (at-spi2-core)")
    return missing


def wait_for(predicate, timeout, interval=0.02, what="a condition"):
    """Polls predicate until it returns a true value, which is returned; raises on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def _read_line_from_fd(fd, timeout, what):
    """Reads one line that a child writes to the pipe fd (Xvfb's -displayfd, dbus --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise SessionError(f"{what} did not report in {timeout} s")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise SessionError(f"{what} closed its pipe without reporting")
            data += chunk
    return data.decode().strip()


class DesktopSession:
    """Xvfb + D-Bus session + AT-SPI bus + a window manager, torn down in reverse order by stop().

    window_manager: a name in WINDOW_MANAGERS, a WindowManager, or None for none. dpi: the Xft.dpi resource that
    toolkits read for their scaling (None: unset, the server's 96). screen: its size in pixels;
    depth: its bits per pixel (8 makes a PseudoColor screen)."""

    def __init__(self, window_manager="openbox", accessibility=True, dpi=None,
                 screen=(SCREEN_WIDTH, SCREEN_HEIGHT), depth=24):
        if window_manager is True:
            window_manager = "openbox"
        if isinstance(window_manager, str):
            if window_manager not in WINDOW_MANAGERS:
                raise ValueError(f"unknown window manager {window_manager!r}")
            self.wm = WINDOW_MANAGERS[window_manager]
        else:
            self.wm = window_manager or None
        self.window_manager = window_manager or None
        self.accessibility = accessibility
        self.dpi = dpi
        self.screen = screen
        self.depth = depth
        self.tmp = tempfile.mkdtemp(prefix="ohmcalc-desktop-")
        self.env = {}
        self.display = None
        self._procs = []  # (name, Popen), in start order
        self._base_keycodes = None  # key name: the keycode that has it on its first level

    # -- lifecycle --------------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        missing = missing_tools(self.wm)
        if missing:
            raise SessionError("missing programs: " + ", ".join(missing))
        try:
            self._make_environment()
            self._start_x()
            self._start_dbus()
            if self.accessibility:
                self._start_accessibility_bus()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        end_processes([proc for _, proc in self._procs], grace=5)
        self._procs.clear()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _spawn(self, name, argv, env=None, **kwargs):
        log = open(os.path.join(self.tmp, f"{name}.log"), "wb")
        proc = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, preexec_fn=_end_with_parent, **kwargs)
        log.close()
        self._procs.append((name, proc))
        return proc

    def process(self, name):
        """The process of the session's piece started under `name` ("xvfb", "openbox", ...)."""
        return next(proc for started, proc in self._procs if started == name)

    def log_of(self, name):
        try:
            with open(os.path.join(self.tmp, f"{name}.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    # -- the pieces -------------------------------------------------------------------------

    def _make_environment(self):
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700)
        keep = ("PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                "TMPDIR")
        self.env = {k: os.environ[k] for k in keep if k in os.environ}
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        })

    def _spawn_and_read_line(self, name, argv_with_fd):
        """Starts a server that writes one line (its display or address) to a file descriptor
        it is given, and returns that line."""
        read_fd, write_fd = os.pipe()
        argv = argv_with_fd(write_fd)
        try:
            self._spawn(name, argv, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = -1
            return _read_line_from_fd(read_fd, 20, argv[0])
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)

    def _start_x(self):
        number = self._spawn_and_read_line("xvfb", lambda fd: [
            "Xvfb", "-displayfd", str(fd), "-screen", "0", "{}x{}x{}".format(*self.screen, self.depth),
            "-dpi", "96", "-nolisten", "tcp", "-noreset"])
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        if self.dpi is not None:
            self.x(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                    f"Xft.dpi:\t{self.dpi}\n"])
        # The first key from the XTEST device makes the server switch the core keyboard's keymap
        # to that device's, which tells every client that the keymap changed. openbox answers
        # by dropping and taking again its key grabs, and a key arriving meanwhile (Alt+F4)
        # would go to the window instead. So the switch is made here, before any client runs.
        self.x(["xdotool", "key", "shift"])

    def _start_dbus(self):
        address = self._spawn_and_read_line("dbus", lambda fd: [
            "dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:dir={self.tmp}",
            f"--print-address={fd}"])
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility_bus(self):
        self._spawn("at-spi", [AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"])

        def bus_answers():
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               env=self.env, capture_output=True, text=True)
            return r.returncode == 0 and "unix:" in r.stdout

        wait_for(bus_answers, 20, 0.05, "the accessibility bus")
        # Qt turns its accessibility bridge on when asked to, without waiting for a screen reader.
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"

    def _start_window_manager(self):
        wm = self.wm
        name = os.path.basename(wm.argv[0])
        for path, text in wm.files.items():
            path = os.path.join(self.env["HOME"], path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        env = dict(self.env, **wm.env)
        argv = [a.replace("{tmp}", self.tmp) for a in wm.argv]
        proc = self._spawn(name, argv, env=env)
        ready = os.path.join(self.tmp, "wm-ready")

        def managed():
            if proc.poll() is not None:
                raise SessionError(f"{name} ended with code {proc.returncode}:\n"
                                   + self.log_of(name))
            if any("{tmp}/wm-ready" in a for a in wm.argv) and not os.path.exists(ready):
                return False
            # EWMH: the manager's check window, which names the manager, on the root window
            # and on itself.
            r = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            m = re.search(r"window id # (0x[0-9a-f]+)", r.stdout)
            if not m:
                return False
            r = self.x(["xprop", "-id", m.group(1), "_NET_SUPPORTING_WM_CHECK"], check=False)
            return m.group(1) in r.stdout

        wait_for(managed, 30, 0.02, f"{name} to manage the screen")

    # -- helpers for tests -----------------------------------------------------------------

    def x(self, argv, check=True, timeout=30, **kwargs):
        """Runs an X client (xdotool, xprop, ...) on this display."""
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout,
                           **kwargs)
        if check and r.returncode != 0:
            raise SessionError(f"{argv!r} failed ({r.returncode}): {r.stderr.strip()}")
        return r

    def xdotool(self, *args, check=True):
        return self.x(["xdotool", *map(str, args)], check=check)

    def key(self, *keys):
        """Presses keys (xdotool key names, chords such as "shift+F10") through the X server, in
        order, each with the modifiers it names and no others."""
        self.xdotool("key", "--clearmodifiers", "--delay", "30", *map(self._physical_key, keys))

    def _physical_key(self, chord):
        """The chord with its key given as the keycode that has that key on its first level.
        For a key name, xdotool also holds down the modifiers of the first entry in the key
        type's map that leads to the key's level. xkeyboard-config 2.48 (sid; not 2.42 of
        trixie) also maps Alt+F1..F12 and Ctrl+F1..F12 to the function keys' first level, so
        xdotool pressed shift+F10 as Shift+Alt+F10. It sends a keycode as it is. A key on no
        first level (KP_Decimal, which needs Num Lock) is left to xdotool, and so are keycodes
        below 10, which xdotool would read as digit keys."""
        if self._base_keycodes is None:
            self._base_keycodes = {}
            for line in self.x(["xmodmap", "-pke"]).stdout.splitlines():
                m = re.match(r"keycode\s+(\d+)\s*=\s*(\S+)", line)
                if m and int(m.group(1)) >= 10:
                    self._base_keycodes.setdefault(m.group(2), m.group(1))
        *modifiers, name = chord.split("+")
        code = self._base_keycodes.get(name)
        return "+".join([*modifiers, code]) if code else chord

    def type_text(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", "20", "--", text)

    def screenshot(self, path):
        """Saves the whole screen as PNG (imagemagick's import)."""
        self.x(["import", "-window", "root", path])


# -- windows ------------------------------------------------------------------------------

def window_info(session, wid):
    """Geometry and parents of an X window: dict(x, y, width, height, parent, root)."""
    out = session.x(["xwininfo", "-id", str(wid)]).stdout
    tree = session.x(["xwininfo", "-children", "-id", str(wid)]).stdout

    def field(name):
        m = re.search(rf"{re.escape(name)}:\s+(-?\d+)", out)
        if not m:
            raise SessionError(f"xwininfo gave no {name!r}: {out}")
        return int(m.group(1))

    root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
    parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
    return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "width": field("Width"), "height": field("Height"),
            "border": field("Border width"), "parent": parent, "root": root}


def frame_of(session, client):
    """The top-level window that holds client on the screen: with a window manager, its frame."""
    wid = client
    while True:
        info = window_info(session, wid)
        if info["parent"] == info["root"]:
            return wid, info
        wid = info["parent"]


def x_property(session, wid, name):
    return session.x(["xprop", "-id", str(wid), name]).stdout.strip()


class Calculator:
    """The calculator started on a DesktopSession, with its window found."""

    def __init__(self, session, exe, locale="ru_RU.UTF-8", env=None, argv0=None, args=(),
                 limits=None):
        self.session = session
        # Resource limits the program starts under ({resource.RLIMIT_NOFILE: 10}: ulimit -n 10),
        # a number for soft and hard alike, as the shell's ulimit sets them, or (soft, hard).
        self.limits = dict(limits or {})
        self.env = dict(session.env)
        # The regional format comes from the locale variables alone.
        for var in ("LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_MESSAGES"):
            self.env.pop(var, None)
        self.env["LC_ALL"] = locale
        self.env["LANG"] = locale
        self.env.update(env or {})
        if "LSAN_OPTIONS" in self.env:
            # Qt's libraries have no frame pointers: only a full unwind reaches the frames
            # that the suppressions name.
            self.env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self.exe = exe
        self.argv0 = argv0
        self.args = list(args)
        self.proc = None
        self.window = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.kill()

    def start(self, timeout=60):
        log_path = os.path.join(self.session.tmp, f"ohmcalc-{time.monotonic_ns()}.log")
        self.log_path = log_path
        with open(log_path, "wb") as log:
            argv = ([self.exe] if self.argv0 is None else [self.argv0]) + self.args
            self.proc = subprocess.Popen(argv, executable=self.exe, env=self.env, stdout=log,
                                         stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                         preexec_fn=self._prepare_child)
        self.window = wait_for(self._find_window, timeout, 0.02, "the calculator's window")
        # The window manager has framed and mapped it when _NET_FRAME_EXTENTS and a mapped frame
        # are there.
        if self.session.wm is not None and self.session.wm.frames:
            wait_for(self._framed, timeout, 0.02, "the window manager to frame the window")
        return self

    def _prepare_child(self):
        _end_with_parent()
        for limit, value in self.limits.items():
            resource.setrlimit(limit, value if isinstance(value, tuple) else (value, value))

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode(errors="replace")
        except (OSError, AttributeError):
            return ""

    def _find_window(self):
        if self.proc.poll() is not None:
            raise SessionError(f"the program ended at start with code {self.proc.returncode}:\n"
                               + self.log())
        r = self.session.xdotool("search", "--onlyvisible", "--pid", self.proc.pid, check=False)
        ids = [int(w) for w in r.stdout.split()]
        return ids[0] if ids else None

    def _framed(self):
        frame, info = frame_of(self.session, self.window)
        if frame == self.window:
            return False
        state = self.session.x(["xwininfo", "-id", str(frame)]).stdout
        extents = x_property(self.session, self.window, "_NET_FRAME_EXTENTS")
        return "IsViewable" in state and "=" in extents

    def frame(self):
        return frame_of(self.session, self.window)

    def client_geometry(self):
        return window_info(self.session, self.window)

    def activate(self):
        self.session.xdotool("windowactivate", "--sync", self.window)
        self.session.xdotool("windowfocus", "--sync", self.window)

    def click(self, client_x, client_y):
        """Clicks at a point of the window's client area (mouse button 1)."""
        g = self.client_geometry()
        self.session.xdotool("mousemove", "--sync", g["x"] + client_x, g["y"] + client_y)
        self.session.xdotool("click", "1")

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=5):
        return self.proc.wait(timeout=timeout)

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise SessionError("no VmRSS")

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# -- a screen reader ----------------------------------------------------------------------

SCREEN_READER_TOOLS = {"orca": "orca", "speech-dispatcher": "speech-dispatcher"}
ESPEAK_NG_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"


def missing_screen_reader_tools():
    missing = [f"{tool} ({pkg})" for tool, pkg in SCREEN_READER_TOOLS.items()
               if shutil.which(tool) is None]
    if not os.access(ESPEAK_NG_MODULE, os.X_OK):
        missing.append(f"{ESPEAK_NG_MODULE} (speech-dispatcher-espeak-ng)")
    return missing


# Punctuation around a word, which each Orca version places as it likes ("... Ома. frame" or
# "... Ома. frame."); inside a word ("3.00", "1.0E+0040") it is part of what is said.
_PHRASE_PUNCTUATION = ".,;:!?()[]{}\"'«»…"


def spoken_words(text):
    """The words of what was said, without the punctuation around them."""
    words = (w.strip(_PHRASE_PUNCTUATION) for w in text.split())
    return [w for w in words if w]


def said_in_order(utterances, *phrases):
    """Whether the utterances, taken as one run of words however Orca split them, hold each
    phrase's words together, the phrases in this order (other words between them)."""
    said = spoken_words(" ".join(utterances))
    at = 0
    for phrase in phrases:
        words = spoken_words(phrase)
        while said[at:at + len(words)] != words:
            if at + len(words) > len(said):
                return False
            at += 1
        at += len(words)
    return True


class PassThrough:
    """How one Orca lets the user give the next key to the application rather than take it as
    its own command: keys that turn Orca's commands off and what Orca says then, and keys that
    turn them on again afterwards (none where they come back by themselves after one key).

    settle_key: a key that Orca only echoes, pressed after the commands are off until Orca has
    spoken of it. An Orca that grabs its command keys on the X server (48 on) says "off" before
    its release of the grabs has left its X connection; a command key pressed at once still goes
    to Orca, about every second time. The echo of a later key shows that Orca has read its X
    connection again, which sends what it had queued."""

    def __init__(self, off_keys, off_said, on_keys=None, on_said=None, settle_key=None):
        self.off_keys, self.off_said = off_keys, off_said
        self.on_keys, self.on_said = on_keys, on_said
        self.settle_key = settle_key


# Orca 48 and later: a toggle of all Orca's command keys, Alt+BackSpace (bypass_mode_manager).
ORCA_BYPASS_MODE = PassThrough(["alt+BackSpace"], "Orca command keys off.",
                               ["alt+BackSpace"], "Orca command keys on.", settle_key="shift")
# Orca before 48: "pass the next command on", Orca+BackSpace, for one key.
ORCA_BYPASS_NEXT_COMMAND = PassThrough(["Insert+BackSpace"], "Bypass mode enabled.")


def orca_pass_through():
    """The installed Orca's way of passing a key on, known by the module that brings it."""
    try:
        toggle = importlib.util.find_spec("orca.bypass_mode_manager") is not None
    except ImportError:  # no Orca package for this Python
        toggle = False
    return ORCA_BYPASS_MODE if toggle else ORCA_BYPASS_NEXT_COMMAND


class ScreenReader:
    """Orca on a DesktopSession, in English, speaking through speech-dispatcher and espeak-ng
    into libao's null output, so that it speaks as it would to a user; what it says is read
    from its debug log (each "SPEECH OUTPUT"). The log goes to a terminal (a pty), which
    Python writes line by line, so every utterance can be read as soon as it is spoken."""

    SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:[\[{].*)?$")
    # Orca names the module it speaks through once it has set it up ("SPEECH: Using speech
    # server factory: speechdispatcherfactory"; "SPEECH MANAGER: ..." from Orca 49 on).
    FACTORY = re.compile(r"Using speech server factory:?\s+(\S+)")

    def __init__(self, session):
        self.session = session
        self.lines = []          # the whole debug log
        self.utterances = []     # what was spoken, in order
        self._lock = threading.Lock()
        self._master = None

    def start(self, timeout=60):
        env = self.session.env
        speechd = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(speechd, exist_ok=True)
        with open(os.path.join(speechd, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "libao"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\n'
                    'DefaultLanguage "en"\n')
        with open(os.path.join(env["HOME"], ".libao"), "w") as f:
            f.write("default_driver=null\n")
        # Orca declines to start while any other Orca of the same user runs anywhere on the
        # machine (it asks pgrep); this one is alone in its private session, so it is given a
        # pgrep that finds none. (Nothing here stops another Orca.)
        shim = os.path.join(self.session.tmp, "orca-bin")
        os.makedirs(shim, exist_ok=True)
        with open(os.path.join(shim, "pgrep"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(shim, "pgrep"), 0o755)
        orca_env = dict(env, PATH=shim + os.pathsep + env.get("PATH", os.defpath))
        # The speech server is started here and waited for: Orca aborts when its whole start
        # takes more than 10 s, and the server it would start itself can take longer than
        # that to come up on a loaded machine.
        self.session._spawn("speech-dispatcher", ["speech-dispatcher", "--run-single",
                                                  "--timeout", "0"], env=env)
        server = os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")

        def accepts():
            with socket.socket(socket.AF_UNIX) as probe:
                return probe.connect_ex(server) == 0
        wait_for(accepts, timeout, 0.05, "speech-dispatcher to accept connections")
        # The terminal stays open on this side too, so that reading it never ends early.
        self._master, self._slave = os.openpty()
        threading.Thread(target=self._read, daemon=True).start()
        self.session._spawn("orca", ["orca", "--debug-file", os.ttyname(self._slave)],
                            env=orca_env)
        # Orca says that it is on once its speech is set up.
        try:
            wait_for(lambda: self.utterances, timeout, 0.05, "Orca to start speaking")
        except TimeoutError:
            raise SessionError(f"Orca did not speak in {timeout} s:\n"
                               + "\n".join(self.log()[-60:])) from None
        factories = [m.group(1) for m in map(self.FACTORY.search, self.log()) if m]
        if not any("speechdispatcher" in f for f in factories):
            raise SessionError(f"Orca speaks through no speech-dispatcher (speech server "
                               f"factories {factories}):\n" + "\n".join(self.log()[-60:]))
        self.pass_through = orca_pass_through()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._lock:
                for raw in complete:
                    line = raw.decode(errors="replace").rstrip("\r")
                    self.lines.append(line)
                    m = self.SPEECH.search(line)
                    if m:
                        self.utterances.append(m.group(1))

    def log(self):
        with self._lock:
            return list(self.lines)

    def spoken(self, since=0):
        """What Orca has said, from the utterance numbered since on."""
        with self._lock:
            return self.utterances[since:]

    def mark(self):
        with self._lock:
            return len(self.utterances)

    def hear(self, since, *phrases, what=None):
        """Waits until Orca has said the phrases in this order since the mark (see
        said_in_order), and returns what it said."""
        return self.wait_for(lambda said: said_in_order(said, *phrases), since,
                             what=what or f"Orca to say {phrases!r}")

    def pass_on(self, *keys):
        """Presses keys that are Orca's own commands so that they reach the focused window:
        Orca's command keys off first, on again after, each step waited for by what Orca says
        of it."""
        way = self.pass_through
        mark = self.mark()
        self.session.key(*way.off_keys)
        self.hear(mark, way.off_said)
        if way.settle_key:
            mark = self.mark()
            self.session.key(way.settle_key)
            self.wait_for(lambda said: said, mark, what=f"Orca to echo {way.settle_key}")
        self.session.key(*keys)
        if way.on_keys:
            mark = self.mark()
            self.session.key(*way.on_keys)
            self.hear(mark, way.on_said)

    def wait_for(self, predicate, since, timeout=15, what="Orca to say something"):
        """Waits until predicate(utterances said since the mark) holds, and returns them."""
        try:
            return wait_for(lambda: (lambda said: said if predicate(said) else None)(
                self.spoken(since)), timeout, 0.05, what)
        except TimeoutError:
            raise AssertionError(f"{what}; Orca said {self.spoken(since)!r}") from None
