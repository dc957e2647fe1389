"""The calculator heard through a real screen reader: Debian's Orca, on the private desktop.

Orca runs in English with speech-dispatcher and espeak-ng behind it (sound goes to a null
output); the test types keys as a user does and checks what Orca said, from its debug log:
the window's title and role at start, each field's name and whole value as it gets the focus,
the new result after every press of "Расчет", however it is pressed, also when the result
equals the one before, and the result line read with its caption in Orca's flat review.
"""

import os
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator
from desktop_session import ScreenReader, missing_screen_reader_tools

TITLE = "Пример 1. Расчет силы тока на участке цепи по закону Ома."
VOLTAGE = AccessibleCalculator.VOLTAGE
RESISTANCE = AccessibleCalculator.RESISTANCE
ERROR = AccessibleCalculator.ERROR
ANSWER = AccessibleCalculator.ANSWER


def said_in_order(said, *wanted):
    """Whether the utterances said hold the wanted ones in this order (others between)."""
    it = iter(said)
    return all(any(u == w for u in it) for w in wanted)


class OrcaTest(e2e.DesktopTestCase):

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

    @classmethod
    def tearDownClass(cls):
        # Orca's whole debug log, for reading what it was told and why it said what it said.
        with open(os.path.join(e2e.artifacts_dir(), "orca-debug.log"), "w") as f:
            f.write("\n".join(cls.orca.log()) + "\n")

    def hear(self, since, *wanted, what=None):
        return self.orca.wait_for(lambda said: said_in_order(said, *wanted), since,
                                  what=what or f"Orca to say {wanted!r}")

    def act(self, *keys, expect, what=None):
        """Presses keys and waits until Orca has said the expected utterances, in order."""
        mark = self.orca.mark()
        self.session.key(*keys)
        return self.hear(mark, *expect, what=what)

    def test_what_a_user_hears(self):
        mark = self.orca.mark()
        calc = self.start_calculator(locale=e2e.COMMA_LOCALE)
        # The window with its role, then the focused field: its name, role and whole value once.
        said = self.hear(mark, f"{TITLE} frame.", f"{VOLTAGE} text.", "220 selected.")
        self.assertNotIn("220", said, "the selection was read apart from the field")

        # Tab into a field reads its whole value; typing replaces the selected text.
        self.session.type_text("12")
        self.act("Tab", expect=[f"{RESISTANCE} text.", "100 selected."])
        self.session.type_text("4")
        self.act("Tab", expect=["Расчет push button."])

        # Every way of pressing "Расчет" speaks the result, also a result equal to the last.
        # (Keypad Enter is Orca's own "where am I" key; it reaches the window after Orca's
        # "pass the next key through", Insert+Backspace.)
        for keys in (["space"], ["Return"], ["Insert+BackSpace", "KP_Enter"]):
            with self.subTest(keys=keys):
                self.act(*keys, expect=["notification 3.00."])
        with self.subTest(press="mouse"):
            mark = self.orca.mark()
            calc.click(*e2e.center(e2e.BUTTON1_RECT))
            self.hear(mark, "notification 3.00.")
        with self.subTest(press="accessibility action"):
            acc = AccessibleCalculator(self.session, calc.proc.pid)
            mark = self.orca.mark()
            acc.press(acc.calculate)
            self.hear(mark, "notification 3.00.")

        # Orca's flat review of the line above the buttons (keypad 7, with Num Lock off) reads
        # the result with the text in front of it.
        mark = self.orca.mark()
        self.session.key("KP_Home")
        self.orca.wait_for(lambda said: any(" ".join(u.split()) == f"{ANSWER}3.00" for u in said),
                           mark, what="Orca to read the result line")

        # Back into the resistance field (one character is read too), and an error.
        self.act("shift+Tab", expect=[f"{RESISTANCE} text.", "4 selected."])
        self.session.type_text("0")
        self.act("Tab", expect=["Расчет push button."])
        self.act("space", expect=[f"notification {ERROR}"])

        # Orca's "read title" (Insert+keypad Enter) reads the caption.
        self.act("Insert+KP_Enter", expect=[TITLE])
        self.assertTrue(calc.running())


if __name__ == "__main__":
    e2e.main()
