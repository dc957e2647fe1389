"""Displays other than one plain true-colour screen: an 8-bit (PseudoColor) screen, on which the
program says in one line why it cannot show its window and ends with exit code 1; and two
monitors with the primary one on the right, where the window's outer frame opens at the stored
221, 139 of the primary monitor."""

import re
import shutil
import subprocess
import unittest

import e2e_support as e2e
from desktop_session import Calculator, DesktopSession

MONITOR_WIDTH, MONITOR_HEIGHT = 1280, 1024


class DisplayTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.exe = e2e.program()
        e2e.require_desktop_tools()

    def test_eight_bit_display(self):
        with DesktopSession(window_manager=None, accessibility=False, depth=8) as session:
            visual = session.x(["xwininfo", "-root"]).stdout
            self.assertIn("PseudoColor", visual, "Xvfb gave no 8-bit PseudoColor screen")
            env = dict(session.env, LC_ALL="C.UTF-8")
            run = subprocess.run([self.exe], env=env, capture_output=True, text=True,
                                 timeout=60, stdin=subprocess.DEVNULL)
            lines = [line for line in run.stderr.splitlines() if line.strip()]
            print(f"\nexit code {run.returncode}, standard error: {lines}")
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertEqual(len(lines), 1, run.stderr)
            self.assertEqual(run.stdout, "")

    def test_primary_monitor_on_the_right(self):
        if shutil.which("xrandr") is None:
            self.skipTest("xrandr is missing (Debian package x11-xserver-utils)")
        screen = (2 * MONITOR_WIDTH, MONITOR_HEIGHT)
        with DesktopSession(screen=screen) as session:
            size = f"{MONITOR_WIDTH}/338x{MONITOR_HEIGHT}/270"
            session.x(["xrandr", "--setmonitor", "left", f"{size}+0+0", "none"], check=False)
            session.x(["xrandr", "--setmonitor", "*right", f"{size}+{MONITOR_WIDTH}+0", "none"],
                      check=False)
            monitors = session.x(["xrandr", "--listmonitors"]).stdout
            primary = re.search(r"^\s*\d+: \+?\*\S+ (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)",
                                monitors, re.M)
            if not primary or int(primary.group(3)) != MONITOR_WIDTH:
                self.skipTest("this X server does not model two monitors with the primary on "
                              "the right (xrandr --setmonitor left: " + monitors.strip() + ")")
            with Calculator(session, self.exe) as calc:
                frame, info = calc.frame()
                print(f"\nmonitors:\n{monitors}frame at {info['x']},{info['y']}")
                self.assertEqual((info["x"], info["y"]),
                                 (MONITOR_WIDTH + e2e.FRAME_LEFT, e2e.FRAME_TOP))
                self.assertEqual((info["width"], info["height"]),
                                 (e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))


if __name__ == "__main__":
    e2e.main()
