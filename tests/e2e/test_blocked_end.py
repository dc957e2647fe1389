"""SIGTERM ends the program with exit code 0 even where the desktop keeps its window's thread
from running: the X server stopped, descriptors too few for the X server's replies, the Wayland
compositor stopped. The close runs from the event loop where it can; where the loop stays blocked,
the process ends by itself within the grace (3 s) after the signal. Before, on X11 the program
outlived SIGTERM until SIGKILL.
"""

import os
import resource
import signal
import subprocess
import time

import e2e_support as e2e
from e2e_support import Calculator
from test_silent_buses import stopped
from test_wayland_hangs import Shown, SwayDesktop, WaylandTestCase, WestonDesktop

# The program's grace after the signal, and room for a loaded machine.
GRACE_S = 3
ENDS_WITHIN_S = GRACE_S + 3


def ends_with_zero(test, proc, how, log):
    """Sends SIGTERM and waits for the exit code 0; gives the seconds it took."""
    sent = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=ENDS_WITHIN_S)
    except subprocess.TimeoutExpired:
        test.fail(f"{how}: still running {ENDS_WITHIN_S} s after SIGTERM\n{log()[-3000:]}")
    took = time.monotonic() - sent
    test.assertEqual(code, 0, f"{how}: exit code {code}\n{log()[-3000:]}")
    print(f"{how}: ended {took:.2f} s after SIGTERM")
    return took


def stop(test, proc, what):
    """Stops a process of the desktop (SIGSTOP) until the test ends."""
    os.kill(proc.pid, signal.SIGSTOP)
    test.addCleanup(lambda: proc.poll() is None and os.kill(proc.pid, signal.SIGCONT))
    e2e.wait_for(lambda: stopped(proc.pid), 5, 0.01, f"{what} to stop")


class X11Test(e2e.DesktopTestCase):

    def test_the_x_server_stopped(self):
        calc = self.start_calculator()
        calc.activate()
        stop(self, self.session.process("xvfb"), "the X server")
        ends_with_zero(self, calc.proc, "the X server stopped", calc.log)

    def test_ten_descriptors(self):
        """With ulimit -n 10 the window's thread waited in libxcb for good once the window was
        mapped; now the start ends at once for want of descriptors (e2e.start_limits). Either
        way the program never outlives SIGTERM."""
        calc = Calculator(self.session, self.exe, limits={resource.RLIMIT_NOFILE: 10})
        self.addCleanup(calc.kill)
        try:
            calc.start(timeout=30)
        except e2e.SessionError:
            self.assertIsNotNone(calc.proc.poll(), "no window, and the program runs on")
            self.assertEqual(calc.proc.returncode, 1, calc.log())
            print(f"ulimit -n 10: the start ended by itself: {calc.log().strip()}")
            return
        ends_with_zero(self, calc.proc, "ulimit -n 10", calc.log)


class SwayTest(WaylandTestCase):
    DESKTOP = SwayDesktop

    def test_the_compositor_stopped(self):
        """The window has the keyboard, and its caret blinks on into the stopped compositor: a
        frame is sent that no one takes. (Qt 6.4 then waits for the compositor's word on it
        with a timer and ends by itself; later ones wait in the backing store for a buffer.)"""
        shown = Shown(self, self.desktop)
        self.desktop.keys_reach(shown.program)
        commits = len(shown.program.sent("commit"))
        stop(self, self.desktop.compositor, "sway")
        e2e.wait_for(lambda: len(shown.program.sent("commit")) > commits, 5, 0.05,
                     "a frame of the caret sent to the stopped compositor")
        ends_with_zero(self, shown.program.proc, "sway stopped", shown.program.log)


class WestonTest(WaylandTestCase):
    DESKTOP = WestonDesktop

    def test_the_compositor_stopped(self):
        """An idle window, nothing of it in flight."""
        shown = Shown(self, self.desktop)
        stop(self, self.desktop.compositor, "weston")
        ends_with_zero(self, shown.program.proc, "weston stopped", shown.program.log)


if __name__ == "__main__":
    e2e.main()
