"""Displays other than one plain true-colour screen: an 8-bit (PseudoColor) screen, on which the
program says in one line why it cannot show its window and ends with exit code 1; two monitors
with the primary one on the right, where the window's outer frame opens at the stored 221, 139
of the primary monitor; and Xinerama without RandR (Xephyr with two heads, head 0 on the
right), where the window opens at 221, 139 of head 0, which every other program there takes for
the primary monitor (Qt 6.4 makes one screen of the whole desktop there)."""

import os
import re
import shutil
import subprocess
import unittest

import e2e_support as e2e
from desktop_session import Calculator, DesktopSession, _read_line_from_fd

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

    def test_xinerama_head_zero_on_the_right(self):
        if shutil.which("Xephyr") is None:
            self.skipTest("Xephyr is missing (Debian package xserver-xephyr)")
        host = (2 * MONITOR_WIDTH + 40, MONITOR_HEIGHT + 40)
        with DesktopSession(window_manager=None, screen=host) as session:
            read_fd, write_fd = os.pipe()
            size = f"{MONITOR_WIDTH}x{MONITOR_HEIGHT}"
            xephyr = session._spawn("xephyr", [
                "Xephyr", "-displayfd", str(write_fd), "-origin", f"{MONITOR_WIDTH},0",
                "-screen", size, "-origin", "0,0", "-screen", size, "+xinerama",
                "-extension", "RANDR", "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,))
            os.close(write_fd)
            try:
                number = _read_line_from_fd(read_fd, 20, "Xephyr")
            finally:
                os.close(read_fd)
            self.assertIsNone(xephyr.poll())
            nested = dict(session.env, DISPLAY=f":{number}")
            heads = subprocess.run(["xdpyinfo", "-ext", "XINERAMA"], env=nested,
                                   capture_output=True, text=True, timeout=30).stdout
            first = re.search(r"head #0: (\d+)x(\d+) @ (-?\d+),(-?\d+)", heads)
            if not first or int(first.group(3)) != MONITOR_WIDTH:
                self.skipTest("this Xephyr does not put head 0 on the right: " + heads[-200:])
            # The program, and the X tools that find its window, on the nested server.
            session.env, host_env = nested, session.env
            try:
                with Calculator(session, self.exe) as calc:
                    info = calc.client_geometry()
                    listed = "\n".join(re.findall(r"head #.*", heads))
                    print(f"\nXinerama:\n{listed}\nwindow at {info['x']},{info['y']}")
                    self.assertEqual((info["x"], info["y"]),
                                     (MONITOR_WIDTH + e2e.FRAME_LEFT, e2e.FRAME_TOP))
            finally:
                session.env = host_env


if __name__ == "__main__":
    e2e.main()
