"""The desktop's scale changed while the window shows (XSETTINGS Xft/DPI through xsettingsd,
96 to 192 to 144), or the window moved to a monitor of another ratio, lays the window out as a
start at the new scale does: the same frame size
(the stored size times the new ratio), the same client area, the same pixels in it (so no scroll
bar and nothing left of the old scale, such as the caret's doubled piece that Qt 6.4 drew beside
the field), and the frame's top-left corner where it was on the screen (to the pixel that the
ratio can place it at).

Before, the window kept its 503 by 373 device pixels at every scale.
"""

import os
import shutil
import signal
import subprocess
import unittest

import e2e_support as e2e
from e2e_support import wait_for

# Xft/DPI as GNOME's and Xfce's settings daemons hand it out: pixels per inch times 1024.
STEPS = (192, 144)
START = 96
MONITOR_WIDTH, MONITOR_HEIGHT = 1280, 1024


class ScaleChangeTest(e2e.DesktopTestCase):

    def setUp(self):
        for tool in ("xsettingsd", "import", "compare"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is missing (Debian packages xsettingsd, imagemagick)")
        self.conf = os.path.join(self.session.tmp, "scale-xsettingsd.conf")
        self.write(START)
        self.xsettingsd = subprocess.Popen(["xsettingsd", "-c", self.conf],
                                           env=self.session.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.xsettingsd.terminate(), self.xsettingsd.wait()))
        wait_for(lambda: "_XSETTINGS_SETTINGS" in self.settings_windows(), 10, 0.05,
                 "xsettingsd to hand out its settings")

    def settings_windows(self):
        out = self.session.x(["xwininfo", "-root", "-children"], check=False).stdout
        props = ""
        for line in out.splitlines():
            wid = line.strip().split(" ", 1)[0]
            if wid.startswith("0x"):
                props += self.session.x(["xprop", "-id", wid], check=False).stdout
        return props

    def write(self, dpi):
        with open(self.conf, "w") as f:
            f.write(f"Xft/DPI {dpi * 1024}\n")

    def set_scale(self, dpi):
        self.write(dpi)
        self.xsettingsd.send_signal(signal.SIGHUP)

    def started_at(self, dpi):
        """A start at that scale: its frame's size, the client area's size and pixels."""
        self.set_scale(dpi)
        calc = self.start_calculator()
        calc.activate()
        self.session.key("Tab", "Tab")
        frame = calc.frame()[1]
        client = calc.client_geometry()
        path = e2e.window_shot(self.session, calc.window, f"start-at-{dpi}")
        calc.kill()
        return (frame["width"], frame["height"]), (client["width"], client["height"]), path

    def test_scale_up_and_down(self):
        starts = {dpi: self.started_at(dpi) for dpi in STEPS}
        self.set_scale(START)
        calc = self.start_calculator()
        calc.activate()
        frame = calc.frame()[1]
        corner = (frame["x"], frame["y"])
        self.assertEqual((frame["width"], frame["height"]), (e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))
        for step, dpi in enumerate(STEPS):
            with self.subTest(f"Xft/DPI changed to {dpi}"):
                frame_size, client_size, start_path = starts[dpi]
                # The focus in the voltage field, its caret blinking, while the scale changes
                # (back from «Расчет» after the first step).
                calc.activate()
                if step > 0:
                    self.session.key("shift+Tab", "shift+Tab")
                self.set_scale(dpi)
                try:
                    wait_for(lambda: (lambda f: (f["width"], f["height"]) == frame_size)(
                        calc.frame()[1]), 10, 0.05, f"the frame sized as a start at {dpi}")
                except TimeoutError:
                    f = calc.frame()[1]
                    self.fail(f"at {dpi}: the frame is {f['width']}x{f['height']}, a start at "
                              f"{dpi} makes it {frame_size[0]}x{frame_size[1]}")
                f = calc.frame()[1]
                print(f"Xft/DPI {dpi}: frame {f['width']}x{f['height']} at {f['x']},{f['y']} "
                      f"(a start: {frame_size[0]}x{frame_size[1]})")
                self.assertLessEqual(abs(f["x"] - corner[0]), 1, "the corner moved")
                self.assertLessEqual(abs(f["y"] - corner[1]), 1, "the corner moved")
                corner = (f["x"], f["y"])
                client = calc.client_geometry()
                self.assertEqual((client["width"], client["height"]), client_size)
                self.session.key("Tab", "Tab")
                path = e2e.window_shot(self.session, calc.window, f"changed-to-{dpi}")
                self.assertEqual(e2e.differing_pixels(path, start_path), 0,
                                 f"at {dpi} the window's pixels differ from a start's: {path} "
                                 f"against {start_path}")


class MonitorChangeTest(unittest.TestCase):
    """The window moved to a monitor of another device pixel ratio (two RandR monitors, Qt's
    ratios 1 and 2 for them) is laid out as a start on that monitor: the same frame size and
    client area, the same pixels. Before, it kept its 503 by 373 device pixels there."""

    def test_moved_to_a_monitor_of_ratio_2(self):
        exe = e2e.program()
        e2e.require_desktop_tools()
        for tool in ("xrandr", "import", "compare"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is missing (Debian packages x11-xserver-utils, "
                              "imagemagick)")
        with e2e.DesktopSession(screen=(2 * MONITOR_WIDTH, MONITOR_HEIGHT)) as session:
            size = f"{MONITOR_WIDTH}/338x{MONITOR_HEIGHT}/270"
            session.x(["xrandr", "--setmonitor", "*left", f"{size}+0+0", "none"], check=False)
            session.x(["xrandr", "--setmonitor", "right", f"{size}+{MONITOR_WIDTH}+0", "none"],
                      check=False)
            if "right" not in session.x(["xrandr", "--listmonitors"]).stdout:
                self.skipTest("this X server does not model two monitors")

            def start(factors):
                calc = e2e.Calculator(session, exe, env={"QT_SCREEN_SCALE_FACTORS": factors})
                calc.start()
                self.addCleanup(calc.kill)
                calc.activate()
                session.key("Tab", "Tab")
                return calc
            # A start at ratio 2: its frame's size, the client area's, its pixels.
            calc = start("left=2;right=2")
            reference = calc.frame()[1], calc.client_geometry(), e2e.window_shot(session, calc.window, "start-2")
            calc.kill()
            calc = start("left=1;right=2")
            frame, info = calc.frame()
            self.assertEqual((info["width"], info["height"]), (e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))
            session.xdotool("windowmove", frame, MONITOR_WIDTH + e2e.FRAME_LEFT, e2e.FRAME_TOP)
            wanted = (reference[0]["width"], reference[0]["height"])
            try:
                wait_for(lambda: (lambda f: (f["width"], f["height"]) == wanted)(
                    calc.frame()[1]), 10, 0.05, "the frame sized for ratio 2")
            except TimeoutError:
                f = calc.frame()[1]
                self.fail(f"on the monitor of ratio 2 the frame is {f['width']}x{f['height']}, "
                          f"a start there makes it {wanted[0]}x{wanted[1]}")
            client = calc.client_geometry()
            self.assertEqual((client["width"], client["height"]),
                             (reference[1]["width"], reference[1]["height"]))
            path = e2e.window_shot(session, calc.window, "moved-to-2")
            self.assertEqual(e2e.differing_pixels(path, reference[2]), 0,
                             f"the pixels differ from a start's: {path} against {reference[2]}")


if __name__ == "__main__":
    e2e.main()
