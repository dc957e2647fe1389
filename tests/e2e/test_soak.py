"""Long use: 10,000 calculations typed through the X server, with varied valid and invalid input,
and the program's resident memory afterwards no higher than after the first hundred.

The calculations go the fast way, as keys (xdotool, many calculations per call): the voltage
typed over the selected field, Tab, the resistance, Tab, Space on "Расчет", Shift+Tab twice back
to the voltage field, which selects its text again. Over the accessibility bus each press waits
for the button's delayed click, too slow for ten thousand. Every batch ends with a calculation
whose result is known, read back over the accessibility bus, so a lost key cannot go unnoticed.
The resident set is read from /proc/<pid>/status.
"""

import os
import random
import time

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

CALCULATIONS = int(os.environ.get("OHM_SOAK_CALCULATIONS", "10000"))
WARM_UP = 100
BATCH = 50
# Allowed growth of the resident set between the warm-up and the end.
MARGIN_KIB = 1024

ERROR = AccessibleCalculator.ERROR

# The last calculation of each batch, with its known result, in turn.
CHECKPOINTS = [("220", "7", "31.43"), ("2,5", "1", "2.50"), ("x", "1", ERROR),
               ("1", "3", "0.33")]

VALID = ["220", "100", "2,5", "-13", "1e3", ",5", "0", "-0", "7", "1e-300", "1e300", "12345,678",
         "  42 ", "3e+2", "1e", "0,001", "99,995", "-1e-5"]
INVALID = ["", "abc", "2.5", "1e400", "1,2,3", "--1", "+", "e5", "1 0", "1e5000", "0x10"]


def inputs(generator):
    """A voltage or resistance text: valid three times out of four."""
    if generator.random() < 0.75:
        return generator.choice(VALID)
    return generator.choice(INVALID)


KEY_NAMES = {",": "comma", ".": "period", "-": "minus", "+": "plus", " ": "space"}


def field_keys(text):
    """Key names that replace a field's selected text by text."""
    if text == "":
        return ["BackSpace"]
    return [KEY_NAMES.get(c, c) for c in text]


def calculation_keys(voltage, resistance):
    return (field_keys(voltage) + ["Tab"] + field_keys(resistance)
            + ["Tab", "space", "shift+Tab", "shift+Tab"])


class ResidentSet:
    """The program's resident set after the warm-up and every thousand calculations."""

    def __init__(self, calc):
        self.calc = calc
        self.after_warm_up = None
        self.trace = []  # (calculations done, KiB)
        self.started = time.monotonic()

    def note(self, done):
        if self.after_warm_up is None and done >= WARM_UP:
            self.after_warm_up = self.calc.rss_kib()
        if done % 1000 == 0:
            self.trace.append((done, self.calc.rss_kib()))

    def report(self, test, done):
        elapsed = time.monotonic() - self.started
        end = self.calc.rss_kib()
        print(f"\n{done} calculations in {elapsed:.1f} s ({done / elapsed:.0f}/s); resident set "
              f"after {WARM_UP}: {self.after_warm_up} KiB, at the end: {end} KiB")
        print("resident set (calculations: KiB): "
              + ", ".join(f"{n}: {kib}" for n, kib in self.trace))
        test.assertLessEqual(end, self.after_warm_up + MARGIN_KIB,
                             f"the resident set grew by {end - self.after_warm_up} KiB")


class SoakTest(e2e.DesktopTestCase):

    def setUp(self):
        self.calc = self.start_calculator()
        self.calc.activate()
        self.acc = AccessibleCalculator(self.session, self.calc.proc.pid)
        poll(lambda: self.acc.focused() == self.acc.voltage, 5, "the focus in the voltage field")

    def wait_shown(self, done, voltage, resistance, expected, focus):
        acc = self.acc
        try:
            poll(lambda: (acc.result_text() == expected
                          and acc.text_of(acc.voltage) == voltage
                          and acc.text_of(acc.resistance) == resistance
                          and acc.focused() == focus), 10, "the batch's last calculation")
        except TimeoutError:
            self.fail(f"after {done} calculations: expected {expected!r} for {voltage!r} / "
                      f"{resistance!r}, the window shows {acc.result_text()!r} for "
                      f"{acc.text_of(acc.voltage)!r} / {acc.text_of(acc.resistance)!r}")
        self.assertTrue(self.calc.running())

    def test_ten_thousand_typed_calculations(self):
        """Typing, tabbing and pressing: the whole of long use through the keyboard."""
        generator = random.Random(4711)  # fixed generator start: the same run every time
        memory = ResidentSet(self.calc)
        done = 0
        batch_index = 0
        while done < CALCULATIONS:
            count = min(BATCH, CALCULATIONS - done)
            keys = []
            for _ in range(count - 1):
                keys += calculation_keys(inputs(generator), inputs(generator))
            voltage, resistance, expected = CHECKPOINTS[batch_index % len(CHECKPOINTS)]
            keys += calculation_keys(voltage, resistance)
            self.session.xdotool("key", "--delay", "0", *keys)
            done += count
            batch_index += 1
            self.wait_shown(done, voltage, resistance, expected, self.acc.voltage)
            memory.note(done)
        memory.report(self, done)

    def test_ten_thousand_presses_of_the_button(self):
        """The calculation alone: the fields are set over the accessibility bus for each batch
        (a whole new text, as a paste would give), then Space presses "Расчет" again and again.
        Apart from the typed test, this tells the calculation's memory from the fields'."""
        generator = random.Random(1234)  # fixed generator start: the same run every time
        memory = ResidentSet(self.calc)
        self.session.key("Tab", "Tab")
        poll(lambda: self.acc.focused() == self.acc.calculate, 3, "the focus on Расчет")
        done = 0
        batch_index = 0
        while done < CALCULATIONS:
            count = min(BATCH, CALCULATIONS - done)
            if batch_index % 2:
                voltage, resistance, expected = CHECKPOINTS[batch_index // 2 % len(CHECKPOINTS)]
            else:
                voltage, resistance = inputs(generator), inputs(generator)
                expected = None
            self.acc.set_field(self.acc.voltage, voltage)
            self.acc.set_field(self.acc.resistance, resistance)
            self.session.xdotool("key", "--delay", "0", *(["space"] * count))
            done += count
            batch_index += 1
            if expected is not None:
                self.wait_shown(done, voltage, resistance, expected, self.acc.calculate)
            memory.note(done)
        memory.report(self, done)

if __name__ == "__main__":
    e2e.main()
