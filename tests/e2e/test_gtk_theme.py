"""With Qt's GTK 3 theme in a GNOME session the program is one accessible application, the real one.

In a GNOME session (XDG_CURRENT_DESKTOP=GNOME) Qt picks its GTK 3 platform theme
(qt6-gtk-platformtheme, which libqt6gui6 recommends), and the theme starts GTK. GTK's own
accessibility bridge must stay off in this process: it would connect to the accessibility bus at
start, waiting on it, and register a second, empty application of the same process beside the
real one, for a screen reader to stumble on. The toolkit's own bridge still serves the window:
the process has one connection to the accessibility bus, the registry lists one application of its
process, which holds the window, and Orca reads the window.
"""

import glob
import os
import re
import unittest

import e2e_support as e2e
from accessibility import AccessibleCalculator, connect, poll

GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}
# (the desktop, the program's environment for it, whether Qt's GTK 3 theme starts GTK there)
DESKTOPS = [
    ("GNOME", GNOME, True),
    ("Xfce with the GTK 3 theme chosen", {"XDG_CURRENT_DESKTOP": "XFCE",
                                          "QT_QPA_PLATFORMTHEME": "gtk3"}, True),
    ("no desktop named: Qt's own theme", {}, False),
]
THEME_PLUGINS = "/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"
TITLE = "Пример 1. Расчет силы тока на участке цепи по закону Ома."


def require_gtk_theme():
    if not glob.glob(THEME_PLUGINS):
        raise unittest.SkipTest("Qt's GTK 3 platform theme (qt6-gtk-platformtheme) is not "
                                "installed")


def loaded(pid, library):
    """Whether the process has the shared library (by its soname's start) loaded."""
    with open(f"/proc/{pid}/maps") as f:
        return any(os.path.basename(line.split()[-1]).startswith(library)
                   for line in f if "/" in line)


def accessibility_bus_connections(session, pid):
    """The unique names on the accessibility bus whose connection belongs to the process."""
    from gi.repository import Gio, GLib
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

    def call(bus, dest, path, interface, method, args, reply):
        return bus.call_sync(dest, path, interface, method, args, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, 10000, None).unpack()

    session_bus = Gio.DBusConnection.new_for_address_sync(
        session.env["DBUS_SESSION_BUS_ADDRESS"], flags, None, None)
    address, = call(session_bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                    None, "(s)")
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    try:
        names, = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "ListNames", None, "(as)")
        owned = []
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                owner, = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                              GLib.Variant("(s)", (name,)), "(u)")
            except GLib.Error:  # a connection that left meanwhile
                continue
            if owner == pid:
                owned.append(name)
        return owned
    finally:
        bus.close_sync(None)
        session_bus.close_sync(None)


class OneAccessibleApplicationTest(e2e.DesktopTestCase):

    def test_one_accessible_application_the_real_one(self):
        for desktop, env, gtk in DESKTOPS:
            with self.subTest(desktop):
                if gtk:
                    require_gtk_theme()
                self.check_one_application(env, gtk)

    def check_one_application(self, env, gtk):
        calc = self.start_calculator(env=env)
        pid = calc.proc.pid
        # The premise: where the GTK 3 theme is chosen, Qt took it and it started GTK.
        if gtk:
            self.assertTrue(loaded(pid, "libqgtk3.so"), "Qt did not take its GTK 3 theme")
            self.assertTrue(loaded(pid, "libgtk-3.so"), "the GTK 3 theme did not start GTK")
        # GTK's bridge would have connected while GTK started, before the window was made.
        self.assertEqual(len(accessibility_bus_connections(self.session, pid)), 1,
                         "connections of the process to the accessibility bus")

        at = connect(self.session)

        def applications():
            desktop = at.Registry.getDesktop(0)
            found = []
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        found.append(app)
                except Exception:  # an application that left the bus meanwhile
                    continue
            return found

        # Once the window's application is there (it has the window among its children), it
        # is the only one of the process, and it holds the window, a frame named by its title.
        apps = poll(lambda: (lambda found: found if any(a.childCount for a in found) else None)(
            applications()), 10, "the program's window on the accessibility bus")
        self.assertEqual(len(apps), 1, "accessible applications of the process: "
                         + ", ".join(f"{a.name!r} with {a.childCount} children" for a in apps))
        windows = [(w.getRole(), w.name) for w in apps[0]]
        self.assertIn((at.ROLE_FRAME, TITLE), windows, "the application's windows")


class ScreenReaderUnderGnomeTest(e2e.ScreenReaderTestCase):

    @classmethod
    def setUpClass(cls):
        require_gtk_theme()
        super().setUpClass()

    def test_orca_reads_the_window(self):
        mark = self.orca.mark()
        calc = self.start_calculator(env=GNOME)
        self.assertTrue(loaded(calc.proc.pid, "libgtk-3.so"), "the GTK 3 theme did not start GTK")
        # The window's title, then the focused field's caption and value, by their words.
        wanted = [TITLE, AccessibleCalculator.VOLTAGE, "220"]

        def heard(said):
            words = iter(re.findall(r"\w+", " ".join(said)))
            return all(all(w in words for w in re.findall(r"\w+", text)) for text in wanted)
        self.orca.wait_for(heard, mark, what=f"Orca to read {wanted!r}")


if __name__ == "__main__":
    e2e.main()
