"""Keyboard users: each focus stop as the screen shows it (a screenshot of each kept as an
artifact), a focused button's mark clearly visible on its face (at least 2 pixels wide, 3:1
against the face) and an unfocused one without it; and an entry field's context menu opened from
the keyboard by the Menu key and by Shift+F10 alike."""

import os
import shutil
import subprocess

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll
from test_colour_schemes import contrast
from test_screenshot import Image

# The mark lies inside the button's border; its top edge is measured on these rows.
MARK_ROWS = (4, 5)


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

    def mark(self, image, ox, oy, rect):
        """The colours on the mark's rows along the top of a button, and its face's colour
        (at the middle of its left edge, left of the caption and inside the mark)."""
        x, y, w, h = rect
        face = image.at(ox + x + 8, oy + y + h // 2)
        rows = [{image.at(ox + i, oy + y + row) for i in range(x + 12, x + w - 12)}
                for row in MARK_ROWS]
        return rows, face

    def test_each_focus_stop(self):
        calc = self.start_calculator()
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        self.session.xdotool("mousemove", "0", "0")
        stops = [("1-voltage", acc.voltage), ("2-resistance", acc.resistance),
                 ("3-calculate", acc.calculate), ("4-exit", acc.exit)]
        buttons = {"3-calculate": e2e.BUTTON1_RECT, "4-exit": e2e.BUTTON2_RECT}
        for index, (name, control) in enumerate(stops):
            if index:
                self.session.key("Tab")
            poll(lambda: acc.focused() == control, 5, f"the focus on {name}")
            for button, rect in buttons.items():
                def drawn():
                    image, ox, oy = self.shoot(calc, name)
                    rows, face = self.mark(image, ox, oy, rect)
                    marked = all(any(contrast(c, face) >= 3 for c in row) for row in rows)
                    return (image, rows, face) if marked == (button == name) else None
                with self.subTest(stop=name, button=button):
                    try:
                        image, rows, face = poll(drawn, 5, f"{button} drawn for {name}")
                    except TimeoutError:
                        self.fail(f"{button}: a focus mark {'missing' if button == name else 'shown'}"
                                  f" while the focus is on {name}")
                    if button == name:
                        best = max((c for row in rows for c in row), key=lambda c: contrast(c, face))
                        print(f"{name}: mark {best} on face {face}, {contrast(best, face):.2f}:1")

    def test_context_menu_from_the_keyboard(self):
        for keys in (["Menu"], ["shift+F10"]):
            with self.subTest(keys=keys):
                calc = self.start_calculator()
                calc.activate()
                acc = AccessibleCalculator(self.session, calc.proc.pid)
                poll(lambda: acc.focused() == acc.voltage, 5, "the focus in the voltage field")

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
                poll(lambda: acc.focused() == acc.voltage, 5, "the focus back in the field")
                calc.kill()


if __name__ == "__main__":
    e2e.main()
