"""The calculator seen as a screen reader sees it: over the AT-SPI accessibility bus (pyatspi).

pyatspi reaches the accessibility bus through the D-Bus session bus (and the X root window's
AT_SPI_BUS property), so connect() points this process at the private session before the first
import of pyatspi. A process talks to one session only.
"""

import os
import time

_pyatspi = None
_session_address = None


def connect(session):
    """Imports pyatspi bound to session's buses; returns the module."""
    global _pyatspi, _session_address
    if _pyatspi is not None:
        if _session_address != session.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise RuntimeError("this process is already bound to another desktop session")
        return _pyatspi
    os.environ["DISPLAY"] = session.env["DISPLAY"]
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    import warnings
    # pyatspi's wrappers call GObject methods that newer libatspi marks as deprecated.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    warnings.filterwarnings("ignore", category=ImportWarning)
    import pyatspi  # noqa: E402 (bound to the buses set just above)
    _pyatspi = pyatspi
    _session_address = session.env["DBUS_SESSION_BUS_ADDRESS"]
    return pyatspi


def pump(seconds=0.0):
    """Dispatches pending accessibility events for about `seconds`."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.005)


def poll(predicate, timeout=5.0, what="a condition"):
    """Polls predicate, dispatching events between tries, until it returns a true value."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.01)


class AccessibleCalculator:
    """The calculator's controls found by role and name, as a screen reader finds them.

    A role is compared by its value (pyatspi's ROLE_* constants), never by its name: AT-SPI
    renames roles between versions ("push button" became "button" in 2.56) and a screen reader
    speaks whatever name its own version has.
    """

    VOLTAGE = "Напряжение, U, (В):"
    RESISTANCE = "Сопротивление, R, (Ом):"
    CALCULATE = "Расчет"
    EXIT = "Выход"
    ANSWER = "Ответ: Сила тока, I (A) = "
    ERROR = "Некорректные данные!"

    def __init__(self, session, pid, timeout=10.0):
        self.at = connect(session)
        self.pid = pid
        self.app = poll(self._find_app, timeout, "the program on the accessibility bus")
        at = self.at
        self.window = poll(lambda: self.find_role(at.ROLE_FRAME) or self.find_role(at.ROLE_FILLER)
                           or self.find_role(at.ROLE_WINDOW), timeout, "the window's accessible")
        self.voltage = self.find_control(at.ROLE_TEXT, self.VOLTAGE, timeout)
        self.resistance = self.find_control(at.ROLE_TEXT, self.RESISTANCE, timeout)
        self.calculate = self.find_control(at.ROLE_PUSH_BUTTON, self.CALCULATE, timeout)
        self.exit = self.find_control(at.ROLE_PUSH_BUTTON, self.EXIT, timeout)
        self.answer_caption = self.find_control(at.ROLE_LABEL, self.ANSWER, timeout)
        self.result = self._find_result_label(timeout)
        self._events = []
        self._listening = False

    def _find_app(self):
        desktop = self.at.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:  # an application that left the bus meanwhile
                continue
        return None

    def find_role(self, role):
        """The first descendant of the application with the role (a pyatspi ROLE_* value)."""
        return self.at.findDescendant(self.app, lambda a: a.getRole() == role)

    def find_all(self, role):
        return self.at.findAllDescendants(self.app, lambda a: a.getRole() == role)

    def find_control(self, role, name, timeout=5.0):
        def look():
            return self.at.findDescendant(
                self.app, lambda a: a.getRole() == role and a.name == name)
        try:
            return poll(look, timeout, f"a {self.role_text(role)} named {name!r}")
        except TimeoutError:
            raise AssertionError(f"no accessible {self.role_text(role)} named {name!r}; "
                                 "the tree is:\n" + self.dump()) from None

    def role_text(self, role):
        """A role for messages, by pyatspi's constant (ROLE_PUSH_BUTTON) and its value."""
        return f"{self.at.Role(role)} ({int(role)})"

    def _find_result_label(self, timeout):
        """The result label: the label other than the three fixed captions."""
        fixed = {self.VOLTAGE, self.RESISTANCE, self.ANSWER}

        def look():
            labels = self.find_all(self.at.ROLE_LABEL)
            rest = [a for a in labels if a.name not in fixed]
            return rest[0] if len(rest) == 1 else None
        try:
            return poll(look, timeout, "the result label")
        except TimeoutError:
            raise AssertionError("cannot tell the result label apart; the tree is:\n"
                                 + self.dump()) from None

    def dump(self):
        lines = []

        def walk(a, depth):
            try:
                states = [self.at.stateToString(s) for s in a.getState().getStates()]
                lines.append("  " * depth
                             + f"{a.getRoleName()} ({int(a.getRole())}) {a.name!r} {states}")
                for child in a:
                    walk(child, depth + 1)
            except Exception as e:  # a node that went away
                lines.append("  " * depth + f"<gone: {e}>")
        walk(self.app, 0)
        return "\n".join(lines)

    # -- reading -----------------------------------------------------------------------------

    @staticmethod
    def text_of(acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    def result_text(self):
        """The shown result as a screen reader reads it: the label's accessible name."""
        return self.result.name

    def has_state(self, acc, state_name):
        state = getattr(self.at, "STATE_" + state_name.upper())
        return acc.getState().contains(state)

    def focused(self):
        """Which of the four controls has the keyboard focus (its accessible), or None."""
        for acc in (self.voltage, self.resistance, self.calculate, self.exit):
            if self.has_state(acc, "focused"):
                return acc
        return None

    def selection(self, acc):
        """(start, end) of the first selection of an entry field, or None."""
        t = acc.queryText()
        if t.getNSelections() == 0:
            return None
        return tuple(t.getSelection(0))

    # -- acting ------------------------------------------------------------------------------

    def set_field(self, acc, text):
        if not acc.queryEditableText().setTextContents(text):
            raise AssertionError(f"the field {acc.name!r} refused the text {text!r}")
        poll(lambda: self.text_of(acc) == text, 5, f"the field to hold {text!r}")

    def press(self, acc):
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        index = names.index("Press") if "Press" in names else 0
        action.doAction(index)

    # -- events ------------------------------------------------------------------------------

    def listen(self):
        """Starts recording the result label's change events."""
        if not self._listening:
            for kind in ("object:property-change:accessible-name", "object:text-changed",
                         "object:visible-data-changed"):
                self.at.Registry.registerEventListener(self._on_event, kind)
            self._listening = True

    def _on_event(self, event):
        try:
            if event.source == self.result:
                value = event.any_data if isinstance(event.any_data, str) else self.result.name
                self._events.append((event.type, value))
        except Exception:
            pass

    @staticmethod
    def pump(seconds):
        pump(seconds)

    def sync(self):
        """Dispatches every event the program sent before it answers a call made now.

        The call (Text.GetText, which no client library caches) is answered on the program's
        bus connection after the events it sent before, and the events that arrive meanwhile
        are dispatched next. What the program does later, on a timer, is not covered."""
        self.text_of(self.voltage)
        pump()

    def clear_events(self):
        pump()
        self._events.clear()

    def events(self):
        pump()
        return list(self._events)

    def calculate_with(self, voltage, resistance, timeout=5.0):
        """Sets both fields, presses "Расчет" and returns the result once the label announced it.

        The label is emptied and then set on every press, so a change event carrying a nonempty
        name after the press marks the new result, even when it equals the previous one.
        """
        self.listen()
        self.set_field(self.voltage, voltage)
        self.set_field(self.resistance, resistance)
        self.clear_events()
        self.press(self.calculate)

        def announced():
            names = [name for kind, name in self._events if kind.startswith("object:property-change")]
            return names and names[-1] != ""
        poll(announced, timeout, "the result label to announce a new result")
        return self.result_text()
