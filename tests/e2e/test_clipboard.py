"""Pasting from other programs, through the X server's clipboard and primary selection.

A program that holds the clipboard and the selection and never answers (hung, or stopped in a
debugger) costs a paste about a second, never the window: the paste gives up and leaves the
field as it was, and the keys pressed meanwhile take effect once it has. Each case presses its
paste keys, then Tab, Tab and Space (which press "Расчет"), and times how long the result takes
to appear, against the same keys with nobody holding the clipboard. Programs that answer still
paste, a long text included.
"""

import os
import select
import shutil
import subprocess
import time
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

# What a paste may cost beyond the same keys with an empty clipboard: the second after which it
# gives up on a holder that does not answer, and a second's margin for a loaded machine.
GIVES_UP_S = 1.0
MARGIN_S = 1.0
# The longest the result may take to appear at all: beyond any freeze the toolkit alone had.
RESULT_WITHIN_S = 120
# A long text, which a holder gives in one piece (the X server takes 16 MiB in a request here),
# one given in parts of 64 KiB, and a short one.
LONG_TEXT = 10_000_000
PARTS_TEXT = 300_000
SHORT_TEXT = 7
# A text just long enough for the field to draw it itself, which the toolkit then does not
# give to the selections on its own.
DRAWN_TEXT = 20_000


def menu_paste(test):
    """The context menu from the keyboard, its Paste chosen once the menu shows (keys pressed
    before are not the menu's on Qt 6.8 and later). The caret goes to the end first, which
    leaves Cut, Copy and Delete disabled: the first item Down reaches is Paste when it is
    enabled, else "Select All", which leaves the text as it was."""
    def shown():
        r = test.session.xdotool("search", "--onlyvisible", "--pid", test.calc.proc.pid,
                                 check=False)
        return set(r.stdout.split())
    windows = shown()
    test.session.key("End", "shift+F10")
    # The menu is a window of its own on the X server.
    e2e.wait_for(lambda: shown() - windows, RESULT_WITHIN_S, what="the context menu")
    test.session.key("Down", "Return")


def middle_click(test):
    x, y, w, h = test.acc.voltage.queryComponent().getExtents(test.acc.at.DESKTOP_COORDS)
    # From the corner: xdotool's --sync waits for the pointer to move, which it does not do
    # when the last case left it there.
    test.session.xdotool("mousemove", 0, 0)
    test.session.xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
    test.session.xdotool("click", "2")


# (case, what the user does, how many pastes it makes)
PASTES = [
    ("Ctrl+V", lambda test: test.session.key("ctrl+v"), 1),
    ("a middle click", middle_click, 1),
    ("the context menu's Paste", menu_paste, 1),
    ("five Ctrl+V in a row", lambda test: test.session.key(*["ctrl+v"] * 5), 5),
]


class ClipboardTest(e2e.DesktopTestCase):

    def ready(self):
        calc = self.start_calculator()
        calc.activate()
        self.calc = calc
        self.acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: self.acc.has_state(self.acc.voltage, "focused"), 5,
             "the focus in the voltage field")
        return calc

    def helper(self, variable, argv=()):
        """Starts a helper program that ctest names in the environment variable and waits for
        it to say that it holds the clipboard."""
        exe = os.environ.get(variable, "")
        if not os.access(exe, os.X_OK):
            raise unittest.SkipTest(f"{variable} (a helper program) is not set: run through ctest")
        env = {k: v for k, v in self.session.env.items() if not k.startswith("QT_")}
        proc = subprocess.Popen([exe, *map(str, argv)], env=env, stdout=subprocess.PIPE)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        ready, _, _ = select.select([proc.stdout], [], [], 30)
        line = proc.stdout.readline().decode().strip() if ready else ""
        self.assertEqual(line, "owned", f"{variable}: the helper did not take the clipboard")
        return proc

    def timed_paste(self, paste):
        """Does the paste, then presses "Расчет" from the keyboard; the seconds until the result
        appears, and the two fields' texts then."""
        calc = self.ready()
        fields = (self.acc.text_of(self.acc.voltage), self.acc.text_of(self.acc.resistance))
        self.acc.listen()
        self.acc.clear_events()
        started = time.monotonic()
        paste(self)
        self.session.key("Tab", "Tab", "space")

        def announced():
            names = [n for kind, n in self.acc.events() if kind.startswith("object:property")]
            return names and names[-1] != ""
        try:
            poll(announced, RESULT_WITHIN_S, "the result after the paste")
        except TimeoutError:
            # What the screen shows then (a menu left open, a field that took the keys) is
            # what tells why.
            shot = os.path.join(e2e.artifacts_dir(), "clipboard-no-result.png")
            self.session.screenshot(shot)
            windows = self.session.xdotool("search", "--onlyvisible", "--pid", calc.proc.pid,
                                           check=False).stdout.split()
            raise AssertionError(f"no result within {RESULT_WITHIN_S} s; the program's "
                                 f"visible windows: {windows}; the screen: {shot}") from None
        elapsed = time.monotonic() - started
        self.assertTrue(calc.running(), "the paste ended the program")
        after = (self.acc.text_of(self.acc.voltage), self.acc.text_of(self.acc.resistance))
        calc.kill()
        return elapsed, fields, after

    def test_a_holder_that_does_not_answer(self):
        baseline = {case: self.timed_paste(paste)[0] for case, paste, _ in PASTES}
        self.helper("OHM_E2E_X11_CLIPBOARD_OWNER", ["silent"])
        for case, paste, pastes in PASTES:
            with self.subTest(case):
                elapsed, before, after = self.timed_paste(paste)
                print(f"{case}: the result {elapsed:.2f} s after the keys "
                      f"({baseline[case]:.2f} s with an empty clipboard)")
                self.assertEqual(after, before, f"{case}: the fields changed")
                allowed = baseline[case] + pastes * GIVES_UP_S + MARGIN_S
                self.assertLessEqual(elapsed, allowed, f"{case}: the window did not answer "
                                     f"within {allowed:.1f} s")

    def test_a_holder_that_answers(self):
        ctrl_v = lambda: self.session.key("ctrl+v")  # noqa: E731
        # (case, the holder and its arguments, the text it holds, what the user does)
        cases = [
            ("a short text, Ctrl+V", "OHM_E2E_CLIPBOARD_OWNER", [SHORT_TEXT], "7" * SHORT_TEXT,
             ctrl_v),
            ("a short text, the context menu's Paste", "OHM_E2E_CLIPBOARD_OWNER", [SHORT_TEXT],
             "7" * SHORT_TEXT, lambda: menu_paste(self)),
            ("a long text, Ctrl+V", "OHM_E2E_CLIPBOARD_OWNER", [LONG_TEXT], "7" * LONG_TEXT,
             ctrl_v),
            ("a text in parts (INCR), Ctrl+V", "OHM_E2E_X11_CLIPBOARD_OWNER",
             ["parts", PARTS_TEXT], "Ж" * PARTS_TEXT, ctrl_v),
        ]
        for case, variable, argv, held, paste in cases:
            with self.subTest(case):
                holder = self.helper(variable, argv)
                calc = self.ready()
                start = self.acc.text_of(self.acc.voltage)
                paste()
                # Over the selected text, or after it (the menu's paste, at the end).
                expected = start + held if case.endswith("Paste") else held
                text = self.acc.voltage.queryText()
                try:
                    e2e.wait_for(lambda: text.characterCount == len(expected), 60,
                                 what="the pasted text in the field")
                except TimeoutError:
                    self.fail(f"{case}: the field holds {text.characterCount} characters, "
                              f"not {len(expected)}")
                # Its two ends (the whole of a long text is more than the bus likes to carry).
                ends = (text.getText(0, 20), text.getText(len(expected) - 20, len(expected)))
                self.assertEqual(ends, (expected[:20], expected[-20:]), case)
                calc.kill()
                holder.kill()

    def test_what_is_selected_or_copied_is_given(self):
        """Another program gets what the field's keys select (the primary selection) and what
        they copy (the clipboard), a long text as a short one."""
        if shutil.which("xclip") is None:
            raise unittest.SkipTest("xclip (package xclip) is not installed")

        def held(selection):
            r = self.session.x(["xclip", "-o", "-selection", selection], check=False, timeout=30)
            return r.stdout if r.returncode == 0 else None

        for length in (SHORT_TEXT, DRAWN_TEXT):
            with self.subTest(f"{length} characters"):
                holder = self.helper("OHM_E2E_CLIPBOARD_OWNER", [length])
                calc = self.ready()
                self.session.key("ctrl+v")
                text = self.acc.voltage.queryText()
                e2e.wait_for(lambda: text.characterCount == length, 60,
                             what="the pasted text in the field")
                # Nobody holds the clipboard, so what it holds next is the field's.
                holder.kill()
                holder.wait()
                expected = "7" * length
                self.session.key("shift+Home")
                e2e.wait_for(lambda: held("primary") == expected, 30,
                             what=f"the {length} characters selected in the primary selection")
                self.session.key("ctrl+c")
                e2e.wait_for(lambda: held("clipboard") == expected, 30,
                             what=f"the {length} characters copied in the clipboard")
                calc.kill()


if __name__ == "__main__":
    e2e.main()
