"""What every end-to-end test module shares: the program under test, the session, the runner.

The program's path comes from the OHMCALC environment variable (ctest passes the built target).
A module that cannot run here (no program, no X tools) says so and ends with exit code 77, which
ctest reports as skipped with the reason in the output; it never passes without running.
"""

import atexit
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_session import (Calculator, DesktopSession, ScreenReader,  # noqa: E402,F401
                             SessionError, frame_of, missing_screen_reader_tools, missing_tools,
                             wait_for, x_property)

SKIP_CODE = 77

# The window's outer frame on the screen, caption bar and borders included, at every start.
FRAME_LEFT, FRAME_TOP, FRAME_WIDTH, FRAME_HEIGHT = 221, 139, 503, 373

# Where the controls lie in the client area (96 pixels per inch, the stored layout).
EDIT1_RECT = (80, 72, 137, 32)
EDIT2_RECT = (80, 160, 137, 32)
BUTTON1_RECT = (88, 264, 97, 49)
BUTTON2_RECT = (208, 264, 97, 49)
LABEL4_LEFT, LABEL4_TOP = 272, 216

# A locale per decimal separator. Qt takes the separator from its own locale data for the name
# in LC_ALL, so the glibc locales need not be installed.
COMMA_LOCALE = "ru_RU.UTF-8"
POINT_LOCALE = "en_US.UTF-8"


def program():
    exe = os.environ.get("OHMCALC", "")
    if not exe:
        raise unittest.SkipTest("OHMCALC is not set: run through ctest, or set it to the built "
                                "ohmcalc")
    if not os.access(exe, os.X_OK):
        raise unittest.SkipTest(f"OHMCALC={exe} is not an executable program")
    return exe


def sanitized(exe):
    """Whether the program was built with AddressSanitizer (the asan preset)."""
    with open(exe, "rb") as f:
        return b"__asan_init" in f.read()


def artifacts_dir():
    path = os.environ.get("OHM_E2E_ARTIFACTS") or os.path.join(os.getcwd(), "e2e-artifacts")
    os.makedirs(path, exist_ok=True)
    return path


def center(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def require_desktop_tools():
    missing = missing_tools()
    if missing:
        raise unittest.SkipTest("cannot start a private X desktop; missing: " + ", ".join(missing))


# Cases of a table that do not apply on this system (a program that no longer does what the case
# needs), with the reason; printed as they are left out and again at the end of the run.
_left_out = []


def leave_out(case, reason):
    """Records that a table's case does not apply here, and says so in the output at once.

    Unlike a skip, this is no shortfall of the machine: the rest of the table is the whole test
    on this system, and the module still passes when the rest does."""
    _left_out.append((case, reason))
    print(f"\n*** skipped, left out of the table here: {case}: {reason}", file=sys.stderr,
          flush=True)


_session = None


def shared_session():
    """The one private desktop of this process, started on first use and stopped at exit.

    One per process, since the accessibility client library binds to one bus for good."""
    global _session
    if _session is None:
        require_desktop_tools()
        session = DesktopSession()
        session.start()
        atexit.register(session.stop)
        _session = session
    return _session


class DesktopTestCase(unittest.TestCase):
    """Tests on the shared private desktop; each test starts its own calculator."""

    @classmethod
    def setUpClass(cls):
        cls.exe = program()
        cls.session = shared_session()

    def start_calculator(self, locale=COMMA_LOCALE, env=None, limits=None):
        calc = Calculator(self.session, self.exe, locale=locale, env=env, limits=limits)
        calc.start()
        self.addCleanup(calc.kill)
        return calc


class ScreenReaderTestCase(DesktopTestCase):
    """Tests with Orca listening on the shared desktop (cls.orca); skipped, with the reason,
    where no screen reader can run here."""

    @classmethod
    def setUpClass(cls):
        missing = missing_screen_reader_tools()
        if missing:
            raise unittest.SkipTest("no screen reader to listen with; missing: "
                                    + ", ".join(missing))
        super().setUpClass()
        try:
            os.close(os.open("/dev/ptmx", os.O_RDWR | os.O_NOCTTY))
        except OSError as e:
            raise unittest.SkipTest(f"no pseudo-terminal to read Orca's log from: {e}")
        cls.orca = ScreenReader(cls.session)
        cls.orca.start()


def window_shot(session, window, name):
    """The pixels of an X window's own area once two shots in a row agree, the pointer moved
    away (nothing under it lit), saved as artifacts_dir()/scale-<name>.png; gives the path.
    (Put the focus on a button first: a blinking caret never lets two shots agree.)"""
    path = os.path.join(artifacts_dir(), f"scale-{name}.png")
    session.x(["xdotool", "mousemove", "0", "0"])
    previous = [None]

    def steady():
        session.x(["import", "-window", str(window), path])
        with open(path, "rb") as f:
            data = f.read()
        same = data == previous[0]
        previous[0] = data
        return same
    wait_for(steady, 30, 0.1, f"the window drawn through ({name})")
    return path


def differing_pixels(a, b):
    """How many pixels differ between two images of one size (ImageMagick's count: "12", or
    "12 (0.0001)" from version 7 on)."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                       text=True)
    try:
        return int(float(r.stderr.split()[0]))
    except (IndexError, ValueError):
        raise AssertionError(f"compare gave no count: {r.stderr.strip()}") from None


def main():
    """Runs the module's tests; exit 0 all passed, 1 a failure, 77 something could not run."""
    program_name = os.path.basename(sys.argv[0])
    result = unittest.main(module="__main__", exit=False, verbosity=2).result
    if _left_out:
        print(f"\n*** {program_name}: {len(_left_out)} case(s) skipped, left out of their "
              "table as they do not apply on this system:", file=sys.stderr)
        for case, reason in _left_out:
            print(f"***   {case}: {reason}", file=sys.stderr)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        print(f"\n*** {program_name}: {len(result.skipped)} test(s) did NOT run:", file=sys.stderr)
        for test, reason in result.skipped:
            print(f"***   {test}: {reason}", file=sys.stderr)
        sys.exit(SKIP_CODE)
    sys.exit(0)


# Colours that newer libwayland may put around the parts of a debug line.
_ESCAPES = re.compile(r"\x1b\[[0-9;]*m")


def protocol(log, request):
    """The arguments of every `request` the program sent, in order, from its WAYLAND_DEBUG log.

    A request is a line with "->" and then interface, object id and request name, written
    `xdg_surface@15.set_title(...)` by libwayland before 1.23 and `xdg_surface#15.set_title(...)`
    since, with a timestamp and the queue's name in front and maybe colours."""
    return re.findall(rf"->\s.*?\b\w+[@#]\d+\.{request}\((.*)\)", _ESCAPES.sub("", log))
