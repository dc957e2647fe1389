"""The keyboard through the X server: keys are pressed with xdotool (XTEST), as from a keyboard,
and what they did is read over the accessibility bus."""

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll
from test_screen_reader import COMMA_CASES, POINT_CASES

ERROR = AccessibleCalculator.ERROR


class KeyboardTest(e2e.DesktopTestCase):

    def setUp(self):
        self.calc = self.start_calculator()
        self.calc.activate()
        self.acc = AccessibleCalculator(self.session, self.calc.proc.pid)
        self.order = [self.acc.voltage, self.acc.resistance, self.acc.calculate, self.acc.exit]

    # -- helpers -----------------------------------------------------------------------------

    def wait_focus(self, acc, after):
        try:
            poll(lambda: self.acc.focused() == acc, 3, f"the focus on {acc.name!r}")
        except TimeoutError:
            now = self.acc.focused()
            self.fail(f"after {after}: the focus is on {now.name if now else None!r}, "
                      f"not on {acc.name!r}")

    def wait_result(self, expected, after):
        try:
            poll(lambda: self.acc.result_text() == expected, 3, f"the result {expected!r}")
        except TimeoutError:
            self.fail(f"after {after}: the result label shows {self.acc.result_text()!r}, "
                      f"not {expected!r}")

    def tab_on(self, target, after):
        """Presses Tab and waits for the focus on the control after target, for checks that the
        keys sent before did nothing: the program takes keys in order, so once Tab has moved
        the focus on it has handled them, and their events came before the focus event.

        The focus lands there only if those keys left it on target."""
        following = self.order[(self.order.index(target) + 1) % len(self.order)]
        self.session.key("Tab")
        try:
            poll(lambda: self.acc.focused() == following, 3, f"the focus on {following.name!r}")
        except TimeoutError:
            if not self.calc.running():
                self.fail(f"{after} ended the program")
            now = self.acc.focused()
            self.fail(f"after {after} and Tab: the focus is on {now.name if now else None!r}, "
                      f"not on {following.name!r}: {after} moved the focus from {target.name!r}")

    def fields(self):
        return self.acc.text_of(self.acc.voltage), self.acc.text_of(self.acc.resistance)

    def field_selection(self, acc):
        return self.acc.selection(acc)

    # -- tests -------------------------------------------------------------------------------

    def test_start_focus_is_on_the_voltage_with_its_text_selected(self):
        self.wait_focus(self.acc.voltage, "start")
        self.assertEqual(self.field_selection(self.acc.voltage), (0, 3))
        self.assertEqual(self.fields(), ("220", "100"))
        self.assertEqual(self.acc.result_text(), "...")
        self.session.type_text("5")
        poll(lambda: self.fields()[0] == "5", 3, "the typed key to replace the selected 220")
        self.assertEqual(self.fields(), ("5", "100"))

    def test_tab_runs_through_the_four_controls_and_wraps(self):
        self.wait_focus(self.acc.voltage, "start")
        for step in range(1, 9):
            self.session.key("Tab")
            self.wait_focus(self.order[step % 4], f"{step} x Tab")
            if self.order[step % 4] is self.acc.resistance:
                self.assertEqual(self.field_selection(self.acc.resistance), (0, 3),
                                 "tabbing into the field selects its whole text")
            if self.order[step % 4] is self.acc.voltage:
                self.assertEqual(self.field_selection(self.acc.voltage), (0, 3))

    def test_shift_tab_runs_backwards_and_wraps(self):
        self.wait_focus(self.acc.voltage, "start")
        for step in range(1, 9):
            self.session.key("shift+Tab")
            self.wait_focus(self.order[-step % 4], f"{step} x Shift+Tab")

    def test_arrows_on_a_button_move_the_focus_and_wrap(self):
        self.session.key("Tab", "Tab")
        self.wait_focus(self.acc.calculate, "Tab Tab")
        for key, target in [("Right", self.acc.exit), ("Right", self.acc.voltage)]:
            self.session.key(key)
            self.wait_focus(target, key)
        self.session.key("Tab", "Tab", "Tab")
        self.wait_focus(self.acc.exit, "back on Выход")
        for key, target in [("Down", self.acc.voltage)]:
            self.session.key(key)
            self.wait_focus(target, key)
        self.session.key("shift+Tab", "shift+Tab")
        self.wait_focus(self.acc.calculate, "back on Расчет")
        for key, target in [("Left", self.acc.resistance)]:
            self.session.key(key)
            self.wait_focus(target, key)
        self.session.key("Tab")
        self.wait_focus(self.acc.calculate, "Tab")
        self.session.key("Up")
        self.wait_focus(self.acc.resistance, "Up")

    def test_leaving_a_typed_field_tells_nothing_of_its_unchanged_text(self):
        changes = []

        def on_text(event):
            try:
                if event.source == self.acc.voltage:
                    changes.append((event.type, event.any_data))
            except Exception:  # an object of an earlier calculator
                pass
        self.acc.at.Registry.registerEventListener(on_text, "object:text-changed")
        self.addCleanup(self.acc.at.Registry.deregisterEventListener, on_text,
                        "object:text-changed")
        self.session.type_text("12")
        poll(lambda: self.fields()[0] == "12", 3, "the typed text")
        self.acc.sync()
        self.assertTrue(changes, "typing sent no text change")
        changes.clear()
        self.session.key("Tab")
        self.wait_focus(self.acc.resistance, "Tab")
        # A digit typed in the next field: once it is there, the program has handled the Tab
        # before it, and what it told of the voltage field on the way has come.
        self.session.type_text("5")
        poll(lambda: self.fields()[1] == "5", 3, "the digit typed over the selected 100")
        self.acc.sync()
        # No removal and insertion of the same text as the focus leaves the field.
        self.assertEqual(changes, [])
        self.assertEqual(self.fields()[0], "12")

    def test_arrows_in_a_field_move_the_caret(self):
        # From the start state (the whole 220 selected), Left ends the selection at its start
        # and a second Left stays there: the digit goes in front.
        self.wait_focus(self.acc.voltage, "start")
        poll(lambda: self.field_selection(self.acc.voltage) == (0, 3), 3, "220 selected")
        self.session.key("Left", "Left")
        self.session.type_text("7")
        try:
            poll(lambda: self.fields()[0] != "220", 3, "the digit typed at the caret")
        except TimeoutError:
            now = self.acc.focused()
            self.fail(f"7 typed after Left, Left did not reach the voltage field; the focus is "
                      f"on {now.name if now else None!r}")
        self.assertIs(self.acc.focused(), self.acc.voltage)
        self.assertEqual(self.fields()[0], "7220")

    def test_space_and_enter_press_a_focused_button(self):
        self.session.type_text("1")               # replaces the selected 220
        self.session.key("Tab", "Tab")
        self.wait_focus(self.acc.calculate, "Tab Tab")
        self.session.key("space")
        self.wait_result("0.01", "Space on Расчет")
        self.session.key("shift+Tab")
        self.wait_focus(self.acc.resistance, "Shift+Tab")
        self.session.type_text("4")
        self.session.key("Tab")
        self.wait_focus(self.acc.calculate, "Tab")
        self.session.key("Return")
        self.wait_result("0.25", "Enter on Расчет")
        self.session.key("shift+Tab", "shift+Tab")
        self.wait_focus(self.acc.voltage, "Shift+Tab x2")
        self.session.type_text("x")
        self.session.key("Tab", "Tab")
        self.wait_focus(self.acc.calculate, "Tab Tab")
        self.session.key("KP_Enter")
        self.wait_result(ERROR, "keypad Enter on Расчет")

    def test_enter_in_a_field_and_escape_anywhere_change_nothing(self):
        for step, target in enumerate(self.order):
            with self.subTest(control=target.name):
                if step:
                    self.session.key("Tab")
                self.wait_focus(target, f"{step} x Tab")
                keys = ["Escape"] if target in (self.acc.calculate, self.acc.exit) else \
                    ["Return", "KP_Enter", "Escape"]
                for key in keys:
                    self.session.key(key)
                    self.tab_on(target, key)
                    self.assertTrue(self.calc.running(), f"{key} ended the program")
                    self.assertEqual(self.acc.result_text(), "...", f"{key} pressed a button")
                    self.assertEqual(self.fields(), ("220", "100"), f"{key} changed a field")
                    self.session.key("shift+Tab")
                    self.wait_focus(target, f"{key}, Tab and Shift+Tab")


class FirstKeysTest(e2e.DesktopTestCase):
    """Keys typed as soon as the window shows reach the voltage field, with no click and no
    activation by the test: the window manager gives the new window the focus, and the window
    puts it in the first field with its text selected."""

    def test_typing_at_once_after_start(self):
        calc = self.start_calculator()
        active = e2e.wait_for(
            lambda: str(calc.window) in self.session.xdotool("getactivewindow", check=False).stdout,
            5, 0.01, "the window manager to activate the new window")
        self.assertTrue(active)
        self.session.type_text("12")
        self.session.key("Tab")
        self.session.type_text("4")
        self.session.key("Tab", "space")
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: acc.result_text() == "3.00", 3, "12 / 4 from keys typed at once")
        self.assertEqual((acc.text_of(acc.voltage), acc.text_of(acc.resistance)), ("12", "4"))


class TypedCalculationTest(e2e.DesktopTestCase):
    """The table of calculations typed on the keyboard: each value typed over the selected
    field text, Tab, and Space on "Расчет"; the result read as a screen reader reads it."""

    def type_over_selection(self, text):
        if text:
            self.session.type_text(text)
        else:
            self.session.key("BackSpace")

    def check_table(self, locale, cases):
        calc = self.start_calculator(locale=locale)
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: acc.focused() == acc.voltage, 3, "the focus in the voltage field")
        acc.listen()
        for voltage, resistance, expected in cases:
            with self.subTest(locale=locale, voltage=voltage, resistance=resistance):
                self.type_over_selection(voltage)
                self.session.key("Tab")
                poll(lambda: acc.focused() == acc.resistance, 3, "the focus on the resistance")
                self.type_over_selection(resistance)
                self.session.key("Tab")
                poll(lambda: acc.focused() == acc.calculate, 3, "the focus on Расчет")
                self.assertEqual((acc.text_of(acc.voltage), acc.text_of(acc.resistance)),
                                 (voltage, resistance), "the typed texts")
                acc.clear_events()
                self.session.key("space")
                poll(lambda: any(kind.startswith("object:property-change") and name
                                 for kind, name in acc.events()), 3, "the result announced")
                self.assertEqual(acc.result_text(), expected)
                # Back to the voltage field, which selects its text for the next value.
                self.session.key("shift+Tab", "shift+Tab")
                poll(lambda: acc.focused() == acc.voltage, 3, "the focus back on the voltage")
                self.assertEqual(acc.selection(acc.voltage), (0, len(voltage)) if voltage
                                 else None)

    def test_typed_under_the_comma_separator(self):
        self.check_table(e2e.COMMA_LOCALE, COMMA_CASES)

    def test_typed_under_the_full_stop_separator(self):
        self.check_table(e2e.POINT_LOCALE, POINT_CASES)


class KeypadDecimalTest(e2e.DesktopTestCase):
    """The keypad's decimal key types the separator the fields are read with."""

    CASES = [(e2e.COMMA_LOCALE, ","), (e2e.POINT_LOCALE, ".")]

    def test_keypad_decimal_types_the_locale_separator(self):
        for locale, separator in self.CASES:
            with self.subTest(locale=locale):
                calc = self.start_calculator(locale=locale)
                calc.activate()
                acc = AccessibleCalculator(self.session, calc.proc.pid)
                poll(lambda: acc.focused() == acc.voltage, 3, "the focus in the voltage field")
                self.session.key("KP_2", "KP_Decimal", "KP_5")
                poll(lambda: acc.text_of(acc.voltage) == f"2{separator}5", 3,
                     f"the field to hold 2{separator}5")
                self.session.key("Tab", "Tab", "space")
                poll(lambda: acc.result_text() == "0.03", 3, "the result of 2.5 / 100")
                # The main keyboard's keys type what the layout gives.
                self.session.key("shift+Tab", "shift+Tab", "2", "period", "5", "comma")
                poll(lambda: acc.text_of(acc.voltage) == "2.5,", 3, "the main keys' characters")
                calc.kill()


if __name__ == "__main__":
    e2e.main()
