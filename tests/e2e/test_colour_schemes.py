"""Every text of the window legible on the desktop's colour scheme, read back from the X server.

For each scheme the calculator is started as a user of that desktop would run it (Qt's KDE theme
reading a kdeglobals, Qt's GTK 3 theme under GTK_THEME or the theme an XSETTINGS manager hands
out, qt6ct with a dark palette) and the rendered window is taken from the screen. Each control's
text contrast is measured as WCAG defines it: the text's dominant colour against the background
it is drawn on. The layout's own colours hold at least 3:1 on any scheme (their lowest on the
light scheme they were designed for is 3.07:1) and keep the designed look on a light desktop; a
scheme that asks for high contrast gets its own colours, at least 7:1. A scheme changed while the
program runs takes effect at once. The table of all measurements is printed and kept as an
artifact, with a screenshot per scheme."""

import collections
import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import e2e_support as e2e
from accessibility import poll
from test_screenshot import Image

LEGIBLE, HIGH_CONTRAST = 3.0, 7.0

# Each control's text, and a place beside it, inside the same background, with no text (client
# coordinates). Buttons are measured in the band of their caption, since a style may shade the
# face from top to bottom; the sample lies inside the focus mark's rectangle.
CONTROLS = {
    "Label1": ((80, 40, 195, 24), (62, 40, 14, 24)),
    "Label2": ((80, 128, 245, 24), (62, 128, 14, 24)),
    "Label3": ((40, 216, 228, 24), (24, 216, 12, 24)),
    "Label4": ((272, 216, 24, 24), (340, 216, 20, 24)),
    "Edit1": ((84, 76, 50, 24), (190, 76, 20, 24)),
    "Edit2": ((84, 164, 50, 24), (190, 164, 20, 24)),
    "Button1": ((88 + 9, 264 + 14, 97 - 18, 21), (88 + 8, 264 + 14, 5, 21)),
    "Button2": ((208 + 9, 264 + 14, 97 - 18, 21), (208 + 8, 264 + 14, 5, 21)),
}

BREEZE_DARK = "/usr/share/color-schemes/BreezeDark.colors"
QT6CT_DARK = "/usr/share/qt6ct/colors/darker.conf"

# A KDE colour scheme for low vision, as a user makes one in Plasma's colour settings: white on
# black, named for what it is. Each colour group: its background, its text.
KDE_HIGH_CONTRAST_GROUPS = (("Window", "0,0,0", "255,255,255"),
                            ("View", "0,0,0", "255,255,0"),
                            ("Button", "0,0,0", "255,255,255"),
                            ("Tooltip", "0,0,0", "255,255,255"),
                            ("Selection", "0,255,255", "0,0,0"))
KDE_HIGH_CONTRAST = "[General]\nColorScheme=HighContrastDark\nName=High Contrast Dark\n" + "".join(
    f"\n[Colors:{group}]\nBackgroundNormal={background}\nForegroundNormal={text}\n"
    for group, background, text in KDE_HIGH_CONTRAST_GROUPS)


def luminance(colour):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def measure(image, ox, oy, text_rect, sample_rect):
    """(text colour, background colour, ratio): the background is the sample's commonest colour;
    the text is the commonest colour of the text's place that the sample does not have (edges
    drawn half over the background come in many shades, the glyphs' insides in one)."""
    x, y, w, h = sample_rect
    sample = collections.Counter(image.at(ox + i, oy + j)
                                 for j in range(y, y + h) for i in range(x, x + w))
    background = sample.most_common(1)[0][0]
    x, y, w, h = text_rect
    ink = collections.Counter(image.at(ox + i, oy + j)
                              for j in range(y, y + h) for i in range(x, x + w))
    for colour in sample:
        ink.pop(colour, None)
    if sum(ink.values()) < 12:
        return None, background, 0.0
    text = ink.most_common(1)[0][0]
    return text, background, contrast(text, background)


# A focused button's mark: its top edge lies on these rows inside the button's border.
MARK_ROWS = (4, 5)


def focus_mark(image, ox, oy, rect):
    """Whether the button at rect (client coordinates) shows its focus mark: each of the mark's
    rows holds a colour of 3:1 or more against the face; and the best of them with the face."""
    x, y, w, h = rect
    face = image.at(ox + x + 8, oy + y + h // 2)
    rows = [{image.at(ox + i, oy + y + row) for i in range(x + 12, x + w - 12)}
            for row in MARK_ROWS]
    best = max((c for row in rows for c in row), key=lambda c: contrast(c, face))
    return all(any(contrast(c, face) >= LEGIBLE for c in row) for row in rows), best, face


def platform_theme(name):
    """Whether Qt has the platform theme plugin of that file name."""
    return bool(glob.glob(f"/usr/lib/*/qt6/plugins/platformthemes/{name}"))


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


LABELS = ("Label1", "Label2", "Label3", "Label4")
EDITS = ("Edit1", "Edit2")
BUTTONS = ("Button1", "Button2")
# The designed look, as stored: each control's text colour.
DESIGNED_TEXT = {"Label1": (128, 0, 0), "Label2": (128, 0, 0), "Label3": (255, 0, 255),
                 "Label4": (255, 0, 255), "Edit1": (0, 128, 128), "Edit2": (0, 128, 128),
                 "Button1": (0, 128, 0), "Button2": (0, 128, 0)}


def expected_colours(scheme, palette):
    """{control: (text, background or None for any)} that the scheme asks for: in high contrast
    the scheme's own colours (the window's, the fields' and the buttons'); on the designed light
    desktop the stored text colours, the labels on the tooltip colour. Other schemes ask only
    for legibility."""
    def colour(role):
        return hex_colour(palette[role])
    if scheme.high_contrast:
        return ({c: (colour("WindowText"), colour("Window")) for c in LABELS}
                | {c: (colour("Text"), colour("Base")) for c in EDITS}
                | {c: (colour("ButtonText"), None) for c in BUTTONS})
    if scheme.designed:
        return {c: (text, colour("ToolTipBase") if c in LABELS else None)
                for c, text in DESIGNED_TEXT.items()}
    return {}


class Scheme:
    """A desktop's colour scheme: the environment a program of that desktop gets, files in its
    HOME, what it needs installed, and what it asks for (the layout's colours, or high
    contrast)."""

    def __init__(self, name, env, files=None, needs=(), high_contrast=False, xsettings=None,
                 designed=False, since_qt=None):
        self.name, self.env, self.files = name, env, files or {}
        self.needs, self.high_contrast, self.xsettings = needs, high_contrast, xsettings
        self.designed, self.since_qt = designed, since_qt


# GTK's own accessibility bridge, which the GTK theme would load, stays off: it registers the
# program on the accessibility bus a second time, and the tests find its controls there.
GTK = {"QT_QPA_PLATFORMTHEME": "gtk3", "NO_AT_BRIDGE": "1"}
KDE = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5"}
QT6CT_CONF = ("[Appearance]\ncolor_scheme_path={}\ncustom_palette={}\nstyle=Fusion\n")

SCHEMES = [
    Scheme("default light", {}, designed=True),
    Scheme("KDE Breeze Dark", KDE, {".config/kdeglobals": ("copy", BREEZE_DARK)},
           needs=[(BREEZE_DARK, "kde-style-breeze")]),
    Scheme("GNOME Adwaita dark (GTK 3 theme)", dict(GTK, GTK_THEME="Adwaita:dark"),
           needs=[("libqgtk3.so", "qt6-gtk-platformtheme")]),
    Scheme("qt6ct dark palette", {"QT_QPA_PLATFORMTHEME": "qt6ct"},
           {".config/qt6ct/qt6ct.conf": QT6CT_CONF.format(QT6CT_DARK, "true")},
           needs=[("libqt6ct.so", "qt6ct"), (QT6CT_DARK, "qt6ct")]),
    Scheme("GNOME HighContrast (GTK_THEME)", dict(GTK, GTK_THEME="HighContrast"),
           needs=[("libqgtk3.so", "qt6-gtk-platformtheme")], high_contrast=True),
    Scheme("GNOME HighContrastInverse (GTK_THEME)", dict(GTK, GTK_THEME="HighContrastInverse"),
           needs=[("libqgtk3.so", "qt6-gtk-platformtheme")], high_contrast=True),
    Scheme("GNOME high contrast over XSETTINGS", GTK, xsettings='Net/ThemeName "HighContrast"\n',
           needs=[("libqgtk3.so", "qt6-gtk-platformtheme"), ("xsettingsd", "xsettingsd")],
           high_contrast=True),
    Scheme("KDE high-contrast scheme", KDE, {".config/kdeglobals": KDE_HIGH_CONTRAST},
           high_contrast=True),
]


class ColourSchemeTest(e2e.DesktopTestCase):
    table = []

    @classmethod
    def tearDownClass(cls):
        lines = ["| scheme | " + " | ".join(CONTROLS) + " |",
                 "|---|" + "---|" * len(CONTROLS)]
        lines += [f"| {name} | " + " | ".join(cells) + " |" for name, cells in cls.table]
        text = "\n".join(lines)
        print("\ntext contrast (WCAG ratio, text's dominant colour on its background):\n" + text)
        with open(os.path.join(e2e.artifacts_dir(), "colour-schemes.md"), "w") as f:
            f.write(text + "\n")
        super().tearDownClass()

    def setUp(self):
        for tool in ("import", "convert"):
            if shutil.which(tool) is None:
                self.skipTest(f"no screenshots without imagemagick ({tool} is missing)")

    def require(self, scheme):
        for what, package in scheme.needs:
            present = (os.path.exists(what) if what.startswith("/") else
                       platform_theme(what) if what.endswith(".so") else shutil.which(what))
            if not present:
                reason = f"{what} is missing (Debian package {package})"
                self.table.append((f"{scheme.name} (not run: {reason})", ["–"] * len(CONTROLS)))
                self.skipTest(f"{scheme.name}: {reason}")

    def home_for(self, scheme):
        """A HOME of the scheme's own, holding its settings files."""
        home = tempfile.mkdtemp(prefix="scheme-home-", dir=self.session.tmp)
        for path, content in scheme.files.items():
            target = os.path.join(home, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if isinstance(content, tuple):
                shutil.copyfile(content[1], target)
            else:
                with open(target, "w") as f:
                    f.write(content)
        return home

    def start_xsettings(self, settings):
        path = os.path.join(self.session.tmp, "xsettingsd.conf")
        with open(path, "w") as f:
            f.write(settings)
        proc = subprocess.Popen(["xsettingsd", "-c", path], env=self.session.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.terminate(), proc.wait()))
        self.xsettings, self.xsettings_conf = proc, path
        e2e.wait_for(self.xsettings_owned, 10, 0.05, "xsettingsd to hand out its settings")
        return proc, path

    def xsettings_gone(self, proc):
        if proc.poll() is not None:
            return
        proc.terminate()
        proc.wait()
        e2e.wait_for(lambda: not self.xsettings_owned(), 10, 0.05, "xsettingsd's settings gone")

    def xsettings_owned(self):
        # The X tools here cannot ask who owns a selection: xsettingsd is ready once a window
        # of its own carries the settings property (it owns the selection before it sets it).
        out = self.session.x(["xwininfo", "-root", "-children"], check=False).stdout
        for line in out.splitlines():
            wid = line.strip().split(" ", 1)[0]
            if wid.startswith("0x") and "_XSETTINGS_SETTINGS" in self.session.x(
                    ["xprop", "-id", wid], check=False).stdout:
                return True
        return False

    def palette(self, env):
        probe = os.environ.get("OHM_E2E_PALETTE_PROBE", "")
        if not probe or not os.access(probe, os.X_OK):
            self.skipTest("OHM_E2E_PALETTE_PROBE is not set to the built e2e_palette_probe")
        out = subprocess.run([probe], env=env, capture_output=True, text=True, check=True,
                             timeout=30).stdout
        return {k: v.strip() for k, v in (line.split(" ", 1) for line in out.splitlines())}

    def start_in(self, scheme):
        self.require(scheme)
        if scheme.xsettings:
            self.start_xsettings(scheme.xsettings)
        home = self.home_for(scheme)
        calc = self.start_calculator(env=self.scheme_env(scheme, home))
        probe_env = dict(calc.env)
        return calc, self.palette(probe_env), home

    @staticmethod
    def scheme_env(scheme, home):
        return dict(scheme.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))

    def shoot(self, calc, name):
        """The focus on Расчет (its mark drawn), no field showing a selection; the measured
        controls."""
        calc.activate()
        self.session.key("Tab", "Tab")
        self.session.xdotool("mousemove", "0", "0")
        button1 = (88, 264, 97, 49)
        return self.measure_window(
            calc, name, expect=lambda image, ox, oy, found: focus_mark(image, ox, oy, button1)[0])

    def measure_window(self, calc, name, expect=None):
        """Screenshots until two in a row agree (and `expect` holds of the measurements): the
        window is drawn through. Gives {control: (text, background, ratio)}."""
        out_dir = e2e.artifacts_dir()
        slug = "".join(c if c.isalnum() else "-" for c in name.lower()).strip("-")
        path = os.path.join(out_dir, f"scheme-{slug}.png")
        client = calc.client_geometry()
        ox, oy = client["x"], client["y"]
        previous = [None]

        def settled():
            self.session.screenshot(path)
            image = Image(path)
            found = {control: measure(image, ox, oy, *rects)
                     for control, rects in CONTROLS.items()}
            same = found == previous[0]
            previous[0] = found
            return found if same and (expect is None or expect(image, ox, oy, found)) else None
        found = poll(settled, 10, f"the window drawn in the {name} scheme")
        subprocess.run(["convert", path, "-crop",
                        f"{client['width']}x{client['height']}+{ox}+{oy}", "+repage", path],
                       check=True)
        print(f"\n{name}: {path}")
        return found

    def record(self, name, found):
        cells = []
        for control in CONTROLS:
            text, background, ratio = found[control]
            cells.append(f"{ratio:.1f}")
            print(f"  {control}: text {text} on {background}: {ratio:.2f}:1")
        self.table.append((name, cells))

    def check(self, scheme, found, palette):
        least = HIGH_CONTRAST if scheme.high_contrast else LEGIBLE
        for control, (text, background, ratio) in found.items():
            with self.subTest(scheme=scheme.name, control=control):
                self.assertIsNotNone(text, f"no text drawn in {control}")
                self.assertGreaterEqual(ratio, least, f"{control}: {text} on {background}")
        for control, (text, background) in expected_colours(scheme, palette).items():
            with self.subTest(scheme=scheme.name, control=control):
                self.assertEqual(found[control][0], text, f"{control}: the text's colour")
                if background is not None:
                    self.assertEqual(found[control][1], background,
                                     f"{control}: the background's colour")

    def test_every_scheme(self):
        for scheme in SCHEMES:
            with self.subTest(scheme=scheme.name):
                calc, palette, _ = self.start_in(scheme)
                found = self.shoot(calc, scheme.name)
                self.record(scheme.name, found)
                self.check(scheme, found, palette)
                calc.kill()

    def test_scheme_changed_while_running(self):
        """qt6ct applies a changed palette to running programs: from its light default to a
        dark palette and back, the window follows each time."""
        light = Scheme("qt6ct light, then dark", {"QT_QPA_PLATFORMTHEME": "qt6ct"},
                       {".config/qt6ct/qt6ct.conf": QT6CT_CONF.format(QT6CT_DARK, "false")},
                       needs=[("libqt6ct.so", "qt6ct"), (QT6CT_DARK, "qt6ct")])
        calc, palette, home = self.start_in(light)
        before = self.shoot(calc, light.name + " (before)")
        self.check(light, before, palette)
        conf = os.path.join(home, ".config/qt6ct/qt6ct.conf")
        with open(conf + ".new", "w") as f:
            f.write(QT6CT_CONF.format(QT6CT_DARK, "true"))
        os.replace(conf + ".new", conf)

        def dark(image, ox, oy, found):
            # Dark tooltips and faces turn the window and the buttons to their classic colours.
            return (found["Label1"][1] != before["Label1"][1]
                    and found["Button1"][1] != before["Button1"][1])
        after = self.measure_window(calc, light.name + " (after)", expect=dark)
        self.record("qt6ct switched to dark while running", after)
        self.check(light, after, palette)

    def test_high_contrast_switched_while_running(self):
        """High contrast switched on while the window shows, on each path a start reads it from:
        within a second every text takes the scheme's colours at 7:1 or more, and so does the
        selected «220» in the focused field."""
        # A second here is the desktop's answer time; a sanitizer build runs the toolkit's
        # theme several times slower, so there it only has to come in a few seconds.
        bound = 4.0 if e2e.sanitized(self.exe) else 1.0
        qt = tuple(int(n) for n in self.palette(dict(self.session.env))["qt"].split(".")[:2])
        for case, scheme, switch in HIGH_CONTRAST_SWITCHES:
            if scheme.since_qt and qt < scheme.since_qt[0]:
                print(f"\n{case}: does not apply to Qt {qt[0]}.{qt[1]}: {scheme.since_qt[1]}")
                continue
            with self.subTest(case):
                calc, palette, home = self.start_in(scheme)
                try:
                    calc.activate()
                    before = self.measure_window(calc, case + " (before)")
                    self.assertLess(min(ratio for _, _, ratio in before.values()), HIGH_CONTRAST,
                                    f"{case}: high contrast before the switch")
                    switched_at = time.monotonic()
                    switch(self, home)
                    shot = os.path.join(self.session.tmp, "switch.png")
                    shots = []  # (when each screenshot began, how long it took)

                    def switched():
                        began = time.monotonic()
                        self.session.x(["import", "-window", str(calc.window), shot])
                        shots.append((began, time.monotonic() - began))
                        image = Image(shot)
                        return all(measure(image, 0, 0, *CONTROLS[c])[2] >= HIGH_CONTRAST
                                   for c in ("Label1", "Label3", "Edit2", "Button2"))
                    poll(switched, 10, f"{case}: the window in high contrast")
                    # The first screenshot that shows it began this long after the switch; one
                    # that began just before the window changed misses it by at most its own
                    # length.
                    seen = shots[-1][0] - switched_at
                    longest = max(length for _, length in shots)
                    print(f"\n{case}: high contrast in the screenshot begun {seen:.2f} s after the "
                          f"switch (a screenshot takes up to {longest:.2f} s)")
                    self.assertLessEqual(seen, bound + longest, f"{case}: not within {bound} s")
                    after = self.shoot(calc, case + " (after)")
                    # What a start in the scheme now in force takes.
                    hc_palette = self.palette(calc.env)
                    self.check(Scheme(case, scheme.env, high_contrast=True), after, hc_palette)
                    # Back in the voltage field, «220» selected as at the start.
                    self.session.key("shift+Tab", "shift+Tab")
                    self.session.xdotool("mousemove", "0", "0")
                    selected = poll(lambda: self.selection(calc, shot), 10,
                                    f"{case}: «220» selected")
                    print(f"{case}: the selection {selected[0]} on {selected[1]}: "
                          f"{selected[2]:.2f}:1")
                    self.assertGreaterEqual(selected[2], HIGH_CONTRAST,
                                            f"{case}: the selection")
                    self.assertEqual(selected[:2], selection_colours(hc_palette),
                                     f"{case}: the selection's colours")
                    # A start in the scheme now in force shows the same colours, the buttons'
                    # faces as the style shades the scheme's button colour included.
                    calc.kill()
                    started = self.start_calculator(env=self.scheme_env(scheme, home))
                    self.assertEqual(after, self.shoot(started, case + " (a start in it)"),
                                     f"{case}: the window beside a start in the scheme")
                finally:
                    calc.kill()
                    if scheme.xsettings:
                        # The next case starts without this settings manager, whatever
                        # this one found.
                        self.xsettings_gone(self.xsettings)

    def selection(self, calc, shot):
        """The selected text's colour, its background and their contrast in the voltage field,
        read from the window's pixels, once the selection shows."""
        self.session.x(["import", "-window", str(calc.window), shot])
        image = Image(shot)
        x, y, w, h = SELECTED_220
        colours = collections.Counter(image.at(i, j) for j in range(y, y + h)
                                      for i in range(x, x + w))
        (background, count), (text, _) = colours.most_common(2)
        if count < w * h // 3:
            return None
        field = image.at(EDIT1_BLANK[0], EDIT1_BLANK[1])
        if background == field:
            return None  # nothing selected
        return text, background, contrast(text, background)


def selection_colours(palette):
    """(text, background) of a selection in high contrast: the scheme's own where its text keeps
    7:1 on it, else the field's own colours swapped."""
    text, base = hex_colour(palette["Text"]), hex_colour(palette["Base"])
    selected, highlight = hex_colour(palette["HighlightedText"]), hex_colour(palette["Highlight"])
    if contrast(selected, highlight) >= HIGH_CONTRAST:
        return selected, highlight
    return base, text


def xsettings_theme(name):
    def switch(test, home):
        with open(test.xsettings_conf, "w") as f:
            f.write(f'Net/ThemeName "{name}"\n')
        test.xsettings.send_signal(signal.SIGHUP)
    return switch


def kde_scheme(test, home):
    """Plasma's switch of colour scheme (its colour settings, plasma-apply-colorscheme): the
    scheme's colours written into kdeglobals, written anew, then the running programs told over
    the session bus: KConfig's notice of the changed keys, and the older KGlobalSettings notice,
    PaletteChanged, on which KDE's platform theme loads the new palette."""
    path = os.path.join(home, ".config/kdeglobals")
    with open(path + ".new", "w") as f:
        f.write(KDE_HIGH_CONTRAST)
    os.replace(path + ".new", path)
    changed = ", ".join(f"'Colors:{group}': [b'BackgroundNormal', b'ForegroundNormal']"
                        for group, _, _ in KDE_HIGH_CONTRAST_GROUPS)
    for where, signal, *args in (
            ("/kdeglobals", "org.kde.kconfig.notify.ConfigChanged",
             "{'General': [b'ColorScheme'], " + changed + "}"),
            ("/KGlobalSettings", "org.kde.KGlobalSettings.notifyChange", "0", "0")):
        subprocess.run(["gdbus", "emit", "--session", "--object-path", where, "--signal", signal,
                        *args], env=test.session.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)


# The selected «220» at the start (inside the voltage field, left), and a blank of the field.
SELECTED_220 = (86, 80, 26, 18)
EDIT1_BLANK = (190, 88)
KDE_LIGHT = "[General]\nColorScheme=BreezeLight\n"

# (case, the scheme before, the switch to high contrast). In each the window takes the scheme's
# very colours, as a start in that scheme does.
HIGH_CONTRAST_SWITCHES = [
    ("no platform theme, XSETTINGS Net/ThemeName",
     Scheme("no platform theme", {"XDG_CURRENT_DESKTOP": "X-Generic"},
            xsettings='Net/ThemeName "Adwaita"\n', needs=[("xsettingsd", "xsettingsd")]),
     xsettings_theme("HighContrast")),
    ("Qt's GTK 3 theme, XSETTINGS Net/ThemeName",
     Scheme("GTK 3 theme", GTK, xsettings='Net/ThemeName "Adwaita"\n',
            needs=[("libqgtk3.so", "qt6-gtk-platformtheme"), ("xsettingsd", "xsettingsd")]),
     xsettings_theme("HighContrast")),
    # The toolkit's theme for a KDE session: KDE's own where it is installed for this Qt, else
    # Qt's.
    ("KDE session, Plasma's switch of colour scheme",
     Scheme("KDE", KDE, {".config/kdeglobals": KDE_LIGHT}), kde_scheme),
    ("KDE's platform theme, Plasma's switch of colour scheme",
     Scheme("KDE's platform theme", dict(KDE, QT_QPA_PLATFORMTHEME="kde"),
            {".config/kdeglobals": KDE_LIGHT},
            needs=[("KDEPlasmaPlatformTheme6.so", "plasma-integration")],
            since_qt=((6, 6), "KDE's platform theme for Qt 6 comes with Plasma 6, which needs "
                              "Qt 6.6 (Debian 12's plasma-integration is for Qt 5)")),
     kde_scheme),
]


if __name__ == "__main__":
    e2e.main()
