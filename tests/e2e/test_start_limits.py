"""Under any limit on file descriptors (ulimit -n) or address space (ulimit -v) the window works,
or the program ends with exit code 1 and one line that names what there was too little of; and a
toolkit that fails to start on a display that answers is not reported as no display.

Before, the start under such limits said "no display" (ulimit -n 7 and 8, ulimit -v 80000 to
100000 KiB), aborted (-n 9, or GLib in a GNOME session under -v), crashed (-v 110000 to 120000) or
mapped a window that stayed black and never answered (-n 10 and 11).

"Works" is what a user sees: the window drawn in its colours (the pixels of an unlimited start)
and ended by SIGTERM with exit code 0. Not under AddressSanitizer, whose shadow memory needs the
whole address space: the address-space cases are left out there.
"""

import re
import resource
import signal
import subprocess

import e2e_support as e2e
from e2e_support import Calculator, wait_for

# (ulimit -n: soft, hard) from where the program's libraries load on.
DESCRIPTORS = [(n, n) for n in (5, 7, 8, 9, 10, 11, 12, 16, 24, 34, 35, 40, 64)] + [(10, 4096)]
# ulimit -v in KiB, from about where the dynamic loader maps the program's libraries (here it fails
# below about 75000 KiB, before the program runs: such a case is left out), and the sessions:
# GNOME's brings GTK and GIO.
ADDRESS_SPACE = ([("", kib) for kib in (80000, 100000, 120000, 160000, 200000, 240000, 300000,
                                        500000)]
                 + [("GNOME", kib) for kib in (160000, 250000, 300000, 1000000)])
# A point of the client area that shows the window's colour, away from every control.
BACKGROUND_POINT = (8, 8)


class StartLimitsTest(e2e.DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        calc = Calculator(cls.session, cls.exe)
        calc.start()
        try:
            cls.background = cls.pixel(calc)
        finally:
            calc.kill()

    @classmethod
    def pixel(cls, calc):
        """The colour at BACKGROUND_POINT of the window, as "#RRGGBB"."""
        x, y = BACKGROUND_POINT
        return wait_for(lambda: (lambda m: m and m.group(0))(re.search(r"#[0-9A-F]{6}\b", cls.session.x(
            ["import", "-window", str(calc.window), "-crop", f"1x1+{x}+{y}", "-depth", "8",
             "txt:-"], check=False).stdout)), 10, 0.05, "the window's pixels")

    def start(self, limits, env=None):
        """Starts the program under the limits: the Calculator with its window when it shows,
        else the exit code and standard error of a start that ended."""
        calc = Calculator(self.session, self.exe, env=env, limits=limits)
        self.addCleanup(calc.kill)
        try:
            calc.start(timeout=30)
        except e2e.SessionError:
            if calc.proc.poll() is None:
                raise
            return None, calc.proc.returncode, calc.log()
        return calc, None, None

    def works_or_names(self, case, limits, cause, env=None):
        calc, code, log = self.start(limits, env)
        if calc is not None:
            self.assertEqual(self.pixel(calc), self.background, f"{case}: the window is not drawn")
            calc.proc.send_signal(signal.SIGTERM)
            try:
                ended = calc.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.fail(f"{case}: the window does not answer SIGTERM")
            self.assertEqual(ended, 0, f"{case}: exit code {ended}\n{calc.log()}")
            print(f"{case}: the window works")
            return "works"
        if code == 127 and "error while loading shared libraries" in log:
            # The dynamic loader could not map the libraries: the program never ran.
            e2e.leave_out(case, "the program's libraries do not fit: " + log.strip()[-200:])
            return "loader"
        ours = [line for line in log.splitlines() if line.startswith("ohmcalc")]
        self.assertEqual(code, 1, f"{case}: exit code {code}\n{log}")
        self.assertEqual(len(ours), 1, f"{case}: not one line of its own\n{log}")
        self.assertIn(cause, ours[0], f"{case}: the line names another cause\n{log}")
        self.assertNotIn("no display", ours[0], f"{case}\n{log}")
        print(f"{case}: {ours[0]}")
        return "ends"

    def test_descriptor_limits(self):
        seen = set()
        for soft, hard in DESCRIPTORS:
            case = f"ulimit -n {soft}" + (f" (hard {hard})" if hard != soft else "")
            with self.subTest(case):
                seen.add(self.works_or_names(case, {resource.RLIMIT_NOFILE: (soft, hard)},
                                             "file descriptors"))
        self.assertLessEqual({"works", "ends"}, seen, "the table holds no case of each outcome")

    def test_address_space_limits(self):
        if e2e.sanitized(self.exe):
            self.skipTest("AddressSanitizer's shadow memory needs the whole address space")
        for desktop, kib in ADDRESS_SPACE:
            case = f"ulimit -v {kib}" + (f" in a {desktop} session" if desktop else "")
            env = {"XDG_CURRENT_DESKTOP": desktop} if desktop else None
            with self.subTest(case):
                self.works_or_names(case, {resource.RLIMIT_AS: kib * 1024}, "memory", env)

    def test_a_toolkit_that_does_not_start_on_a_display_that_answers(self):
        calc, code, log = self.start(None, {"QT_QPA_PLATFORM": "ohm-no-such-platform"})
        self.assertIsNone(calc, "the program started on a platform that does not exist")
        ours = [line for line in log.splitlines() if line.startswith("ohmcalc")]
        print(ours)
        self.assertEqual(code, 1, log)
        self.assertEqual(len(ours), 1, log)
        self.assertIn("ohm-no-such-platform", ours[0])
        self.assertIn(self.session.display, ours[0])
        self.assertNotIn("no display", ours[0])


if __name__ == "__main__":
    e2e.main()
