"""A desktop bus that does not answer holds up neither the window nor «Расчет».

The toolkit's accessibility bridge talks to the session bus, to the accessibility bus that the
session bus names and to the AT-SPI registry there, from the thread that runs the window, and
waits up to 25 s for each answer. Where one of them takes connections and never answers (a hung
session bus; the accessibility bus's daemon or the registry stopped), the program runs without
accessibility for that start, says so in one line on standard error, and starts and calculates
as fast as on a healthy desktop: within ALLOWANCE_S more than a healthy start in the same test.

Everything is read through the X server: the window found with xdotool, the result from the
window's pixels. (A screen reader's library waits on a stopped registry itself.)
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import threading
import time
import unittest

import e2e_support as e2e
from e2e_support import Calculator, wait_for

# What a start or a calculation may take beyond the healthy one: the probe's bound (1 s) with
# room for a loaded machine. Without it these waited 20 s to minutes.
ALLOWANCE_S = 2.0
# How long a start or a calculation is waited for at all, so that a failure shows its figure.
START_TIMEOUT_S = 120
RESULT_TIMEOUT_S = 60
# Where the result is drawn in the client area (Label4, one line of its font).
RESULT_RECT = (e2e.LABEL4_LEFT, e2e.LABEL4_TOP, 80, 24)
FUCHSIA = (255, 0, 255)


def stopped(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")


class SilentListener:
    """A unix socket that takes every connection and never says a word, as a hung bus does."""

    def __init__(self, path):
        self.path = path
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(16)
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        self.server.shutdown(socket.SHUT_RDWR)
        self.server.close()
        self.thread.join(5)
        for connection in self.held:
            connection.close()
        os.unlink(self.path)


def told(figures):
    return ", ".join(f"{what} in {seconds:.2f} s" for what, seconds in figures)


class HungPieces:
    """The three ways of a desktop's buses to hang, and the test that starts the program with
    each, for a test case that gives bus_call() (dbus-send on the session's buses),
    pieces_dir() (a folder of the session's), run_calculator() and desktop_name(). Each piece
    gives the program's environment for it; stopped_pids lists what it stopped."""

    def stop_piece(self, what, find):
        """SIGSTOPs the session's process that find() gives, until the test ends."""
        pid = wait_for(find, 20, 0.05, what)
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(os.kill, pid, signal.SIGCONT)
        wait_for(lambda: stopped(pid), 5, 0.01, f"{what} to stop")
        self.stopped_pids.append(pid)

    def session_bus_silent(self):
        listener = SilentListener(os.path.join(self.pieces_dir(), "silent-bus"))
        self.addCleanup(listener.close)
        os.chmod(listener.path, 0o777)  # also for a program run as another user
        return {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={listener.path}"}

    def accessibility_bus_stopped(self):
        self.stop_piece("the accessibility bus's daemon",
                        lambda: self.on_accessibility_bus("org.freedesktop.DBus"))
        return {}

    def registry_stopped(self):
        # Started by the accessibility bus for the first application that registers there.
        self.stop_piece("the AT-SPI registry",
                        lambda: self.on_accessibility_bus("org.a11y.atspi.Registry"))
        return {}

    def on_accessibility_bus(self, name):
        """The process that holds name on the session's accessibility bus (the bus's own name:
        its daemon), or None."""
        address = re.search(r'string "([^"]+)"', self.bus_call(
            "--session", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"))
        owner = address and re.search(r"uint32 (\d+)", self.bus_call(
            f"--bus={address.group(1)}", "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"))
        return owner and int(owner.group(1))


    def test_no_wait_for_a_bus_that_does_not_answer(self):
        """Each hung piece against a healthy start: run_calculator() gives (what, seconds)
        figures and the program's lines."""
        healthy, lines = self.run_calculator()
        print(f"\n{self.desktop_name()}, healthy desktop: {told(healthy)}")
        self.assertEqual([line for line in lines if "accessibility" in line.lower()], [],
                         "a healthy desktop's start reported no accessibility")
        cases = [
            ("a session bus that takes connections and never answers", self.session_bus_silent),
            ("the accessibility bus's daemon stopped", self.accessibility_bus_stopped),
            ("the AT-SPI registry stopped", self.registry_stopped),
        ]
        for name, desktop in cases:
            with self.subTest(name):
                try:
                    for _ in range(3):
                        self.stopped_pids = []
                        figures, lines = self.run_calculator(desktop())
                        # Something continued a stopped daemon once, in a loaded ctest -j4
                        # run: a run that saw its piece continued proves nothing, and is made
                        # again.
                        if all(stopped(pid) for pid in self.stopped_pids):
                            break
                        print(f"{name}: the stopped process was continued meanwhile; again")
                        self.doCleanups()
                    else:
                        self.fail(f"{name}: the stopped process was continued in every run")
                    print(f"{name}: {told(figures)}")
                    for (what, seconds), (_, usual) in zip(figures, healthy):
                        self.assertLessEqual(seconds, usual + ALLOWANCE_S,
                                             f"{what} took {seconds:.2f} s, healthy {usual:.2f} s")
                    program = os.path.basename(self.exe)
                    said = [line for line in lines if "accessibility" in line.lower()]
                    self.assertEqual(len(said), 1, f"one line on accessibility: {lines}")
                    self.assertTrue(said[0].startswith(f"{program}: "), said[0])
                    print(f"  {said[0]}")
                finally:
                    self.doCleanups()  # the bus goes on before the next case


class SilentBusesTest(HungPieces, e2e.DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if shutil.which("import") is None:
            raise unittest.SkipTest("the result is read from the window's pixels with "
                                    "imagemagick's import, which is not installed")

    def result_pixels(self, calc):
        """Where the result label draws in fuchsia: a set of (x, y) in its rectangle."""
        x, y, w, h = RESULT_RECT
        data = subprocess.run(["import", "-window", hex(calc.window), "-crop",
                               f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                              env=self.session.env, capture_output=True, check=True,
                              timeout=30).stdout
        fields = data.split(maxsplit=4)
        width, pixels = int(fields[1]), fields[4]
        return frozenset((i % width, i // width) for i in range(len(pixels) // 3)
                         if tuple(pixels[3 * i:3 * i + 3]) == FUCHSIA)

    def calculation(self, calc, before, action):
        """Does action and times it until the result on the screen changes from before."""
        started = time.monotonic()
        action()
        after = wait_for(lambda: (lambda p: p if p and p != before else None)(
                             self.result_pixels(calc)),
                         RESULT_TIMEOUT_S, 0.05, "the result to be drawn")
        return time.monotonic() - started, after

    def run_calculator(self, env=None):
        """Starts the program and calculates twice, from the keyboard (220 / 100) and with the
        mouse (220 / 7). Gives the seconds to the window shown with its contents and for each
        calculation, and the lines the program wrote."""
        calc = Calculator(self.session, self.exe, locale=e2e.COMMA_LOCALE, env=env)
        self.addCleanup(calc.kill)
        started = time.monotonic()
        calc.start(timeout=START_TIMEOUT_S)
        # Shown: framed, and its contents drawn (the result label's "...").
        initial = wait_for(lambda: self.result_pixels(calc), RESULT_TIMEOUT_S, 0.05,
                           "the result's '...' drawn")
        shown = time.monotonic() - started
        calc.activate()
        by_keyboard, first = self.calculation(
            calc, initial, lambda: self.session.key("Tab", "Tab", "space"))

        def with_the_mouse():
            calc.click(*e2e.center(e2e.EDIT2_RECT))
            self.session.key("ctrl+a")
            self.session.type_text("7")
            calc.click(*e2e.center(e2e.BUTTON1_RECT))
        with_mouse, _ = self.calculation(calc, first, with_the_mouse)
        self.assertTrue(calc.running(), calc.log())
        calc.kill()
        return ([("the window", shown), ("the calculation from the keyboard", by_keyboard),
                 ("the calculation with the mouse", with_mouse)], calc.log().splitlines())

    def desktop_name(self):
        return "X11 with openbox"

    def pieces_dir(self):
        return self.session.tmp

    def bus_call(self, bus, destination, path, method, *args):
        return subprocess.run(["dbus-send", bus, "--print-reply", f"--dest={destination}", path,
                               method, *args], env=self.session.env, capture_output=True,
                              text=True, timeout=30).stdout


if __name__ == "__main__":
    e2e.main()
