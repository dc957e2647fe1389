"""The end of the session is a close: the program ends with exit code 0, as after any close.

At log-out or shutdown the session manager sends SIGTERM (systemd sends SIGHUP right after it to
the processes of a session), and a hang-up sends SIGHUP. The program closes its window as the
close box does and ends with exit code 0: when idle, and when the signal comes while it is busy
with a long text pasted into a field (then once the field has taken it). A session manager that
speaks X11 session management asks the program to save itself before the shutdown and then to
die; the program consents and ends the same way.
"""

import os
import select
import signal
import subprocess
import time
import unittest

import e2e_support as e2e

# "At once", for an idle program.
EXIT_WITHIN_S = 5
# Ten million characters: a paste that keeps the program busy reading it from its holder (about
# 0.15 s here; the field lays out only the part in sight).
LONG_TEXT = 10_000_000
# A busy program ends once it is done with the text; this is ample for that on a loaded machine.
BUSY_EXIT_WITHIN_S = 120

# (what the desktop does, the signals it sends in that order)
ENDS = [
    ("SIGTERM", [signal.SIGTERM]),
    ("SIGHUP", [signal.SIGHUP]),
    ("SIGTERM and SIGHUP at once, as systemd ends a session", [signal.SIGTERM, signal.SIGHUP]),
]


class LineReader:
    """Reads the lines a helper program writes to its standard output, with a time limit."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.pending = b""

    def line(self, timeout, what):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(remaining, 0))
            if not ready:
                raise AssertionError(f"{what}: nothing in {timeout} s")
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise AssertionError(f"{what}: the helper ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()


def describe(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"


class SessionEndTest(e2e.DesktopTestCase):

    def ready(self):
        """The program with its window shown and active (the focus in the voltage field)."""
        calc = self.start_calculator()
        calc.activate()
        return calc

    def assert_closed(self, calc, how, within):
        try:
            code = calc.wait_exit(within)
        except subprocess.TimeoutExpired:
            self.fail(f"{how}: the program still runs {within} s later")
        self.assertEqual(code, 0, f"{how}: {describe(code)}\n{calc.log()}")
        r = self.session.xdotool("search", "--pid", calc.proc.pid, check=False)
        self.assertEqual(r.stdout.strip(), "", f"{how}: windows left behind")

    def helper(self, variable, argv=()):
        """Starts a helper program that ctest names in the environment variable."""
        exe = os.environ.get(variable, "")
        if not os.access(exe, os.X_OK):
            raise unittest.SkipTest(f"{variable} (a helper program) is not set: run through ctest")
        env = {k: v for k, v in self.session.env.items() if not k.startswith("QT_")}
        proc = subprocess.Popen([exe, *argv], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        for pipe in (proc.stdin, proc.stdout):
            self.addCleanup(pipe.close)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return proc, LineReader(proc.stdout)

    def own_clipboard(self, characters):
        """Starts a program that owns the clipboard with a text of that many characters."""
        _, output = self.helper("OHM_E2E_CLIPBOARD_OWNER", [str(characters)])
        self.assertEqual(output.line(30, "the clipboard owner"), "owned")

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

    def test_log_out_through_the_session_manager(self):
        manager, output = self.helper("OHM_E2E_SESSION_MANAGER")
        variable, address = output.line(10, "the session manager's address").split("=", 1)
        self.assertEqual(variable, "SESSION_MANAGER")
        calc = self.start_calculator(env={"SESSION_MANAGER": address})
        calc.activate()
        registered = output.line(10, "the program to register with the session manager")
        self.assertTrue(registered.startswith("registered "), registered)
        client = registered.split()[1]
        manager.stdin.write(b"end\n")
        manager.stdin.flush()
        # The program saves (it has nothing to save) and consents, and dies when told to.
        self.assertEqual(output.line(10, "the program to answer the log-out"), f"saved {client} 1")
        self.assert_closed(calc, "the session manager's log-out", EXIT_WITHIN_S)


if __name__ == "__main__":
    e2e.main()
