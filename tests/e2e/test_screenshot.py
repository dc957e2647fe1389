"""What a person sees after a calculation: a screenshot of the window, kept as an artifact and
checked for its colours: the background in the tooltip colour, the fields yellow, the captions
maroon, the field texts teal, the answer line fuchsia; and the result the designed 4 pixels
right of its caption, with the look-alike fonts and with DejaVu alone."""

import os
import shutil
import subprocess

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

YELLOW = (255, 255, 0)
MAROON = (128, 0, 0)
TEAL = (0, 128, 128)
FUCHSIA = (255, 0, 255)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Image:
    """An RGB picture read through imagemagick as a binary PPM."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        fields = data.split(maxsplit=4)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"unexpected picture header {fields[:4]}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = fields[4]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def colours_in(self, rect):
        x0, y0, w, h = rect
        return {self.at(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)}


class ScreenshotTest(e2e.DesktopTestCase):

    def palette(self, locale):
        """The colours Qt's style gives a program started exactly like the calculator."""
        probe = os.environ.get("OHM_E2E_PALETTE_PROBE", "")
        if not probe or not os.access(probe, os.X_OK):
            self.skipTest("OHM_E2E_PALETTE_PROBE is not set to the built e2e_palette_probe")
        env = dict(self.session.env, LC_ALL=locale, LANG=locale)
        out = subprocess.run([probe], env=env, capture_output=True, text=True, check=True,
                             timeout=30).stdout
        return dict(line.split(" ", 1) for line in out.splitlines())

    def shot_after_a_calculation(self, calc, name):
        """Computes 220 / 7 from the keyboard and takes a screenshot of the window showing the
        result; gives the picture and the client area's offset in it."""
        missing = [tool for tool in ("import", "convert") if shutil.which(tool) is None]
        if missing:
            self.skipTest("no screenshots without imagemagick; missing: " + ", ".join(missing))
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        acc.set_field(acc.resistance, "7")
        # Pressed from the keyboard, so the focus rests on "Расчет" and no field shows a
        # selection, as a person leaves the window after a calculation.
        poll(lambda: acc.focused() == acc.voltage, 3, "the focus in the voltage field")
        self.session.key("Tab", "Tab")
        poll(lambda: acc.focused() == acc.calculate, 3, "the focus on Расчет")
        self.session.key("space")
        poll(lambda: acc.result_text() == "31.43", 3, "the result 31.43")
        self.session.xdotool("mousemove", "0", "0")

        out_dir = e2e.artifacts_dir()
        screen_path = os.path.join(out_dir, f"screen{name}.png")
        window_path = os.path.join(out_dir, f"window{name}.png")
        frame, info = calc.frame()
        client = calc.client_geometry()
        ox, oy = client["x"] - info["x"], client["y"] - info["y"]

        def shot_shows_the_result():
            self.session.screenshot(screen_path)
            subprocess.run(["convert", screen_path, "-crop",
                            f"{info['width']}x{info['height']}+{info['x']}+{info['y']}",
                            "+repage", window_path], check=True)
            image = Image(window_path)
            result = (ox + e2e.LABEL4_LEFT, oy + e2e.LABEL4_TOP, 60, 24)
            return image if FUCHSIA in image.colours_in(result) else None
        image = poll(shot_shows_the_result, 5, "the result painted on the screen")
        print(f"\nscreenshot of the window: {window_path}\nwhole screen: {screen_path}")
        return image, ox, oy, acc, client

    def check_result_beside_its_caption(self, image, ox, oy, acc):
        """Label3 (40, 228 wide) and Label4 (272) as laid out: 4 pixels between them, on the
        screen as on the accessibility bus, and no ink of the one in the other's place."""
        caption = acc.answer_caption.queryComponent().getExtents(0)  # screen coordinates
        result = acc.result.queryComponent().getExtents(0)
        gap = result.x - (caption.x + caption.width)
        print(f"Label3 {caption.width} px wide, Label4 {result.width} px, {gap} px between")
        self.assertEqual(caption.width, 228, "the caption's width")
        self.assertEqual(gap, 4, "the gap between the caption and the result")
        ink = {x for x in range(40, e2e.LABEL4_LEFT + 80)
               for y in range(e2e.LABEL4_TOP, e2e.LABEL4_TOP + 24)
               if image.at(ox + x, oy + y) == FUCHSIA}
        self.assertTrue(any(x < 268 for x in ink), "no caption drawn")
        self.assertTrue(any(x >= e2e.LABEL4_LEFT for x in ink), "no result drawn")
        self.assertEqual(sorted(x for x in ink if 268 <= x < e2e.LABEL4_LEFT), [],
                         "the caption and the result run into each other")

    def test_window_after_a_calculation(self):
        palette = self.palette(e2e.COMMA_LOCALE)
        calc = self.start_calculator()
        image, ox, oy, acc, client = self.shot_after_a_calculation(calc, "")
        self.check_result_beside_its_caption(image, ox, oy, acc)

        background = hex_colour(palette["ToolTipBase"])

        def pixel(x, y):
            return image.at(ox + x, oy + y)

        # The background, in empty places all over the client area.
        for x, y in [(5, 5), (40, 100), (400, 60), (350, 300), (client["width"] - 5, 5),
                     (5, client["height"] - 5), (client["width"] - 5, client["height"] - 5)]:
            with self.subTest(background_at=(x, y)):
                self.assertEqual(pixel(x, y), background,
                                 f"background at {x},{y} (style {palette['style']})")
        # The fields' insides, away from their text and border.
        for name, (x, y, w, h) in [("Edit1", e2e.EDIT1_RECT), ("Edit2", e2e.EDIT2_RECT)]:
            with self.subTest(field=name):
                self.assertEqual(pixel(x + w - 10, y + h // 2), YELLOW)
                self.assertEqual(pixel(x + w // 2, y + 5), YELLOW)
                inside = image.colours_in((ox + x + 4, oy + y + 4, w - 8, h - 8))
                self.assertIn(TEAL, inside, f"no teal text in {name}")
        # The captions and the answer line in their colours.
        for what, rect, colour in [
                ("Label1", (80, 40, 195, 24), MAROON),
                ("Label2", (80, 128, 245, 24), MAROON),
                ("Label3", (40, 216, 228, 24), FUCHSIA),
                ("Label4", (272, 216, 60, 24), FUCHSIA)]:
            with self.subTest(label=what):
                x, y, w, h = rect
                self.assertIn(colour, image.colours_in((ox + x, oy + y, w, h)),
                              f"no {colour} text where {what} stands")

    def test_result_beside_its_caption_with_dejavu_alone(self):
        conf = os.environ.get("OHM_DEJAVU_ONLY_FONTCONFIG", "")
        if not os.path.isfile(conf):
            self.skipTest("OHM_DEJAVU_ONLY_FONTCONFIG does not name a fontconfig file")
        calc = self.start_calculator(env={"FONTCONFIG_FILE": conf})
        image, ox, oy, acc, _ = self.shot_after_a_calculation(calc, "-dejavu")
        # The program draws with DejaVu alone: no other font file is open in it.
        with open(f"/proc/{calc.proc.pid}/maps") as maps:
            fonts = {line.split()[-1] for line in maps
                     if line.rstrip().endswith((".ttf", ".otf", ".ttc", ".pfb"))}
        self.assertTrue(fonts, "no font file open in the program")
        self.assertEqual({os.path.basename(os.path.dirname(f)) for f in fonts}, {"dejavu"}, fonts)
        self.check_result_beside_its_caption(image, ox, oy, acc)


if __name__ == "__main__":
    e2e.main()
