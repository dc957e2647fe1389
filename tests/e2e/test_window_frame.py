"""The window as the window manager sees it: where its frame opens, its title, class and icon,
under every window manager of a table, at 96 and at higher pixels per inch, and with a manager
that hands out absurd frame extents."""

import concurrent.futures
import configparser
import os
import re
import subprocess

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll
from desktop_session import WINDOW_MANAGERS, DesktopSession, WindowManager

CAPTION = "Пример 1. Расчет силы тока на участке цепи по закону Ома."

# Desktops: a window manager, the Xft.dpi that Qt's scaling follows (None: 96, unscaled), and
# Qt's own scale factor, or None for Qt's scaling switched off (QT_ENABLE_HIGHDPI_SCALING=0: the
# Xft.dpi is then the logical pixels per inch, by which the layout scales itself).
DESKTOPS = [(wm, None, 1) for wm in ("openbox", "xfwm4", "metacity", "mutter", "kwin_x11",
                                     "fluxbox", "fvwm", "icewm", "awesome")]
DESKTOPS += [(wm, 192, 1) for wm in ("openbox", "kwin_x11", "mutter", "xfwm4")]
DESKTOPS += [("openbox", 144, 1), ("fluxbox", 144, 1), ("openbox", None, 2), ("kwin_x11", None, 2)]
DESKTOPS += [("openbox", 192, None), ("metacity", 144, None)]


def visible_frame(session, calc):
    """The client area grown by _NET_FRAME_EXTENTS: the frame as the user sees it, without the
    invisible resize borders some managers put around it."""
    client = calc.client_geometry()
    extents = e2e.x_property(session, calc.window, "_NET_FRAME_EXTENTS")
    if "=" not in extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    return (client["x"] - left, client["y"] - top, client["width"] + left + right,
            client["height"] + top + bottom)


def run_desktop(exe, wm, dpi, scale):
    """Starts the desktop and the program on it; returns what the case checks."""
    ratio = (dpi or 96) / 96 * (scale or 1)
    # A screen big enough for the scaled window.
    screen = (int(1280 * ratio), int(1024 * ratio))
    with DesktopSession(wm, accessibility=False, dpi=dpi, screen=screen) as session:
        env = ({"QT_ENABLE_HIGHDPI_SCALING": "0"} if scale is None else
               {"QT_SCALE_FACTOR": str(scale)} if scale != 1 else None)
        calc = e2e.Calculator(session, exe, env=env)
        try:
            calc.start(timeout=30)
            expected = tuple(round(v * ratio) for v in
                             (e2e.FRAME_LEFT, e2e.FRAME_TOP, e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))
            tolerance = 0 if ratio == 1 else 1
            seen = []

            def in_place():
                frame = visible_frame(session, calc)
                seen.append(frame)
                return frame is not None and all(abs(a - b) <= tolerance
                                                 for a, b in zip(frame, expected))
            try:
                e2e.wait_for(in_place, 30, 0.05, "the frame at its place")
            except TimeoutError:
                pass
            caption = e2e.x_property(session, calc.window, "_NET_WM_NAME")
            # Closed as a task list or a pager closes it.
            session.x(["wmctrl", "-i", "-c", str(calc.window)])
            try:
                code = calc.wait_exit(timeout=30)
            except subprocess.TimeoutExpired:
                code = "still running 30 s after _NET_CLOSE_WINDOW"
            return {"frame": seen[-1] if seen else None, "expected": expected,
                    "tolerance": tolerance, "caption": caption, "exit": code,
                    "log": calc.log()}
        finally:
            calc.kill()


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
        # Every size of the icon theme's, so that no shell enlarges a small one: the 32 by 32
        # one from the start, the others once the window is drawn. (xprop shows a long property
        # only in part unless told its length.)
        def sizes():
            icon = self.session.x(["xprop", "-len", str(1 << 24), "-id", str(calc.window),
                                   "_NET_WM_ICON"]).stdout
            return sorted(int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icon)
                          if w == h)
        all_sizes = [16, 24, 32, 48, 64, 128, 256]
        try:
            e2e.wait_for(lambda: sizes() == all_sizes, 10, 0.05, "the icon in every size")
        except TimeoutError:
            self.fail(f"the window's icon comes in the sizes {sizes()}, not {all_sizes}")

    def test_command_line_changes_nothing(self):
        # The program takes no arguments, and the toolkit reads none of its own options from
        # them: caption, place and size stay as stored, and the window is on this display.
        calc = e2e.Calculator(self.session, self.exe, args=[
            "-qwindowtitle", "X", "-qwindowgeometry", "120x90+5+5", "-reverse",
            "-platform", "offscreen"])
        calc.start()
        self.addCleanup(calc.kill)
        title = e2e.x_property(self.session, calc.window, "_NET_WM_NAME")
        self.assertEqual(title.split("=", 1)[1].strip(),
                         '"Пример 1. Расчет силы тока на участке цепи по закону Ома."')
        frame, info = calc.frame()
        self.assertEqual((info["x"], info["y"], info["width"] + 2 * info["border"],
                          info["height"] + 2 * info["border"]),
                         (e2e.FRAME_LEFT, e2e.FRAME_TOP, e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT))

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


class DesktopsTest(e2e.unittest.TestCase):
    """Every desktop of the table, each on its own X server, run side by side."""

    def test_the_visible_frame_is_the_stored_one_on_every_desktop(self):
        exe = e2e.program()
        missing = sorted({m for wm, *_ in DESKTOPS for m in e2e.missing_tools(wm)})
        if missing:
            self.skipTest("cannot start every desktop; missing: " + ", ".join(missing))
        # A manager that no longer runs on X11 here (mutter 49 on) leaves the table.
        not_on_x11 = {wm: WINDOW_MANAGERS[wm].not_on_x11() for wm in {wm for wm, *_ in DESKTOPS}}
        cases = []
        for wm, dpi, scale in DESKTOPS:
            if not_on_x11[wm]:
                e2e.leave_out(f"{self.id()} (window_manager={wm!r}, dpi={dpi or 96}, "
                              f"scale={scale or 'off'})", not_on_x11[wm])
            else:
                cases.append((wm, dpi, scale))
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(cases),
                                                                   os.cpu_count() or 2)) as pool:
            futures = {case: pool.submit(run_desktop, exe, *case) for case in cases}
        for (wm, dpi, scale), future in futures.items():
            with self.subTest(window_manager=wm, dpi=dpi or 96, scale=scale or "off"):
                result = future.result()
                frame, expected, tolerance = result["frame"], result["expected"], result["tolerance"]
                self.assertIsNotNone(frame, "no _NET_FRAME_EXTENTS on the window")
                self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(frame, expected)),
                                f"visible outer frame {frame} (x, y, width, height), expected "
                                f"{expected} +- {tolerance}")
                self.assertIn(f'"{CAPTION}"', result["caption"])
                self.assertEqual(result["exit"], 0, result["log"])


class TilingTest(e2e.unittest.TestCase):
    """A tiling manager decides the window's size: the window takes the tile and works in it."""

    def test_the_window_takes_the_tile(self):
        exe = e2e.program()
        missing = e2e.missing_tools("i3")
        if missing:
            self.skipTest("cannot start i3; missing: " + ", ".join(missing))
        with DesktopSession("i3", accessibility=False) as session:
            calc = e2e.Calculator(session, exe)
            try:
                calc.start()
                # i3 fills the screen with the one window, less its title bar and borders.
                tile = e2e.wait_for(lambda: (lambda g: g if g["width"] > 1000 else None)(
                    calc.client_geometry()), 30, 0.05, "the window to fill its tile")
                session.x(["wmctrl", "-i", "-c", str(calc.window)])
                self.assertEqual(calc.wait_exit(timeout=30), 0, calc.log())
            finally:
                calc.kill()
            self.assertGreater(tile["height"], e2e.FRAME_HEIGHT)


# Frame extents that no window manager gives: beyond any screen, up to the largest 32-bit values.
HOSTILE_EXTENTS = [(0x7fffffff,) * 4, (100000,) * 4, (0xffffffff,) * 4, (0, 0, 0x80000000, 0),
                   (1, 1, 20, 100000)]


class ScriptedFrameTest(e2e.unittest.TestCase):
    """Under the tests' own window manager, which hands out the frame extents it is given:
    absurd ones, which any X client may set, and one frame told and another put on late."""

    def setUp(self):
        self.exe = e2e.program()
        self.manager = os.environ.get("OHM_E2E_HOSTILE_WM", "")
        if not os.access(self.manager, os.X_OK):
            self.skipTest("OHM_E2E_HOSTILE_WM is not set: run through ctest")
        e2e.require_desktop_tools()

    def asked_for(self, session, window):
        """The window manager's log, and the client areas the program asked it for, in order."""
        log = session.log_of(os.path.basename(self.manager))
        return log, [tuple(map(int, line.split()[2:])) for line in log.splitlines()
                     if line.startswith(f"configure {window} ")]

    def test_absurd_extents_leave_the_window_in_place(self):
        # The window stays in place and whole, and nothing overflows (the sanitizer build ends
        # the program on that).
        for extents in HOSTILE_EXTENTS:
            with self.subTest(extents=extents):
                wm = WindowManager([self.manager, *map(str, extents)], "(built with the tests)",
                                   frames=False)
                with DesktopSession(wm, accessibility=False) as session:
                    calc = e2e.Calculator(session, self.exe)
                    try:
                        calc.start()
                        session.x(["wmctrl", "-i", "-c", str(calc.window)])
                        code = calc.wait_exit(timeout=30)
                    finally:
                        calc.kill()
                    log, places = self.asked_for(session, calc.window)
                    self.assertEqual(code, 0, calc.log())
                    self.assertIn(f"map {calc.window}", log)
                    # Extents that cannot be right count as none: the client area is the
                    # stored outer frame, wherever the program asked for a place.
                    for place in places:
                        self.assertEqual(place, (e2e.FRAME_LEFT, e2e.FRAME_TOP, e2e.FRAME_WIDTH,
                                                 e2e.FRAME_HEIGHT), log)

    def test_the_frame_put_on_last_holds(self):
        # A manager that tells one frame while the window is unframed, frames and focuses it,
        # and puts on another a moment later (mutter 43 at a scale of 2 on a busy machine): the
        # outer frame lands on the stored bounds around the frame put on, however far the
        # program is behind its events.
        told, put_on = (0, 0, 88, 0), (2, 3, 37, 5)
        left, right, top, bottom = put_on
        expected = (e2e.FRAME_LEFT + left, e2e.FRAME_TOP + top,
                    e2e.FRAME_WIDTH - left - right, e2e.FRAME_HEIGHT - top - bottom)
        wm = WindowManager([self.manager, *map(str, told + put_on)], "(built with the tests)")
        with DesktopSession(wm, accessibility=False) as session:
            calc = e2e.Calculator(session, self.exe)
            places = []
            try:
                calc.start()

                def in_place():
                    places[:] = self.asked_for(session, calc.window)[1]
                    return places and places[-1] == expected
                try:
                    e2e.wait_for(in_place, 30, 0.05, "the window inside the frame put on")
                except TimeoutError:
                    self.fail(f"client areas asked for: {places}, expected last {expected}")
            finally:
                calc.kill()


class ResizeTest(e2e.DesktopTestCase):
    """Resizing or maximising the window moves and stretches no control; a client area smaller
    than the controls' extent brings scroll bars."""

    def places(self, acc, client):
        def box(a):
            e = a.queryComponent().getExtents(0)
            return e.x - client["x"], e.y - client["y"], e.width, e.height
        return {a.name: box(a) for a in (acc.voltage, acc.resistance, acc.calculate, acc.exit)}

    def scroll_bars(self, acc):
        return [b for b in acc.find_all(acc.at.ROLE_SCROLL_BAR) if acc.has_state(b, "showing")]

    def test_resizing_moves_no_control(self):
        calc = self.start_calculator()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        before = self.places(acc, calc.client_geometry())
        # (A field's height follows its font, so only its left, top and width are fixed.)
        self.assertEqual(before[acc.VOLTAGE][:3], e2e.EDIT1_RECT[:3])
        self.assertEqual(before[acc.RESISTANCE][:3], e2e.EDIT2_RECT[:3])
        self.assertEqual(before[acc.CALCULATE], e2e.BUTTON1_RECT)
        self.assertEqual(before[acc.EXIT], e2e.BUTTON2_RECT)
        self.assertFalse(self.scroll_bars(acc))

        for width, height in [(900, 700), (250, 150)]:
            with self.subTest(size=(width, height)):
                self.session.xdotool("windowsize", "--sync", calc.window, width, height)
                client = poll(lambda: (lambda g: g if (g["width"], g["height"]) == (width, height)
                                       else None)(calc.client_geometry()),
                              5, f"the client area to become {width} x {height}")
                small = width < 305 or height < 313
                # The controls keep their places relative to the client area's corner, unless
                # scrolled: compare sizes always, places while nothing scrolls.
                after = poll(lambda: (self.scroll_bars(acc) if small else
                                      not self.scroll_bars(acc)) and self.places(acc, client),
                             5, "the scroll bars to follow the size")
                for name, box in before.items():
                    self.assertEqual(after[name][2:], box[2:], f"{name} stretched")
                    if not small:
                        self.assertEqual(after[name], box, f"{name} moved")
                if small:
                    self.assertEqual(len(self.scroll_bars(acc)), 2, "both scroll bars")

    def test_a_focused_control_is_scrolled_into_view(self):
        calc = self.start_calculator()
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        self.session.xdotool("windowsize", "--sync", calc.window, 260, 170)
        client = poll(lambda: (lambda g: g if (g["width"], g["height"]) == (260, 170) else None)(
            calc.client_geometry()), 5, "the small client area")
        poll(lambda: len(self.scroll_bars(acc)) == 2, 5, "both scroll bars")
        bars = [b.queryComponent().getExtents(0) for b in self.scroll_bars(acc)]
        # The part of the client area not under a scroll bar.
        view_right = min(b.x for b in bars if b.height > b.width) - client["x"]
        view_bottom = min(b.y for b in bars if b.width > b.height) - client["y"]
        for target, presses in [(acc.exit, 3), (acc.voltage, 1), (acc.calculate, 2)]:
            with self.subTest(control=target.name):
                self.session.key(*(["Tab"] * presses))
                poll(lambda: acc.focused() == target, 3, f"the focus on {target.name!r}")

                def visible():
                    x, y, w, h = self.places(acc, client)[target.name]
                    return x >= 0 and y >= 0 and x + w <= view_right and y + h <= view_bottom
                try:
                    poll(visible, 3, f"{target.name!r} scrolled into view")
                except TimeoutError:
                    self.fail(f"{target.name!r} has the focus but lies at "
                              f"{self.places(acc, client)[target.name]} (x, y, width, height in "
                              f"the client area), not inside the view 0, 0 to {view_right}, "
                              f"{view_bottom}")

    def test_maximising_moves_no_control(self):
        calc = self.start_calculator()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        before = self.places(acc, calc.client_geometry())
        calc.activate()
        # openbox's maximise, as from the title bar's button.
        self.session.x(["xdotool", "key", "--clearmodifiers", "alt+space"])
        self.session.key("x")
        client = poll(lambda: (lambda g: g if g["width"] > 1000 else None)(calc.client_geometry()),
                      5, "the window to be maximised")
        self.assertEqual(self.places(acc, client), before)
        self.assertFalse(self.scroll_bars(acc))


if __name__ == "__main__":
    e2e.main()
