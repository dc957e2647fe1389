"""The calculator as a blind user meets it: over the accessibility bus only.

The controls are found by role and accessible name, the fields are filled and "Расчет" is pressed
through the accessibility interfaces, and the result is read back from the result label, whose
change event is what makes a screen reader announce the new current.
"""


import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

ERROR = AccessibleCalculator.ERROR

# (voltage text, resistance text, shown result) under the comma separator.
COMMA_CASES = [
    ("220", "100", "2.20"),            # the start values
    ("2,5", "1", "2.50"),              # the locale's separator
    ("2.5", "1", ERROR),               # the full stop is not the separator here
    ("220", "7", "31.43"),
    ("-220", "100", "-2.20"),
    ("-220", "-100", "2.20"),
    ("  220 ", "100", "2.20"),         # blanks around the number
    (",", "1", "0.00"),                # the separator alone reads as zero
    ("-,", "5", "-0.00"),              # and with a minus as negative zero
    ("0,125", "1", "0.13"),            # a tie rounds up
    ("1e400", "abc", ERROR),           # U overflows the double before R is read
    ("1e-300", "1e300", "0.00"),
    ("220", "0", ERROR),               # division by zero
    ("220", "100", "2.20"),            # ... leaves nothing behind
    ("0", "0", ERROR),                 # invalid operation
    ("", "100", ERROR),
    ("220", "1 00", ERROR),
    ("1e17", "1", "100000000000000000.00"),
    ("1e40", "1", " 1.0E+0040"),
]

# The same kind of table under the full-stop separator.
POINT_CASES = [
    ("220", "100", "2.20"),
    ("2.5", "1", "2.50"),
    ("2,5", "1", ERROR),
    (".5", "1", "0.50"),
    ("9.996", "1", "10.00"),
    ("-0", "5", "-0.00"),
]


class ScreenReaderTest(e2e.DesktopTestCase):

    def reader(self, locale):
        calc = self.start_calculator(locale=locale)
        return calc, AccessibleCalculator(self.session, calc.proc.pid)

    def test_every_control_has_a_name_to_act_on(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)
        # AccessibleCalculator has found each control by role and name; check what each offers.
        self.assertEqual(acc.text_of(acc.voltage), "220")
        self.assertEqual(acc.text_of(acc.resistance), "100")
        self.assertTrue(acc.has_state(acc.voltage, "editable"))
        self.assertTrue(acc.has_state(acc.resistance, "editable"))
        for button in (acc.calculate, acc.exit):
            action = button.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            self.assertIn("Press", names, f"{button.name!r} has no press action")
        self.assertEqual(acc.result_text(), "...")

    def check_table(self, locale, cases):
        calc, acc = self.reader(locale)
        for voltage, resistance, expected in cases:
            with self.subTest(locale=locale, voltage=voltage, resistance=resistance):
                self.assertEqual(acc.calculate_with(voltage, resistance), expected)
                # The fields keep what was typed.
                self.assertEqual(acc.text_of(acc.voltage), voltage)
                self.assertEqual(acc.text_of(acc.resistance), resistance)
        self.assertTrue(calc.running())

    def test_calculations_under_the_comma_separator(self):
        self.check_table(e2e.COMMA_LOCALE, COMMA_CASES)

    def test_calculations_under_the_full_stop_separator(self):
        self.check_table(e2e.POINT_LOCALE, POINT_CASES)

    def test_result_label_announces_each_new_result(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)
        notification = poll(lambda: acc.find_role(acc.at.ROLE_NOTIFICATION), 5,
                            "the notification")
        shown = []

        def on_showing(event):
            if event.detail1 and event.source.getRole() == acc.at.ROLE_NOTIFICATION:
                shown.append(event.source.name)
        acc.at.Registry.registerEventListener(on_showing, "object:state-changed:showing")
        for voltage, resistance, expected in [("220", "100", "2.20"), ("220", "100", "2.20"),
                                              ("x", "100", ERROR), ("1", "4", "0.25")]:
            with self.subTest(voltage=voltage, resistance=resistance):
                count = len(shown)
                self.assertEqual(acc.calculate_with(voltage, resistance), expected)
                # The result shows as a notification, each time, also when it did not change.
                poll(lambda: len(shown) > count, 5, "the notification to show")
                acc.sync()  # anything more that this press sent
                self.assertEqual(shown[count:], [expected])
                self.assertEqual(notification.name, expected)
                # One name change of the label per press, with the result.
                names = [name for kind, name in acc.events()
                         if kind == "object:property-change:accessible-name"]
                self.assertEqual(names, [expected])

    def test_the_window_is_a_frame_named_by_its_caption(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)
        self.assertEqual(acc.window.getRole(), acc.at.ROLE_FRAME)
        self.assertEqual(acc.window.name, "Пример 1. Расчет силы тока на участке цепи по закону Ома.")
        self.assertEqual(acc.window.parent.getRole(), acc.at.ROLE_APPLICATION)

    def test_result_is_labelled_by_the_text_in_front_of_it(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)

        def targets(accessible, relation):
            return [r.getTarget(i).name for r in accessible.getRelationSet()
                    if r.getRelationType() == relation for i in range(r.getNTargets())]
        self.assertEqual(targets(acc.result, acc.at.RELATION_LABELLED_BY), [acc.ANSWER])
        self.assertEqual(targets(acc.answer_caption, acc.at.RELATION_LABEL_FOR), ["..."])
        # The result keeps its own text as its name.
        self.assertEqual(acc.result.name, "...")

    def test_result_label_exposes_its_text(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)
        acc.calculate_with("220", "7")
        # A label that also offers the text interface must give the same text as its name.
        if "Text" in acc.result.get_interfaces():
            self.assertEqual(acc.text_of(acc.result), "31.43")
        self.assertEqual(acc.result.name, "31.43")

    def test_fields_are_labelled_by_their_captions(self):
        _, acc = self.reader(e2e.COMMA_LOCALE)
        voltage_caption = acc.find_control(acc.at.ROLE_LABEL, acc.VOLTAGE)
        resistance_caption = acc.find_control(acc.at.ROLE_LABEL, acc.RESISTANCE)
        self.assertEqual(voltage_caption.name, acc.voltage.name)
        self.assertEqual(resistance_caption.name, acc.resistance.name)


class ResultLineTest(e2e.DesktopTestCase):
    """The result label on the screen, as the accessibility bus gives its place: it keeps its
    left and top edges, grows to the right for a long result and shrinks for a short one; past
    the client area's right edge a horizontal scroll bar comes, and it goes again."""

    def scroll_bars(self, acc):
        bars = acc.find_all(acc.at.ROLE_SCROLL_BAR)
        return [b for b in bars if acc.has_state(b, "showing")]

    def test_label_grows_and_shrinks_from_its_left_edge(self):
        calc = self.start_calculator()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        client = calc.client_geometry()
        widths = {}
        # The double nearest to ten to the 36th: its 19 leading digits, then zeros; 37 integer
        # digits, 40 characters.
        long_text = "1" + "0" * 16 + "42" + "0" * 18 + ".00"
        for voltage, text in [("220", "220.00"), ("1e36", long_text),
                              ("1", "1.00"), ("x", ERROR)]:
            with self.subTest(result=text):
                self.assertEqual(acc.calculate_with(voltage, "1"), text)

                def extents():
                    e = acc.result.queryComponent().getExtents(0)  # screen coordinates
                    return e.x - client["x"], e.y - client["y"], e.width, e.height
                # The label is laid out after its text is set; its new width follows.
                box = poll(lambda: extents() if extents()[2] != widths.get("last") else None,
                           3, "the label to take its new size")
                widths["last"] = box[2]
                widths[text] = box[2]
                self.assertEqual(box[:2], (e2e.LABEL4_LEFT, e2e.LABEL4_TOP), "left and top edges")
                past_the_edge = e2e.LABEL4_LEFT + box[2] > client["width"]
                bars = poll(lambda: (self.scroll_bars(acc) if past_the_edge else
                                     not self.scroll_bars(acc)) or None,
                            3, "the scroll bar to come" if past_the_edge else "no scroll bar")
                if past_the_edge:
                    self.assertEqual(len(bars), 1)
                    bar = bars[0].queryComponent().getExtents(0)
                    # Horizontal, along the bottom of the client area.
                    self.assertGreater(bar.width, 4 * bar.height)
                    self.assertEqual(bar.y + bar.height, client["y"] + client["height"])
        self.assertEqual(len(long_text), 40)
        self.assertGreater(widths[long_text], widths["220.00"])
        self.assertLess(widths["1.00"], widths["220.00"])
        self.assertTrue(calc.running())


if __name__ == "__main__":
    e2e.main()
