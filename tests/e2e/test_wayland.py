"""The program on Wayland compositors from Debian, each started by the test on a headless output:
weston, where Qt draws its own title bar, and sway, a tiling compositor that decides the size.

The compositor places the window; what is checked is what the program tells it, read from the
Wayland protocol as the program sends it (WAYLAND_DEBUG), and the controls as a screen reader
reads them. sway will not run as root: there the compositor and the program run as an
unprivileged user.
"""

import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile

import e2e_support as e2e
from e2e_support import protocol
from accessibility import AccessibleCalculator, poll
from desktop_session import DesktopSession, _end_with_parent

CAPTION = "Пример 1. Расчет силы тока на участке цепи по закону Ома."
APP_ID = "io.github.ohmcalc.Ohmcalc"


def successive_sizes(geometries):
    """The sizes of the set_window_geometry arguments, a size told again at once counted once."""
    sizes = []
    for geometry in geometries:
        size = tuple(int(v) for v in geometry.split(","))[2:]
        if not sizes or sizes[-1] != size:
            sizes.append(size)
    return sizes


class WaylandProgram:
    """The calculator started on a Wayland display, its protocol log kept."""

    def __init__(self, env, exe, user=None):
        self.log_path = tempfile.mktemp(prefix="ohmcalc-wayland-", suffix=".log")
        argv = [exe]
        if user is not None:
            argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                    "--clear-groups", *argv]
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, preexec_fn=_end_with_parent)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def sent(self, request):
        return protocol(self.log(), request)

    def last_geometry(self):
        """The window geometry it last gave the compositor (x, y, width, height)."""
        return tuple(int(v) for v in self.sent("set_window_geometry")[-1].split(","))

    def wait_shown(self):
        """The window geometry it first gave the compositor (x, y, width, height)."""
        def shown():
            if self.proc.poll() is not None:
                raise AssertionError(f"the program ended with {self.proc.returncode}:\n"
                                     + self.log()[-3000:])
            return self.sent("set_window_geometry")
        return tuple(int(v) for v in e2e.wait_for(shown, 20, 0.05, "the window")[0].split(","))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if os.path.exists(self.log_path):  # once, of however many kills
            os.unlink(self.log_path)


SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


def wayland_env(base, runtime, display):
    env = {k: v for k, v in base.items() if k != "DISPLAY"}
    env.update({k: os.environ[k] for k in SANITIZER_OPTIONS if k in os.environ})
    if "LSAN_OPTIONS" in env:
        # The Wayland libraries keep objects to the end and have no frame pointers: only a
        # full unwind reaches the frames that the suppressions name.
        env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
    env.update({"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": display,
                "QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "client",
                "LC_ALL": e2e.COMMA_LOCALE, "LANG": e2e.COMMA_LOCALE})
    return env


class WestonTest(e2e.unittest.TestCase):
    """weston: Qt's own title bar and borders are the frame, and the program knows them."""

    def test_start_caption_app_id_size_and_exit(self):
        exe = e2e.program()
        e2e.require_desktop_tools()
        if shutil.which("weston") is None:
            self.skipTest("weston is not installed (package weston)")
        # The session buses for the screen reader's view; the X server goes unused.
        session = DesktopSession(window_manager=None)
        session.start()
        self.addCleanup(session.stop)
        runtime = os.path.join(session.tmp, "wayland")
        os.makedirs(runtime, mode=0o700)
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=wayland-ohm", "--idle-time=0",
             "--width=1280", "--height=1024"],
            env=dict(session.env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=_end_with_parent)
        self.addCleanup(lambda: (weston.terminate(), weston.wait()))
        e2e.wait_for(lambda: os.path.exists(os.path.join(runtime, "wayland-ohm")), 20, 0.05,
                     "weston's socket")
        stored = (e2e.FRAME_WIDTH, e2e.FRAME_HEIGHT)
        # With Qt's title bar, and with none at all (then the client area is the whole window).
        for name, extra in [("Qt's title bar", {}),
                            ("no decoration", {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"})]:
            with self.subTest(decoration=name):
                env = dict(wayland_env(session.env, runtime, "wayland-ohm"), **extra)
                calc = WaylandProgram(env, exe)
                try:
                    calc.wait_shown()
                    acc = AccessibleCalculator(session, calc.proc.pid, timeout=30)
                    try:
                        e2e.wait_for(lambda: calc.last_geometry()[2:] == stored, 30, 0.05,
                                     "the stored outer size")
                    except TimeoutError:
                        self.fail("the window sizes told the compositor: "
                                  + "; ".join(calc.sent("set_window_geometry")))
                    self.assertIn(f'"{CAPTION}"', calc.sent("set_title"))
                    self.assertIn(f'"{APP_ID}"', calc.sent("set_app_id"))
                    content = acc.window.queryComponent().getExtents(0)
                    if extra:
                        self.assertEqual((content.width, content.height), stored)
                    else:
                        # The content leaves room for the title bar and the borders.
                        self.assertLess(content.width, stored[0])
                        self.assertLess(content.height + 20, stored[1])
                    acc.press(acc.exit)
                    self.assertEqual(calc.proc.wait(timeout=30), 0, calc.log()[-3000:])
                finally:
                    calc.kill()


class SwayTest(e2e.unittest.TestCase):
    """sway, tiling: the compositor decides the size and the program takes it, once."""

    def test_tiled_size_is_accepted_and_close_ends_the_program(self):
        exe = e2e.program()
        for tool in ("sway", "swaymsg", "setpriv"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed (packages sway, util-linux)")
        user = None
        if os.geteuid() == 0:
            try:
                user = pwd.getpwnam("nobody")
            except KeyError:
                self.skipTest("running as root and there is no user 'nobody' to run sway as")
            if not os.access(exe, os.X_OK) or not self.reachable(exe, user):
                self.skipTest(f"{exe} cannot be run by the user 'nobody'")
        tmp = tempfile.mkdtemp(prefix="ohmcalc-sway-")
        self.addCleanup(shutil.rmtree, tmp, True)
        os.chmod(tmp, 0o755)
        runtime, home = os.path.join(tmp, "run"), os.path.join(tmp, "home")
        for d in (runtime, home):
            os.makedirs(d, mode=0o700)
            if user is not None:
                os.chown(d, user.pw_uid, user.pw_gid)
        config = os.path.join(tmp, "config")
        with open(config, "w") as f:
            # No X server of sway's own: it would take display :0 from whoever wants it.
            f.write("output HEADLESS-1 resolution 1280x1024\nxwayland disable\n")
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        as_user = ([] if user is None else
                   ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                    "--clear-groups"])
        sway = subprocess.Popen([*as_user, "sway", "-c", config], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=_end_with_parent)
        self.addCleanup(lambda: (sway.terminate(), sway.wait()))

        def sockets():
            names = os.listdir(runtime) if os.access(runtime, os.R_OK) else []
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            display = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            return (ipc[0], display[0]) if ipc and display else None
        ipc, display = e2e.wait_for(sockets, 20, 0.05, "sway's sockets")

        def swaymsg(*args):
            r = subprocess.run([*as_user, "swaymsg", "-s", os.path.join(runtime, ipc), *args],
                               env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr)
            return r.stdout

        calc = WaylandProgram(dict(wayland_env(env, runtime, display), LANG="C.UTF-8"), exe, user)
        self.addCleanup(calc.kill)
        calc.wait_shown()

        def view():
            def walk(node):
                if node.get("app_id") == APP_ID:
                    return node
                for child in node.get("nodes", []) + node.get("floating_nodes", []):
                    found = walk(child)
                    if found:
                        return found
            return walk(json.loads(swaymsg("-t", "get_tree")))
        node = e2e.wait_for(view, 20, 0.05, "the window in sway's tree")
        self.assertEqual(node["name"], CAPTION)

        # The program takes the tile's size: the last geometry it tells is the tile's, and it
        # does not keep asking for its own.
        def tiled():
            tile = view()["window_rect"]
            return calc.last_geometry()[2:] == (tile["width"], tile["height"])
        try:
            e2e.wait_for(tiled, 30, 0.05, "the window to take the tile's size")
        except TimeoutError:
            self.fail(f"tile {view()['window_rect']}, window sizes told the compositor: "
                      + "; ".join(calc.sent("set_window_geometry")))
        # Some compositor and toolkit versions have the same size told twice in a row (sway 1.10
        # with Qt 6.8): a fight is the program asking for another size than the one it took.
        told = successive_sizes(calc.sent("set_window_geometry"))
        swaymsg("[app_id=" + APP_ID + "]", "kill")
        try:
            code = calc.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = "still running 30 s after sway closed the window"
        self.assertEqual(code, 0, calc.log()[-6000:])
        self.assertLessEqual(len(told), 3, "the program kept resizing against the compositor:\n"
                             + "\n".join(calc.sent("set_window_geometry")))

    @staticmethod
    def reachable(path, user):
        r = subprocess.run(["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                            "--clear-groups", "test", "-x", path])
        return r.returncode == 0


if __name__ == "__main__":
    e2e.main()
