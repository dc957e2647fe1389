"""Every way of closing the window ends the process at once, without a question, with code 0.

In a sanitizer build (the asan preset) LeakSanitizer checks the process at its exit and turns the
exit code nonzero on a leak, so these tests also check a whole real session for leaks: start on
X with the accessibility bridge on, calculations, close."""

import time

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

# "At once": the process is gone well within this, with no dialog and nothing to answer.
EXIT_WITHIN_S = 5


class ClosingTest(e2e.DesktopTestCase):

    def assert_ends_with_zero(self, calc, how):
        try:
            code = calc.wait_exit(EXIT_WITHIN_S)
        except Exception:
            self.fail(f"{how}: the program still runs {EXIT_WITHIN_S} s later")
        self.assertEqual(code, 0, f"{how}: exit code {code}\n{calc.log()}")
        # No window of it is left behind (a question box, say).
        r = self.session.xdotool("search", "--pid", calc.proc.pid, check=False)
        self.assertEqual(r.stdout.strip(), "", f"{how}: windows left behind")

    def ready(self, locale=e2e.COMMA_LOCALE):
        calc = self.start_calculator(locale=locale)
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: acc.focused() == acc.voltage, 5, "the focus in the voltage field")
        return calc, acc

    def test_exit_button_clicked_with_the_mouse(self):
        calc, _ = self.ready()
        calc.click(*e2e.center(e2e.BUTTON2_RECT))
        self.assert_ends_with_zero(calc, "a click on Выход")

    def test_exit_button_pressed_with_space(self):
        calc, acc = self.ready()
        self.session.key("shift+Tab")
        poll(lambda: acc.focused() == acc.exit, 3, "the focus on Выход")
        self.session.key("space")
        self.assert_ends_with_zero(calc, "Space on Выход")

    def test_exit_button_pressed_with_enter_after_a_calculation(self):
        calc, acc = self.ready()
        self.session.key("Tab", "Tab", "space")
        poll(lambda: acc.result_text() == "2.20", 3, "the first result")
        self.session.key("Tab", "Return")
        self.assert_ends_with_zero(calc, "Enter on Выход")

    def test_exit_button_pressed_over_the_accessibility_bus(self):
        calc, acc = self.ready()
        acc.press(acc.exit)
        self.assert_ends_with_zero(calc, "the accessible press action of Выход")

    def test_alt_f4(self):
        calc, _ = self.ready()
        self.session.key("alt+F4")
        self.assert_ends_with_zero(calc, "Alt+F4")

    def test_close_box_of_the_window_manager(self):
        calc, _ = self.ready()
        frame, info = calc.frame()
        extents = e2e.x_property(self.session, calc.window, "_NET_FRAME_EXTENTS")
        _, right, top, _ = (int(v) for v in extents.split("=")[1].split(","))
        # openbox's title bar ends with the close box (title layout ...C), a square as high as
        # the bar, at the frame's right edge.
        x = info["x"] + info["width"] - right - top // 2
        y = info["y"] + top // 2
        self.session.xdotool("mousemove", "--sync", x, y)
        self.session.xdotool("click", "1")
        self.assert_ends_with_zero(calc, f"a click on the close box at {x},{y}")

    def test_close_in_the_window_menu(self):
        calc, _ = self.ready()
        # openbox's window menu (the system menu), then its Close item.
        self.session.key("alt+space")
        time.sleep(0.2)
        self.session.key("c")
        self.assert_ends_with_zero(calc, "Close in the window menu")

    def test_close_after_a_failed_calculation(self):
        calc, acc = self.ready()
        acc.calculate_with("220", "0")
        self.assertEqual(acc.result_text(), acc.ERROR)
        time.sleep(0.1)
        self.session.key("alt+F4")
        self.assert_ends_with_zero(calc, "Alt+F4 after a failure")


if __name__ == "__main__":
    e2e.main()
