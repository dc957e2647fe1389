"""The end of the session is a close: SIGTERM and SIGHUP end the program with exit code 0.

At log-out or shutdown the session manager sends SIGTERM (systemd sends SIGHUP right after it to
the processes of a session), and a hang-up sends SIGHUP. The program closes its window as the
close box does and ends as after any close, with exit code 0: when idle, and when the signal
comes while it is busy with a long text pasted into a field (then once the field has taken it).
"""

import os
import select
import signal
import subprocess
import time
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

# "At once", for an idle program.
EXIT_WITHIN_S = 5
# Ten million characters: a paste that keeps the program busy for seconds.
LONG_TEXT = 10_000_000
# A busy program ends once it is done with the text; this is ample for that on a loaded machine.
BUSY_EXIT_WITHIN_S = 120

# (what the desktop does, the signals it sends in that order)
ENDS = [
    ("SIGTERM", [signal.SIGTERM]),
    ("SIGHUP", [signal.SIGHUP]),
    ("SIGTERM and SIGHUP at once, as systemd ends a session", [signal.SIGTERM, signal.SIGHUP]),
]


def describe(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"


class SessionEndTest(e2e.DesktopTestCase):

    def ready(self):
        calc = self.start_calculator()
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: acc.focused() == acc.voltage, 5, "the focus in the voltage field")
        return calc

    def assert_closed(self, calc, how, within):
        try:
            code = calc.wait_exit(within)
        except subprocess.TimeoutExpired:
            self.fail(f"{how}: the program still runs {within} s later")
        self.assertEqual(code, 0, f"{how}: {describe(code)}\n{calc.log()}")
        r = self.session.xdotool("search", "--pid", calc.proc.pid, check=False)
        self.assertEqual(r.stdout.strip(), "", f"{how}: windows left behind")

    def own_clipboard(self, characters):
        """Starts a program that owns the clipboard with a text of that many characters."""
        exe = os.environ.get("OHM_E2E_CLIPBOARD_OWNER", "")
        if not os.access(exe, os.X_OK):
            raise unittest.SkipTest("OHM_E2E_CLIPBOARD_OWNER (the e2e_clipboard_owner program) "
                                    "is not set: run through ctest")
        env = {k: v for k, v in self.session.env.items() if not k.startswith("QT_")}
        owner = subprocess.Popen([exe, str(characters)], env=env, stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL)
        self.addCleanup(owner.stdout.close)
        self.addCleanup(owner.wait)
        self.addCleanup(owner.kill)
        ready, _, _ = select.select([owner.stdout], [], [], 30)
        line = owner.stdout.readline() if ready else b""
        if line.strip() != b"owned":
            self.fail(f"the clipboard owner did not take the clipboard (it said {line!r})")

    def test_idle(self):
        for how, signals in ENDS:
            with self.subTest(how):
                calc = self.ready()
                for sig in signals:
                    calc.proc.send_signal(sig)
                self.assert_closed(calc, how, EXIT_WITHIN_S)

    def test_busy_with_a_long_pasted_text(self):
        self.own_clipboard(LONG_TEXT)
        for how, signals in ENDS:
            with self.subTest(how):
                calc = self.ready()
                before = calc.rss_kib()
                self.session.key("ctrl+v")
                # The program is busy with the text once it holds it as a field's text, two
                # bytes a character.
                e2e.wait_for(lambda: calc.rss_kib() >= before + 2 * LONG_TEXT // 1024, 60,
                             what="the pasted text to reach the program")
                started = time.monotonic()
                for sig in signals:
                    calc.proc.send_signal(sig)
                self.assert_closed(calc, f"{how}, during a paste", BUSY_EXIT_WITHIN_S)
                print(f"{how}, during a paste of {LONG_TEXT} characters: closed "
                      f"{time.monotonic() - started:.1f} s later")


if __name__ == "__main__":
    e2e.main()
