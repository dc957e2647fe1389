"""What a launcher sees of the program's start on X11 (freedesktop Startup Notification).

A menu, panel or file manager that starts the program names the start in DESKTOP_STARTUP_ID and
shows a busy cursor until the program says "remove: ID=<that id>" on the root window, which it
does once its window is shown. A helper watches the root window as a launcher does and tells
the startup messages and the windows made on the root, in the X server's order.
"""

import os
import subprocess
import threading
import unittest

import e2e_support as e2e

# How long the program and the helper may take to tell what a case waits for.
TELLS_WITHIN_S = 30


def startup_message(text):
    """The type and the fields of a startup message "TYPE: KEY=VALUE KEY=VALUE ...", a value
    quoted with double quotes or with its spaces escaped by a backslash, as the protocol
    allows."""
    kind, _, rest = text.partition(":")
    fields = {}
    at = 0
    while True:
        while at < len(rest) and rest[at] == " ":
            at += 1
        if at == len(rest):
            return kind, fields
        equals = rest.find("=", at)
        if equals < 0:
            raise ValueError(f"a field without a value in {text!r}")
        key, at = rest[at:equals], equals + 1
        value, quoted = "", False
        while at < len(rest) and (quoted or rest[at] != " "):
            if rest[at] == "\\" and at + 1 < len(rest):
                at += 1
                value += rest[at]
            elif rest[at] == '"':
                quoted = not quoted
            else:
                value += rest[at]
            at += 1
        fields[key] = value


class StartupMonitor:
    """The helper that watches the root window, started on the session's display; lines holds
    what it has told, in order."""

    def __init__(self, test):
        exe = os.environ.get("OHM_E2E_STARTUP_MONITOR", "")
        if not os.access(exe, os.X_OK):
            raise unittest.SkipTest("OHM_E2E_STARTUP_MONITOR (a helper program) is not set: run "
                                    "through ctest")
        self.session = test.session
        self.lines = []
        self._lock = threading.Lock()
        env = {k: v for k, v in self.session.env.items() if not k.startswith("QT_")}
        self.proc = subprocess.Popen([exe], env=env, stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL)
        test.addCleanup(self.proc.stdout.close)
        test.addCleanup(self.proc.wait)
        test.addCleanup(self.proc.kill)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for(lambda lines: "ready" in lines, "the helper to watch the root window")

    def _read(self):
        for raw in self.proc.stdout:
            with self._lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def told(self):
        with self._lock:
            return list(self.lines)

    def wait_for(self, predicate, what):
        """Waits until predicate(the lines told so far) holds, and returns the lines."""
        def holds():
            lines = self.told()
            return lines if predicate(lines) else None
        try:
            return e2e.wait_for(holds, TELLS_WITHIN_S, 0.02, what)
        except TimeoutError:
            raise AssertionError(f"{what}; the helper told {self.told()!r}") from None

    def mark(self, name):
        """Sets a property of the root window and waits for the helper to tell of it: every
        message the X server took before is then among the lines returned."""
        since = len(self.told())
        self.session.x(["xprop", "-root", "-f", name, "8s", "-set", name, "1"])
        return self.wait_for(lambda lines: f"property {name}" in lines[since:],
                             f"the mark {name}")


def messages(lines):
    """(index in lines, type, fields) of each startup message among the helper's lines."""
    return [(i, *startup_message(line[len("message "):])) for i, line in enumerate(lines)
            if line.startswith("message ")]


def created_at(lines, window):
    """Where the helper told of the window's making, or None."""
    for i, line in enumerate(lines):
        if line.startswith("created ") and int(line.split()[1], 16) == window:
            return i
    return None


class StartupNoticeTest(e2e.DesktopTestCase):

    def test_the_launchers_notice_ends_once_the_window_is_there(self):
        monitor = StartupMonitor(self)
        # As launchers name a start: who launched what, a serial number, the time of the click.
        startup_id = f"ohm-launcher/ohmcalc/{os.getpid()}-0-e2e_TIME271828"
        calc = self.start_calculator(env={"DESKTOP_STARTUP_ID": startup_id})

        def removals(lines):
            return [i for i, kind, fields in messages(lines)
                    if kind == "remove" and fields.get("ID") == startup_id]
        lines = monitor.wait_for(removals, f"a remove message for {startup_id}")
        made = created_at(lines, calc.window)
        self.assertIsNotNone(made, f"the helper did not see window {calc.window:#x} made: "
                             f"{lines!r}")
        self.assertLess(made, removals(lines)[0],
                        f"the start was ended before the window was made: {lines!r}")
        # The window names the launch, for the window manager to match it with the click.
        self.assertEqual(e2e.x_property(self.session, calc.window, "_NET_STARTUP_ID"),
                         f'_NET_STARTUP_ID(UTF8_STRING) = "{startup_id}"')

    def test_no_notice_ends_when_no_launcher_began_one(self):
        monitor = StartupMonitor(self)
        calc = self.start_calculator()
        # The toolkit tells of its start along with its request to map the window, which is
        # mapped now: what it told reached the X server before the mark.
        lines = monitor.mark("_OHM_E2E_STARTUP_MARK")
        self.assertIsNotNone(created_at(lines, calc.window), lines)
        removals = [fields for _, kind, fields in messages(lines) if kind == "remove"]
        self.assertEqual(removals, [], "a start that no launcher named was ended")


if __name__ == "__main__":
    e2e.main()
