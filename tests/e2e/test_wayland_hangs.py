"""Hung desktop parts on native Wayland (QT_QPA_PLATFORM=wayland), under compositors on a
headless output: a session bus that takes connections and never answers, the accessibility
bus's daemon or the AT-SPI registry stopped when the program starts, and a clipboard holder that
never answers a paste. The bounds are those of X11 (test_silent_buses.py, test_clipboard.py): a
start or a calculation within ALLOWANCE_S of a healthy desktop's, a paste given up after a
second.

Under sway everything goes through the compositor, as a user's input and eyes would: keys typed
on a virtual keyboard (wtype), the window found in sway's tree, the result read from the
screen's pixels (grim), the clipboard held by wl-copy through the data-control protocol that
sway offers. weston offers none of these to a program it did not start: there the start alone
is timed, until the program gives the window its first picture (its protocol log,
WAYLAND_DEBUG).

sway will not run as root: there the compositor, the buses and the program run as an
unprivileged user (under weston too, the same way).
"""

import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

import e2e_support as e2e
from desktop_session import AT_SPI_BUS_LAUNCHER, _end_with_parent, end_processes
from e2e_support import wait_for
from test_silent_buses import FUCHSIA, HungPieces, stopped
from test_wayland import APP_ID, WaylandProgram, wayland_env

# The programs every desktop here needs, and those of each compositor, with their packages.
BUS_TOOLS = {"dbus-daemon": "dbus-daemon", "dbus-send": "dbus-bin"}
SWAY_TOOLS = {"sway": "sway", "swaymsg": "sway", "wtype": "wtype", "grim": "grim",
              "wl-copy": "wl-clipboard", "wl-paste": "wl-clipboard"}
WESTON_TOOLS = {"weston": "weston"}
START_TIMEOUT_S = 120
RESULT_TIMEOUT_S = 60
# What a paste may cost beyond the same keys with an empty clipboard: the second after which it
# gives up on a holder that does not answer, and a second's margin for a loaded machine (as on
# X11, test_clipboard.py). That the toolkit's own text() would wait twice, a second each, is
# told by the reads asked of the holder: one a paste at most.
GIVES_UP_S = 1.0
MARGIN_S = 1.0


class WaylandDesktop:
    """A headless compositor with its own D-Bus session bus and accessibility bus, all run as one
    user (an unprivileged one when the test runs as root: sway will not run as root)."""

    NAME, TOOLS = None, {}

    def __init__(self):
        tools = dict(BUS_TOOLS, **self.TOOLS)
        missing = [f"{tool} ({package})" for tool, package in tools.items()
                   if shutil.which(tool) is None]
        if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
            missing.append(f"{AT_SPI_BUS_LAUNCHER} (at-spi2-core)")
        if os.geteuid() == 0 and shutil.which("setpriv") is None:
            missing.append("setpriv (util-linux)")
        if missing:
            raise e2e.unittest.SkipTest(f"cannot run {self.NAME} and drive it; missing: "
                                        + ", ".join(missing))
        self.user = None
        self.as_user = []
        if os.geteuid() == 0:
            try:
                self.user = pwd.getpwnam("nobody")
            except KeyError:
                raise e2e.unittest.SkipTest("running as root and there is no user 'nobody' "
                                            f"to run {self.NAME} as") from None
            self.as_user = ["setpriv", f"--reuid={self.user.pw_uid}",
                            f"--regid={self.user.pw_gid}", "--clear-groups"]
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="ohmcalc-wlhang-")
        os.chmod(self.tmp, 0o755)
        runtime, home = os.path.join(self.tmp, "run"), os.path.join(self.tmp, "home")
        for d in (runtime, home):
            os.makedirs(d, mode=0o700)
            if self.user is not None:
                os.chown(d, self.user.pw_uid, self.user.pw_gid)
        self.runtime = runtime
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}

    def reachable(self, path):
        return subprocess.run([*self.as_user, "test", "-x", path]).returncode == 0

    def spawn(self, argv, env=None, **kwargs):
        proc = subprocess.Popen([*self.as_user, *argv], env=env or self.env,
                                stdin=subprocess.DEVNULL, preexec_fn=_end_with_parent, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, argv, env=None, **kwargs):
        return subprocess.run([*self.as_user, *argv], env=env or self.env, timeout=30,
                              **kwargs)

    def start(self):
        self.start_buses()
        self.start_compositor()

    def start_buses(self):
        read_fd, write_fd = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                    f"--address=unix:dir={self.runtime}", f"--print-address={write_fd}"],
                   pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            ready, _, _ = select.select([pipe], [], [], 20)
            address = pipe.readline().strip() if ready else ""
        if not address:
            raise AssertionError("dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.spawn([AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "unix:" in self.bus_call("--session", "org.a11y.Bus", "/org/a11y/bus",
                                                  "org.a11y.Bus.GetAddress"),
                 20, 0.05, "the accessibility bus")

    def start_compositor(self):
        raise NotImplementedError

    def stop(self):
        end_processes(self.procs)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def bus_call(self, bus, destination, path, method, *args):
        return self.run(["dbus-send", bus, "--print-reply", f"--dest={destination}", path,
                         method, *args], capture_output=True, text=True).stdout


class SwayDesktop(WaylandDesktop):
    """sway, with a virtual keyboard kept plugged in: a seat without a keyboard gets one with
    each typing tool, and the client binds it too late for the first key."""

    NAME, TOOLS = "sway", SWAY_TOOLS

    def __init__(self):
        super().__init__()
        self.typers = []

    def start_compositor(self):
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            # No X server of sway's own: it would take display :0 from whoever wants it.
            f.write("output HEADLESS-1 resolution 1280x1024\nxwayland disable\n")
        os.chmod(config, 0o644)
        sway_env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        self.compositor = self.spawn(["sway", "-c", config], env=sway_env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def sockets():
            names = os.listdir(self.runtime)
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            display = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            return (ipc[0], display[0]) if ipc and display else None
        ipc, self.display = wait_for(sockets, 20, 0.05, "sway's sockets")
        self.ipc = os.path.join(self.runtime, ipc)
        self.env["WAYLAND_DISPLAY"] = self.display
        # A keyboard that stays: wtype's own sleep, for longer than any test.
        self.spawn(["wtype", "-s", "86400000"])
        wait_for(lambda: "keyboard" in self.swaymsg("-t", "get_seats"), 20, 0.05,
                 "the virtual keyboard on sway's seat")

    def swaymsg(self, *args):
        r = self.run(["swaymsg", "-s", self.ipc, *args], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"swaymsg {args}: {r.stderr}")
        return r.stdout

    def type(self, *args):
        """Types on a virtual keyboard of its own (wtype's arguments: -k KEY, -M/-m MODIFIER),
        which stays plugged in until typed() ends it. A keyboard that leaves makes sway give the
        window the keyboard again, and the clipboard with it as a new offer: a paste still
        reading the offer before would find it gone."""
        self.typers.append(self.spawn(["wtype", *args, "-s", "600000"],
                                      stderr=subprocess.DEVNULL))

    def typed(self):
        """Unplugs the keyboards that type() plugged in (what they typed has been taken)."""
        for typer in self.typers:
            typer.kill()
            typer.wait()
        self.typers.clear()

    def shown(self, program):
        """Once the window is shown with its contents: where its client area lies and the
        result's pixels there (the "..." of the start)."""
        origin = self.client_origin()
        return origin and (lambda pixels: pixels and (origin, pixels))(
            self.fuchsia(origin, RESULT_RECT))

    def keys_reach(self, program):
        """Waits until the compositor has given the window the keyboard."""
        wait_for(lambda: re.search(r"wl_keyboard[@#]\d+\.enter\(", program.log()),
                 RESULT_TIMEOUT_S, 0.02, "the keyboard's focus in the window")

    def client_origin(self):
        """Where the program's client area lies on the output, or None before it is mapped."""
        def walk(node):
            if node.get("app_id") == APP_ID and node.get("visible"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
        node = walk(json.loads(self.swaymsg("-t", "get_tree")))
        if node is None:
            return None
        return (node["rect"]["x"] + node["window_rect"]["x"],
                node["rect"]["y"] + node["window_rect"]["y"])

    def fuchsia(self, origin, rect):
        """The fuchsia pixels in rect of the client area at origin: a set of (x, y)."""
        x, y, w, h = rect
        data = self.run(["grim", "-t", "ppm", "-g", f"{origin[0] + x},{origin[1] + y} {w}x{h}",
                         "-"], capture_output=True, check=True).stdout
        fields = data.split(maxsplit=4)
        width, pixels = int(fields[1]), fields[4]
        return frozenset((i % width, i // width) for i in range(len(pixels) // 3)
                         if tuple(pixels[3 * i:3 * i + 3]) == FUCHSIA)


class WestonDesktop(WaylandDesktop):
    """weston: no virtual keyboard, no clipboard for a program without a focused window, no
    screen's pixels for a program it did not start; the window is seen in what the program
    tells it."""

    NAME, TOOLS = "weston", WESTON_TOOLS

    def start_compositor(self):
        self.display = "wayland-ohm"
        self.compositor = self.spawn(["weston", "--backend=headless-backend.so",
                                      f"--socket={self.display}", "--idle-time=0",
                                      "--width=1280", "--height=1024"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.display)), 20, 0.05,
                 "weston's socket")
        self.env["WAYLAND_DISPLAY"] = self.display

    def shown(self, program):
        """Once the program has given the window its first picture."""
        return re.search(r"->\s.*wl_surface[@#]\d+\.attach\(wl_buffer", program.log())


# Where the result is drawn in the client area (Label4, one line of its font).
RESULT_RECT = (e2e.LABEL4_LEFT, e2e.LABEL4_TOP, 80, 24)
TAB_TAB_SPACE = ("-k", "Tab", "-k", "Tab", "-k", "space")


class Shown:
    """The calculator started on the desktop, timed until its window is shown (see the
    desktop's shown())."""

    def __init__(self, test, desktop, env=None):
        self.desktop = desktop
        program_env = dict(wayland_env(desktop.env, desktop.runtime, desktop.display),
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        program_env.update(env or {})
        started = time.monotonic()
        self.program = WaylandProgram(program_env, test.exe, desktop.user)
        test.addCleanup(self.program.kill)

        def shown():
            if self.program.proc.poll() is not None:
                raise AssertionError(f"the program ended with {self.program.proc.returncode}:"
                                     "\n" + self.program.log()[-3000:])
            return desktop.shown(self.program)
        self.shown = wait_for(shown, START_TIMEOUT_S, 0.05, "the window shown")
        self.seconds = time.monotonic() - started

    def result(self):
        return self.desktop.fuchsia(self.shown[0], RESULT_RECT)

    def timed(self, action):
        """Does action on sway and times it until the result on the screen differs from the
        start's "..."; gives the seconds and the result's pixels."""
        before = self.shown[1]
        self.desktop.keys_reach(self.program)
        started = time.monotonic()
        action()
        try:
            after = wait_for(lambda: (lambda p: p if p and p != before else None)(
                self.result()), RESULT_TIMEOUT_S, 0.05, "the result to be drawn")
        except TimeoutError as e:
            keys = [line for line in self.program.log().splitlines()
                    if re.search(r"wl_keyboard[@#]\d+\.(key|enter|leave)\(", line)]
            raise AssertionError(f"{e}; the program said {self.lines()[-20:]}, its last "
                                 f"keyboard events {keys[-12:]}") from None
        elapsed = time.monotonic() - started
        self.desktop.typed()
        return elapsed, after

    def lines(self):
        """What the program wrote besides the protocol's debug lines."""
        return [line for line in self.program.log().splitlines()
                if not re.match(r"\s*\[\s*\d+\.\d+\]", line)]


class WaylandTestCase(e2e.unittest.TestCase):

    DESKTOP = SwayDesktop

    def setUp(self):
        self.exe = e2e.program()
        self.desktop = self.DESKTOP()
        try:
            if self.desktop.user is not None and not self.desktop.reachable(self.exe):
                self.skipTest(f"{self.exe} cannot be run by the user 'nobody'")
            self.desktop.start()
        except BaseException:
            self.desktop.stop()
            raise

    def tearDown(self):
        # After the test's own cleanups (the processes it stopped go on), which tearDown
        # precedes: they are run here first.
        self.doCleanups()
        self.desktop.stop()


class SilentBusesTest(HungPieces, WaylandTestCase):
    """The window and «Расчет» under sway on a desktop whose bus does not answer, against a
    healthy one."""

    def run_calculator(self, env=None):
        """Starts the program and presses «Расчет» from the keyboard: what took how many
        seconds, and the lines the program wrote."""
        calc = Shown(self, self.desktop, env)
        by_keyboard, _ = calc.timed(lambda: self.desktop.type(*TAB_TAB_SPACE))
        self.assertIsNone(calc.program.proc.poll(), calc.program.log()[-3000:])
        lines = calc.lines()
        calc.program.kill()
        return [("the window", calc.seconds), ("«Расчет»", by_keyboard)], lines

    def desktop_name(self):
        return self.desktop.NAME

    def pieces_dir(self):
        return self.desktop.tmp

    def bus_call(self, *args):
        return self.desktop.bus_call(*args)


class WestonSilentBusesTest(SilentBusesTest):
    """The window under weston on a desktop whose bus does not answer, against a healthy one
    (weston takes no keys from outside: «Расчет» is pressed under sway only)."""

    DESKTOP = WestonDesktop

    def run_calculator(self, env=None):
        calc = Shown(self, self.desktop, env)
        lines = calc.lines()
        calc.program.kill()
        return [("the window", calc.seconds)], lines


def menu_paste(test, calc):
    """The context menu from the keyboard, its Paste chosen once the menu shows. The caret
    goes to the end first, which leaves Cut, Copy and Delete disabled: the first item Down
    reaches is Paste when it is enabled, else "Select All", which leaves the text as it was."""
    popups = len(calc.program.sent("get_popup"))
    test.desktop.type("-k", "End", "-M", "shift", "-k", "F10", "-m", "shift")
    wait_for(lambda: len(calc.program.sent("get_popup")) > popups, RESULT_TIMEOUT_S, 0.02,
             "the context menu")
    test.desktop.type("-k", "Down", "-k", "Return", *TAB_TAB_SPACE)


CTRL_V = ("-M", "ctrl", "-k", "v", "-m", "ctrl")
# (case, what the user does and then presses «Расчет» with Tab, Tab and Space, how many pastes
# it makes)
PASTES = [
    ("Ctrl+V", lambda test, calc: test.desktop.type(*CTRL_V, *TAB_TAB_SPACE), 1),
    ("the context menu's Paste", menu_paste, 1),
    ("five Ctrl+V in a row", lambda test, calc: test.desktop.type(*CTRL_V * 5, *TAB_TAB_SPACE),
     5),
]


class ClipboardTest(WaylandTestCase):
    """A paste from a clipboard holder that never answers (wl-copy, stopped) gives up within a
    second and leaves the field as it was; the keys pressed meanwhile take effect once it has."""

    def hold(self, text):
        """wl-copy holding text as the clipboard, until the test ends."""
        holder = self.desktop.spawn(["wl-copy", "--foreground", text], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (holder.send_signal(signal.SIGCONT), holder.kill(),
                                 holder.wait()))
        wait_for(lambda: "text/plain" in self.desktop.run(
            ["wl-paste", "--list-types"], capture_output=True, text=True).stdout, 20, 0.05,
            "wl-copy to hold the clipboard")
        return holder

    def timed_paste(self, paste):
        """Does the paste in a new program's voltage field, then presses «Расчет» from the
        keyboard; the seconds until the result appears, and its pixels."""
        calc = Shown(self, self.desktop)
        elapsed, result = calc.timed(lambda: paste(self, calc))
        self.assertIsNone(calc.program.proc.poll(), "the paste ended the program")
        asked = len(calc.program.sent("receive"))
        calc.program.kill()
        return elapsed, result, asked

    def test_a_holder_that_does_not_answer(self):
        baseline = {case: self.timed_paste(paste) for case, paste, _ in PASTES}
        # A holder that answers: the paste reaches the field (7 V over 100 Ohm).
        holder = self.hold("7")
        for case, paste, _ in PASTES[:2]:
            with self.subTest(f"{case}, a holder that answers"):
                _, result, _ = self.timed_paste(paste)
                # (Pixels compared as a whole: a failure shows no set of them.)
                self.assertTrue(result != baseline[case][1], f"{case}: nothing was pasted")
        os.kill(holder.pid, signal.SIGSTOP)
        wait_for(lambda: stopped(holder.pid), 5, 0.01, "wl-copy to stop")
        for case, paste, pastes in PASTES:
            with self.subTest(case):
                elapsed, result, asked = self.timed_paste(paste)
                usual = baseline[case][0]
                self.assertGreater(asked, 0, f"{case}: the holder was never asked")
                print(f"{case}: the result {elapsed:.2f} s after the keys "
                      f"({usual:.2f} s with an empty clipboard), {asked} reads asked")
                self.assertLessEqual(asked, pastes, f"{case}: a paste read the holder "
                                     "again after its first read had waited in vain")
                self.assertTrue(stopped(holder.pid), "wl-copy was continued meanwhile")
                self.assertTrue(result == baseline[case][1], f"{case}: the field changed")
                allowed = usual + pastes * GIVES_UP_S + MARGIN_S
                self.assertLessEqual(elapsed, allowed, f"{case}: the window did not answer "
                                     f"within {allowed:.1f} s")


if __name__ == "__main__":
    e2e.main()
