"""The desktop's scale changed while the window shows (XSETTINGS Xft/DPI through xsettingsd,
96 to 192 to 144), or the window moved to a monitor of another ratio, lays the window out as a
start at the new scale does: the same frame size
(the stored size times the new ratio), the same client area, the same pixels in it (so no scroll
bar and nothing left of the old scale, such as the caret's doubled piece that Qt 6.4 drew beside
the field), and the frame's top-left corner where it was on the screen (to the pixel that the
ratio can place it at). The same with Qt's scaling switched off, where Xft/DPI is the logical
pixels per inch and the layout's own scaling applies; a start there opens as one with Qt's
scaling, to a pixel.

Before, the window kept its 503 by 373 device pixels at every scale; with Qt's scaling off even
a start at 192 did, its controls doubled behind scroll bars.
"""

import os
import shutil
import signal
import subprocess
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator, pump
from e2e_support import wait_for

# Xft/DPI as GNOME's and Xfce's settings daemons hand it out: pixels per inch times 1024.
STEPS = (192, 144)
START = 96
# How the toolkit scales: by the device pixel ratio (its default; the layout stays at 96 pixels
# per inch), or not at all, its logical pixels per inch following Xft/DPI
# (QT_ENABLE_HIGHDPI_SCALING=0, a user's or a desktop's opt-out), where the layout scales itself.
# A start there gives the frame of a start with the toolkit's scaling, and the controls' boxes
# that the toolkit's scaling gives the stored ones (AT-SPI tells the boxes in device pixels only
# at a ratio of 1: Qt 6.4 tells logical ones).
SCALINGS = (("device pixel ratio", {}), ("off", {"QT_ENABLE_HIGHDPI_SCALING": "0"}))
MONITOR_WIDTH, MONITOR_HEIGHT = 1280, 1024


def controls_boxes(acc, client):
    """The boxes (x, y, width, height) in the client area, as AT-SPI gives them, of the fields,
    the buttons, the result's caption and the result; and of the scroll bars that show."""
    pump()

    def box(a):
        e = a.queryComponent().getExtents(0)
        return e.x - client["x"], e.y - client["y"], e.width, e.height
    controls = {"voltage": acc.voltage, "resistance": acc.resistance, "calculate": acc.calculate,
                "exit": acc.exit, "caption": acc.answer_caption, "result": acc.result}
    boxes = {name: box(a) for name, a in controls.items()}
    boxes["scroll bars"] = [box(b) for b in acc.find_all(acc.at.ROLE_SCROLL_BAR)
                            if acc.has_state(b, "showing")]
    return boxes


def layout_faults(boxes, dpi):
    """Where the boxes differ by more than a pixel from the stored layout scaled as the toolkit
    scales it (each edge times the ratio): the fields and buttons whole, but for a field's
    height, which follows its font, the result's caption and the result by their top-left
    corner, whose widths and heights are their texts'."""
    def edges(x, y, w, h, ratio=1):
        return tuple(round(v * ratio) for v in (x, y, x + w, y + h))
    stored = {"voltage": e2e.EDIT1_RECT, "resistance": e2e.EDIT2_RECT,
              "calculate": e2e.BUTTON1_RECT, "exit": e2e.BUTTON2_RECT,
              "caption": (40, 216, 0, 0), "result": (e2e.LABEL4_LEFT, e2e.LABEL4_TOP, 0, 0)}
    faults = []
    for name, rect in stored.items():
        got, want = edges(*boxes[name]), edges(*rect, ratio=dpi / 96)
        compared = 4 if name in ("calculate", "exit") else 3 if name in ("voltage",
                                                                          "resistance") else 2
        if any(abs(a - b) > 1 for a, b in zip(got[:compared], want[:compared])):
            faults.append(f"{name} at {boxes[name]}, not at {rect} scaled")
    caption, result = boxes["caption"], boxes["result"]
    if result[0] < caption[0] + caption[2]:
        faults.append(f"the result {result} over its caption {caption}")
    if boxes["scroll bars"]:
        faults.append(f"scroll bars at {boxes['scroll bars']}")
    return faults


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

    def started_at(self, dpi, scaling, env):
        """A start at that scale: its frame, the client area's size, its pixels and the
        controls' boxes in it (AT-SPI's, which no scroll bar covers)."""
        self.set_scale(dpi)
        calc = self.start_calculator(env=env)
        calc.activate()
        self.session.key("Tab", "Tab")
        frame = calc.frame()[1]
        client = calc.client_geometry()
        path = e2e.window_shot(self.session, calc.window,
                               f"start-at-{dpi}-{scaling.replace(' ', '-')}")
        boxes = controls_boxes(AccessibleCalculator(self.session, calc.proc.pid), client)
        calc.kill()
        return {"frame": tuple(frame[k] for k in ("x", "y", "width", "height")),
                "client": (client["width"], client["height"]), "path": path, "boxes": boxes}

    def test_scale_up_and_down(self):
        starts = {}
        for scaling, env in SCALINGS:
            with self.subTest(scaling=scaling):
                starts[scaling] = {dpi: self.started_at(dpi, scaling, env) for dpi in STEPS}
                for dpi, start in starts[scaling].items():
                    print(f"Qt's scaling {scaling}, a start at Xft/DPI {dpi}: frame "
                          f"{start['frame']}, controls {start['boxes']}")
                    reference = starts[SCALINGS[0][0]][dpi]
                    if start is reference:
                        continue
                    # What the toolkit draws itself differs at a ratio of 1 (its style's lines
                    # a pixel wide, a field's inner margin, the glyphs' edges): measured, not
                    # compared.
                    print(f"  {e2e.differing_pixels(start['path'], reference['path'])} pixels "
                          f"differ from a start with Qt's {SCALINGS[0][0]}")
                    self.assertTrue(all(abs(a - b) <= 1 for a, b in
                                        zip(start["frame"], reference["frame"])),
                                    f"at {dpi}, the frame {start['frame']} (x, y, width, "
                                    f"height) where a start with Qt's {SCALINGS[0][0]} has "
                                    f"{reference['frame']}")
                    self.assertEqual(layout_faults(start["boxes"], dpi), [], f"at {dpi}")
                self.changed_while_running(starts[scaling], env)

    def changed_while_running(self, starts, env):
        self.set_scale(START)
        calc = self.start_calculator(env=env)
        try:
            self.change_scale_of(calc, starts)
        finally:
            calc.kill()

    def change_scale_of(self, calc, starts):
        calc.activate()
        frame = calc.frame()[1]
        corner = (frame["x"], frame["y"])
        self.assertEqual((frame["width"], frame["height"]), (e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))
        for step, dpi in enumerate(STEPS):
            with self.subTest(f"Xft/DPI changed to {dpi}"):
                frame_size, client_size = starts[dpi]["frame"][2:], starts[dpi]["client"]
                start_path = starts[dpi]["path"]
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
