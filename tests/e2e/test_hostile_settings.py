"""The window never waits on a desktop setting that cannot be read.

KDE: plasma-localerc swapped for a named pipe and back hundreds of times a second while the
program runs («Расчет» clicked throughout), and left a pipe at the end. GNOME: the dconf user
database a named pipe from the start. Either way the window answers «Расчет» and «Выход», and
the program ends at once when asked; a regular file put back is read at the next «Расчет»."""

import os
import tempfile
import threading
import time

import e2e_support as e2e
from accessibility import AccessibleCalculator, poll

# "At once": the process is gone well within this when «Выход» is clicked.
EXIT_WITHIN_S = 5
GNOME_SCHEMA = "/usr/share/glib-2.0/schemas/org.gnome.system.locale.gschema.xml"
DCONF_MODULE_DIRS = ("/usr/lib/x86_64-linux-gnu/gio/modules", "/usr/lib/gio/modules")


def formats(locale):
    return f"[Formats]\nLC_NUMERIC={locale}\n"


class HostileSettingsTest(e2e.DesktopTestCase):

    def config_dir(self):
        folder = tempfile.mkdtemp(prefix="config-", dir=self.session.tmp)
        return folder

    def ready(self, env):
        calc = self.start_calculator(locale=e2e.POINT_LOCALE, env=env)
        calc.activate()
        acc = AccessibleCalculator(self.session, calc.proc.pid)
        poll(lambda: acc.focused() == acc.voltage, 10, "the focus in the voltage field")
        return calc, acc

    def calculate(self, calc, acc, voltage, expected):
        acc.set_field(acc.voltage, voltage)
        acc.set_field(acc.resistance, "1")
        acc.press(acc.calculate)
        poll(lambda: acc.result_text() == expected, 5, f"{voltage} / 1 to show {expected}")

    def exit_at_once(self, calc):
        calc.click(*e2e.center(e2e.BUTTON2_RECT))
        try:
            code = calc.wait_exit(EXIT_WITHIN_S)
        except Exception:
            self.fail(f"the program still runs {EXIT_WITHIN_S} s after «Выход»\n{calc.log()}")
        self.assertEqual(code, 0, calc.log())

    def test_plasma_file_swapped_for_a_pipe(self):
        config = self.config_dir()
        path = os.path.join(config, "plasma-localerc")
        with open(path, "w") as f:
            f.write(formats(e2e.COMMA_LOCALE))
        calc, acc = self.ready({"XDG_CURRENT_DESKTOP": "KDE", "XDG_CONFIG_HOME": config})
        self.calculate(calc, acc, "2,5", "2.50")

        # About a thousand renames a second, of a pipe and of a file with the point's locale.
        stop = threading.Event()
        swaps = [0]

        def storm():
            pipe, regular = path + ".pipe", path + ".new"
            while not stop.is_set():
                os.mkfifo(pipe)
                os.rename(pipe, path)
                with open(regular, "w") as f:
                    f.write(formats(e2e.POINT_LOCALE))
                os.rename(regular, path)
                swaps[0] += 2
                time.sleep(0.002)
            os.mkfifo(pipe)
            os.rename(pipe, path)  # a pipe is what stays

        thread = threading.Thread(target=storm)
        thread.start()
        try:
            started = time.monotonic()
            while time.monotonic() - started < 2:
                acc.press(acc.calculate)
                time.sleep(0.02)
        finally:
            stop.set()
            thread.join()
        self.assertGreater(swaps[0], 100, "the storm of renames did not run")
        # The window still answers: a pipe counts as no setting (the process locale's point).
        self.calculate(calc, acc, "2.5", "2.50")
        # A regular file put back is read.
        with open(path + ".new", "w") as f:
            f.write(formats(e2e.COMMA_LOCALE))
        os.rename(path + ".new", path)
        poll(lambda: self.try_calculate(calc, acc, "3,5", "3.50"), 10, "the comma to be read again")
        self.exit_at_once(calc)

    def try_calculate(self, calc, acc, voltage, expected):
        acc.set_field(acc.voltage, voltage)
        acc.press(acc.calculate)
        try:
            poll(lambda: acc.result_text() == expected, 1, "")
            return True
        except Exception:
            return False

    def test_dconf_database_a_pipe(self):
        if not os.path.exists(GNOME_SCHEMA):
            self.skipTest("GNOME's schema org.gnome.system.locale (gsettings-desktop-schemas) "
                          "is not installed")
        if not any(os.path.exists(os.path.join(d, "libdconfsettings.so"))
                   for d in DCONF_MODULE_DIRS):
            self.skipTest("GSettings' dconf backend (dconf-gsettings-backend) is not installed")
        config = self.config_dir()
        os.makedirs(os.path.join(config, "dconf"))
        os.mkfifo(os.path.join(config, "dconf", "user"))
        calc, acc = self.ready({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_CONFIG_HOME": config,
                                "GSETTINGS_BACKEND": "dconf"})
        # GNOME's setting has not answered: the process locale's point applies.
        self.calculate(calc, acc, "2.5", "2.50")
        self.exit_at_once(calc)


if __name__ == "__main__":
    e2e.main()
