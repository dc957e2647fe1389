"""The calculator heard through a real screen reader: Debian's Orca, on the private desktop.

Orca runs in English with speech-dispatcher and espeak-ng behind it (sound goes to a null
output); the test types keys as a user does and checks what Orca said, from its debug log:
the window's caption at start, each field's caption and whole value as it gets the focus,
the new result after every press of "Расчет", however it is pressed, also when the result
equals the one before, the result line in Orca's flat review, and the error text.
"""

import os
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator
from desktop_session import spoken_words

TITLE = "Пример 1. Расчет силы тока на участке цепи по закону Ома."
VOLTAGE = AccessibleCalculator.VOLTAGE
RESISTANCE = AccessibleCalculator.RESISTANCE
CALCULATE = AccessibleCalculator.CALCULATE
ERROR = AccessibleCalculator.ERROR
ANSWER = AccessibleCalculator.ANSWER


class OrcaTest(e2e.ScreenReaderTestCase):
    """What is checked is what Orca says, word by word: the caption, names and values, the
    result. Orca's versions differ in the rest (role names, full stops, one utterance or two),
    which is left open."""

    @classmethod
    def tearDownClass(cls):
        # Orca's whole debug log, for reading what it was told and why it said what it said.
        with open(os.path.join(e2e.artifacts_dir(), "orca-debug.log"), "w") as f:
            f.write("\n".join(cls.orca.log()) + "\n")

    def act(self, *keys, expect):
        """Presses keys and waits until Orca has said the expected phrases, in order."""
        mark = self.orca.mark()
        self.session.key(*keys)
        return self.orca.hear(mark, *expect)

    def test_what_a_user_hears(self):
        mark = self.orca.mark()
        calc = self.start_calculator(locale=e2e.COMMA_LOCALE)
        # The window's caption, then the focused field: its caption and its whole value, once.
        said = self.orca.hear(mark, TITLE, VOLTAGE, "220")
        self.assertEqual(spoken_words(" ".join(said)).count("220"), 1,
                         f"the value was read more than once: {said!r}")

        # Tab into a field reads its whole value; typing replaces the selected text.
        self.session.type_text("12")
        self.act("Tab", expect=[RESISTANCE, "100"])
        self.session.type_text("4")
        self.act("Tab", expect=[CALCULATE])

        # Every way of pressing "Расчет" speaks the result, also a result equal to the last.
        for keys in (["space"], ["Return"]):
            with self.subTest(keys=keys):
                self.act(*keys, expect=["3.00"])
        # Keypad Enter is Orca's own "where am I" key: it reaches the window by Orca's command
        # for passing keys on.
        with self.subTest(keys=["KP_Enter"]):
            mark = self.orca.mark()
            self.orca.pass_on("KP_Enter")
            self.orca.hear(mark, "3.00")
        with self.subTest(press="mouse"):
            mark = self.orca.mark()
            calc.click(*e2e.center(e2e.BUTTON1_RECT))
            self.orca.hear(mark, "3.00")
        with self.subTest(press="accessibility action"):
            acc = AccessibleCalculator(self.session, calc.proc.pid)
            mark = self.orca.mark()
            acc.press(acc.calculate)
            self.orca.hear(mark, "3.00")

        # Orca's flat review of the line above the buttons (keypad 7, with Num Lock off) reads
        # the result, with the text in front of it in Orca 43 and 48. Orca 51 leaves out of the
        # review a label that labels another object on the screen, as the caption labels the
        # result (that relation is checked over AT-SPI in the screen reader test).
        mark = self.orca.mark()
        self.session.key("KP_Home")
        said = spoken_words(" ".join(self.orca.hear(mark, "3.00",
                                                    what="Orca to read the result line")))
        self.assertIn(said, (spoken_words(ANSWER + "3.00"), ["3.00"]),
                      "the result line read with other words than its caption and result")

        # Back into the resistance field, and an error.
        self.act("shift+Tab", expect=[RESISTANCE, "4"])
        self.session.type_text("0")
        self.act("Tab", expect=[CALCULATE])
        self.act("space", expect=[ERROR])

        # Orca's "read title" (Insert+keypad Enter) reads the caption.
        self.act("Insert+KP_Enter", expect=[TITLE])
        self.assertTrue(calc.running())


if __name__ == "__main__":
    e2e.main()
