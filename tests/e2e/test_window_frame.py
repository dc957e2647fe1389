"""The window as the window manager sees it: where its frame opens, its title, class and icon."""

import configparser
import os
import unittest

import e2e_support as e2e


class WindowFrameTest(e2e.DesktopTestCase):

    def test_frame_opens_at_the_stored_bounds_at_every_start(self):
        for start in range(3):
            with self.subTest(start=start):
                calc = self.start_calculator()
                frame, info = calc.frame()
                self.assertNotEqual(frame, calc.window, "the window manager did not frame the window")
                self.assertEqual((info["x"], info["y"], info["width"] + 2 * info["border"],
                                  info["height"] + 2 * info["border"]),
                                 (e2e.FRAME_LEFT, e2e.FRAME_TOP, e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT),
                                 "outer frame (x, y, width, height)")
                calc.kill()

    def test_client_area_is_the_frame_less_its_decorations(self):
        calc = self.start_calculator()
        extents = e2e.x_property(self.session, calc.window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        client = calc.client_geometry()
        self.assertEqual((client["x"], client["y"]),
                         (e2e.FRAME_LEFT + left, e2e.FRAME_TOP + top))
        self.assertEqual((client["width"], client["height"]),
                         (e2e.FRAME_WIDTH - left - right, e2e.FRAME_HEIGHT - top - bottom))

    def test_window_title_class_and_icon(self):
        calc = self.start_calculator()
        title = e2e.x_property(self.session, calc.window, "_NET_WM_NAME")
        self.assertIn('"Пример 1. Расчет силы тока на участке цепи по закону Ома."', title)
        wm_class = e2e.x_property(self.session, calc.window, "WM_CLASS")
        self.assertIn('"ohmcalc"', wm_class)
        icon = e2e.x_property(self.session, calc.window, "_NET_WM_ICON")
        self.assertIn("Icon (32 x 32)", icon, "the window carries no 32 x 32 icon")

    def test_desktop_entry_matches_the_window_class(self):
        desktop_file = os.environ.get("OHM_DESKTOP_FILE", "")
        if not desktop_file:
            self.skipTest("OHM_DESKTOP_FILE is not set")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop_file, encoding="utf-8")
        startup_class = entry["Desktop Entry"]["StartupWMClass"]
        calc = self.start_calculator()
        wm_class = e2e.x_property(self.session, calc.window, "WM_CLASS")
        # WM_CLASS holds the instance and the class name; launchers match either.
        names = [part.strip().strip('"') for part in wm_class.split("=", 1)[1].split(",")]
        self.assertIn(startup_class, names)


if __name__ == "__main__":
    e2e.main()
