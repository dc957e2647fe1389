"""Keys typed just before a click: the digits typed over the voltage field and a click on
"Расчет" at once, in one xdotool call, as a fast user does. The keys must reach the field, in
order, before the click moves the focus and the button acts: the field then holds the typed
number and the result is the one for it.

While a client listens on the accessibility bus (a screen reader does), the toolkit's bridge
holds every key until the accessibility registry has answered whether a listener took it; the
cases make that answer slow. With no client listening, the bridge passes keys straight on, as
with accessibility off. The fields and the result are read over the accessibility bus.
"""

import os
import signal

import e2e_support as e2e
from accessibility import AccessibleCalculator, connect, poll

TYPED = "55"
EXPECTED = "0.55"  # 55 V over the 100 Ohm already in the other field
BIG_TEXT = "1" * (1 << 20)

# (case, a client listening, the registry stopped from the keys to the click's effect,
#  the voltage field's text before the keys)
CASES = [
    ("no client listening", False, False, None),
    ("registry stopped", True, True, None),
    ("1 MB in the field", True, False, BIG_TEXT),
    ("1 MB in the field, registry stopped", True, True, BIG_TEXT),
]

ROUNDS = int(os.environ.get("OHM_KEYS_ROUNDS", "3"))


class KeysBeforeClickTest(e2e.DesktopTestCase):

    def registry_pid(self):
        """The process of the session's accessibility registry, as its bus knows it."""
        def ask(bus, dest, path, method, *args):
            r = self.session.x(["dbus-send", f"--bus={bus}" if bus else "--session",
                                "--print-reply=literal", f"--dest={dest}", path, method, *args])
            return r.stdout.split()[-1]
        a11y_bus = ask(None, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        return int(ask(a11y_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.GetConnectionUnixProcessID",
                       "string:org.a11y.atspi.Registry"))

    def listening(self, at):
        """Registers a client's event listener, as a screen reader does, until the case ends."""
        def on_event(_event):
            pass
        kind = "object:property-change:accessible-name"
        at.Registry.registerEventListener(on_event, kind)
        self.addCleanup(at.Registry.deregisterEventListener, on_event, kind)

    def run_case(self, listening, stop_registry, text):
        if listening:
            self.listening(connect(self.session))
        calc = self.start_calculator()
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        if text is not None:
            acc.set_field(acc.voltage, text)
        poll(lambda: acc.focused() == acc.voltage, 5, "the focus on the voltage field")
        self.assertEqual(acc.result_text(), "...")
        # The pointer waits over the button, so that the one call only types and clicks. (No
        # --sync: xdotool then waits long for a move to where the pointer already is, and the
        # server takes the move before the later call's keys anyway.)
        g = calc.client_geometry()
        x, y = e2e.center(e2e.BUTTON1_RECT)
        self.session.xdotool("mousemove", g["x"] + x, g["y"] + y)
        registry = self.registry_pid() if stop_registry else None
        if registry is not None:
            os.kill(registry, signal.SIGSTOP)
            self.addCleanup(os.kill, registry, signal.SIGCONT)
        try:
            keys = ["ctrl+a", *TYPED]
            self.session.xdotool("key", "--clearmodifiers",
                                 *map(self.session._physical_key, keys), "click", "1")
            # The click has acted once the result label shows a result; reading it asks the
            # program itself, not the registry.
            poll(lambda: acc.result_text() != "...", 10, "the click on Расчет to show a result")
        finally:
            if registry is not None:
                os.kill(registry, signal.SIGCONT)
        try:
            poll(lambda: acc.text_of(acc.voltage) == TYPED, 5, f"the field to hold {TYPED}")
        except TimeoutError:
            field = acc.text_of(acc.voltage)
            self.fail(f"the voltage field holds {field[:20]!r}"
                      f"{'...' if len(field) > 20 else ''}, not the typed {TYPED!r}; "
                      f"the result shows {acc.result_text()!r}")
        self.assertEqual(acc.result_text(), EXPECTED,
                         f"the field holds {TYPED}, but the click acted before the keys")
        calc.kill()

    def test_keys_typed_before_a_click_reach_the_field_first(self):
        for case, listening, stop_registry, text in CASES:
            for round_ in range(ROUNDS):
                with self.subTest(case=case, round=round_):
                    self.run_case(listening, stop_registry, text)
                    self.doCleanups()


if __name__ == "__main__":
    e2e.main()
