"""Keyboard users: each focus stop as the screen shows it (a screenshot of each kept as an
artifact), a focused button's mark clearly visible on its face (at least 2 pixels wide, 3:1
against the face) and an unfocused one without it; and an entry field's context menu opened from
the keyboard by the Menu key and by Shift+F10 alike."""

import os
import shutil
import subprocess

import e2e_support as e2e
from accessibility import poll
from test_colour_schemes import focus_mark, hex_colour
from test_screenshot import Image


class FocusMarkTest(e2e.DesktopTestCase):

    def setUp(self):
        for tool in ("import", "convert"):
            if shutil.which(tool) is None:
                self.skipTest(f"no screenshots without imagemagick ({tool} is missing)")

    def shoot(self, calc, name):
        path = os.path.join(e2e.artifacts_dir(), f"focus-{name}.png")
        client = calc.client_geometry()
        self.session.screenshot(path)
        image = Image(path)
        subprocess.run(["convert", path, "-crop",
                        f"{client['width']}x{client['height']}+{client['x']}+{client['y']}",
                        "+repage", path], check=True)
        return image, client["x"], client["y"]

    def highlight(self):
        """The selection's colour that Qt's style gives a program started like the calculator."""
        probe = os.environ.get("OHM_E2E_PALETTE_PROBE", "")
        if not probe or not os.access(probe, os.X_OK):
            self.skipTest("OHM_E2E_PALETTE_PROBE is not set to the built e2e_palette_probe")
        env = dict(self.session.env, LC_ALL=e2e.COMMA_LOCALE, LANG=e2e.COMMA_LOCALE)
        out = subprocess.run([probe], env=env, capture_output=True, text=True, check=True,
                             timeout=30).stdout
        return hex_colour(dict(line.split(" ", 1) for line in out.splitlines())["Highlight"])

    def state(self, calc, name, highlight):
        """What the screen shows of the focus: the fields that show their text selected (a field
        that takes the focus from the keyboard selects it all) and the buttons with a mark."""
        image, ox, oy = self.shoot(calc, name)
        fields = {field for field, (x, y, w, h) in (("voltage", e2e.EDIT1_RECT),
                                                    ("resistance", e2e.EDIT2_RECT))
                  if highlight in image.colours_in((ox + x + 3, oy + y + 3, w - 6, h - 6))}
        marks = {button: focus_mark(image, ox, oy, rect)
                 for button, rect in (("calculate", e2e.BUTTON1_RECT), ("exit", e2e.BUTTON2_RECT))}
        return fields, {b for b, (shown, _, _) in marks.items() if shown}, marks

    def test_each_focus_stop(self):
        highlight = self.highlight()
        calc = self.start_calculator()
        calc.activate()
        self.session.xdotool("mousemove", "0", "0")
        stops = [("1-voltage", {"voltage"}, set()), ("2-resistance", {"resistance"}, set()),
                 ("3-calculate", set(), {"calculate"}), ("4-exit", set(), {"exit"})]
        for index, (name, fields, buttons) in enumerate(stops):
            if index:
                self.session.key("Tab")
            with self.subTest(stop=name):
                try:
                    _, _, marks = poll(
                        lambda: (lambda s: s if s[:2] == (fields, buttons) else None)(
                            self.state(calc, name, highlight)), 5, f"the focus on {name}")
                except TimeoutError:
                    shown = self.state(calc, name, highlight)[:2]
                    self.fail(f"focus on {name}: selected fields and marked buttons {shown}, "
                              f"not {(fields, buttons)}")
                for button in buttons:
                    _, best, face = marks[button]
                    print(f"{name}: mark {best} on face {face}")

    def test_context_menu_from_the_keyboard(self):
        highlight = self.highlight()
        for keys in (["Menu"], ["shift+F10"]):
            with self.subTest(keys=keys):
                calc = self.start_calculator()
                calc.activate()
                selected = lambda: "voltage" in self.state(calc, "context-menu", highlight)[0]
                poll(selected, 5, "the voltage field focused, its text selected")

                def windows():
                    r = self.session.xdotool("search", "--onlyvisible", "--pid", calc.proc.pid,
                                             check=False)
                    return len(r.stdout.split())
                self.assertEqual(windows(), 1)
                self.session.key(*keys)
                try:
                    e2e.wait_for(lambda: windows() > 1, 5, what="the context menu")
                except TimeoutError:
                    self.fail(f"{'+'.join(keys)} opened no context menu")
                self.shoot(calc, f"context-menu-{keys[0].replace('+', '-')}")
                self.session.key("Escape")
                e2e.wait_for(lambda: windows() == 1, 5, what="the menu to close")
                poll(selected, 5, "the focus back in the field, its text still selected")
                calc.kill()


if __name__ == "__main__":
    e2e.main()
