"""The calculator installed like a Linux desktop program.

Run one case at a time (ctest does): test_packaging.py DesktopEntryTest | MetainfoTest |
InstallTreeTest | InstallDepsTest | InstalledPackageTest. A case that cannot run here says why and
ends with exit code 77, which ctest reports as skipped; it never passes without running.
InstalledPackageTest checks the Debian package installed on this machine (debian/tests runs it).
"""

import configparser
import contextlib
import ctypes
import gzip
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

SOURCE_DIR = os.environ.get("OHM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import desktop_session  # noqa: E402

APP_ID = "io.github.ohmcalc.Ohmcalc"
PACKAGING = os.path.join(SOURCE_DIR, "packaging")
DESKTOP_FILE = os.path.join(PACKAGING, f"{APP_ID}.desktop")
METAINFO_FILE = os.path.join(PACKAGING, f"{APP_ID}.metainfo.xml")

PR_SET_CHILD_SUBREAPER = 36

# What an installation holds, relative to its prefix.
INSTALLED = {
    "bin": "bin/ohmcalc",
    "desktop": f"share/applications/{APP_ID}.desktop",
    "metainfo": f"share/metainfo/{APP_ID}.metainfo.xml",
    "icon_svg": f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    "manual": "share/man/man1/ohmcalc.1",
}
# The icon in each size of the hicolor theme's that shells draw it at.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
INSTALLED.update({f"icon{n}": f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"
                  for n in ICON_SIZES})
# The Debian package holds the same under /usr, the manual compressed, and its documents.
PACKAGED = dict(INSTALLED, manual=INSTALLED["manual"] + ".gz",
                copyright="share/doc/ohmcalc/copyright",
                changelog="share/doc/ohmcalc/changelog.Debian.gz")
LICENSE_FILE = os.path.join(SOURCE_DIR, "LICENSE")
HOMEPAGE = "https://github.com/ohmcalc/ohmcalc"


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise unittest.SkipTest("missing programs: " + ", ".join(missing))


def env_path(name):
    value = os.environ.get(name, "")
    if not value:
        raise unittest.SkipTest(f"{name} is not set: run through ctest")
    return value


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


def work_dir():
    path = os.environ.get("OHM_TEST_WORK_DIR") or os.path.join(os.getcwd(), "packaging-work")
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        entry.read_file(f)
    return entry["Desktop Entry"]


def read_deb822(path):
    """The paragraphs of a Debian control-style file, each a dict; continuation lines joined
    with newlines, " ." standing for an empty line."""
    paragraphs, fields, key = [], {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line.strip():
                if fields:
                    paragraphs.append(fields)
                fields, key = {}, None
            elif line[0] in " \t":
                if key is None:
                    raise AssertionError(f"{path}: continuation line without a field: {line!r}")
                fields[key] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                key, _, value = line.partition(":")
                if not value and not line.endswith(":"):
                    raise AssertionError(f"{path}: not a field: {line!r}")
                fields[key] = value.strip()
    if fields:
        paragraphs.append(fields)
    return paragraphs


def check_copyright_file(test, path):
    """A machine-readable copyright file (DEP-5) that gives LICENSE's holder and text for the
    whole tree, and the metainfo's own licence for the metainfo."""
    with open(LICENSE_FILE, encoding="utf-8") as f:
        licence = f.read().strip().split("\n")
    test.assertEqual(licence[0], "MIT License")
    holder = licence[2].removeprefix("Copyright (c) ")
    header, *paragraphs = read_deb822(path)
    test.assertEqual(header["Format"],
                     "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    test.assertEqual(header["Upstream-Name"], "ohmcalc")
    files = {p["Files"]: p for p in paragraphs if "Files" in p}
    texts = {p["License"].partition("\n")[0]: p["License"].partition("\n")[2]
             for p in paragraphs if "Files" not in p}
    test.assertEqual(files["*"]["Copyright"], holder)
    test.assertEqual(files["*"]["License"], "Expat")  # Debian's name for the MIT licence
    test.assertEqual(texts["Expat"], "\n".join(licence[4:]))
    metainfo = ET.parse(METAINFO_FILE).getroot().findtext("metadata_license")
    stanza = files[os.path.relpath(METAINFO_FILE, SOURCE_DIR)]
    test.assertEqual(stanza["License"], metainfo)
    test.assertIn(metainfo, texts)


def project_version():
    """The version that the top-level CMakeLists.txt gives the project."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"\bproject\(ohmcalc VERSION ([0-9.]+)", f.read())
    if not found:
        raise AssertionError("no project version in CMakeLists.txt")
    return found.group(1)


def appstream_version():
    out = run(["appstreamcli", "--version"]).stdout
    found = re.search(r"([0-9]+)\.([0-9]+)", out)
    if not found:
        raise AssertionError(f"appstreamcli gives no version: {out!r}")
    return int(found.group(1)), int(found.group(2))


def remarks(output):
    """appstreamcli's remarks on the metainfo, but two that it cannot help: the capital in the
    id, which desktop ids in reverse-DNS form carry (a pedantic hint), and, before AppStream
    1.0, the <developer> element that 1.0 asks for and older releases do not know yet."""
    tolerated = ["cid-contains-uppercase-letter"]
    if appstream_version() < (1, 0):
        tolerated.append("unknown-tag developer")
    found = []
    for line in output.splitlines():
        line = line.strip()
        if re.match(r"[EWIP]: ", line) and not any(t in line for t in tolerated):
            found.append(line)
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG picture")
    return struct.unpack(">II", head[16:24])


class DesktopEntryTest(unittest.TestCase):

    def test_validates_without_any_remark(self):
        need("desktop-file-validate")
        r = run(["desktop-file-validate", DESKTOP_FILE])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # Clean: not even a hint.
        self.assertEqual(r.stdout + r.stderr, "")

    def test_launches_the_program_with_its_icon(self):
        entry = read_desktop_entry(DESKTOP_FILE)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(shlex.split(entry["Exec"]), ["ohmcalc"])
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["StartupWMClass"], "ohmcalc")
        self.assertEqual(entry["Comment[ru]"], "Расчет силы тока на участке цепи по закону Ома")
        self.assertIn("Calculator", entry["Categories"].split(";"))


class MetainfoTest(unittest.TestCase):

    def test_validates(self):
        need("appstreamcli")
        r = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", METAINFO_FILE])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(remarks(r.stdout), [], r.stdout)

    def test_names_the_project_and_its_developer(self):
        root = ET.parse(METAINFO_FILE).getroot()
        self.assertEqual(root.findtext("url[@type='homepage']"), HOMEPAGE)
        developer = root.find("developer")
        self.assertIsNotNone(developer, "no developer")
        self.assertTrue(developer.get("id"), "the developer has no id")
        self.assertTrue(developer.findtext("name"), "the developer has no name")
        self.assertIsNotNone(root.find("content_rating[@type='oars-1.1']"))
        releases = root.findall("releases/release")
        self.assertTrue(releases, "no release")
        self.assertEqual(releases[0].get("version"), project_version())

    def test_releases_are_the_tags_and_the_packages(self):
        """A release entry for every version tagged in git, the newest the project's version,
        which is the upstream part of the Debian package's newest version."""
        root = ET.parse(METAINFO_FILE).getroot()
        releases = [r.get("version") for r in root.findall("releases/release")]
        self.assertEqual(releases[0], project_version())
        with open(os.path.join(SOURCE_DIR, "debian", "changelog"), encoding="utf-8") as f:
            newest = re.match(r"ohmcalc \(([^)]+)\) ", f.readline())
        self.assertIsNotNone(newest, "debian/changelog does not start with an entry of ohmcalc")
        self.assertEqual(newest.group(1).rpartition("-")[0], project_version())
        if shutil.which("git") is None or not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
            print("\nno git history here: the tags are not compared")
            return
        tags = run(["git", "-C", SOURCE_DIR, "tag", "--list", "v*"], check=True).stdout.split()
        self.assertLessEqual({t.removeprefix("v") for t in tags}, set(releases))

    def test_screenshot_is_the_releases_own(self):
        """The screenshot that software centres show: the tree's picture, at the newest
        release's tag, with its size."""
        root = ET.parse(METAINFO_FILE).getroot()
        image = root.find("screenshots/screenshot[@type='default']/image[@type='source']")
        self.assertIsNotNone(image, "no default screenshot")
        rel = "packaging/screenshot.png"
        self.assertEqual(image.text, "https://raw.githubusercontent.com/ohmcalc/ohmcalc/"
                                     f"v{project_version()}/{rel}")
        self.assertEqual((int(image.get("width")), int(image.get("height"))),
                         png_size(os.path.join(SOURCE_DIR, rel)))

    def test_names_the_desktop_entry_and_binary(self):
        root = ET.parse(METAINFO_FILE).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"), f"{APP_ID}.desktop")
        self.assertEqual(root.findtext("provides/binary"), "ohmcalc")

    def test_names_the_licences(self):
        root = ET.parse(METAINFO_FILE).getroot()
        with open(LICENSE_FILE, encoding="utf-8") as f:
            self.assertEqual(f.readline().strip(), "MIT License")
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.findtext("metadata_license"), "CC0-1.0")
        # The package's copyright file names both.
        check_copyright_file(self, os.path.join(SOURCE_DIR, "debian", "copyright"))


class InstallTreeTest(unittest.TestCase):
    """`cmake --install` into a staging folder: the tree a desktop expects."""

    def test_install_tree(self):
        need("desktop-file-validate", "appstreamcli")
        cmake = env_path("OHM_CMAKE")
        build = env_path("OHM_BUILD_DIR")
        stage = os.path.join(work_dir(), "stage")
        # Under a umask that lets the group write, as some systems give their users.
        r = run([cmake, "--install", build, "--prefix", "/usr"],
                env=dict(os.environ, DESTDIR=stage), preexec_fn=lambda: os.umask(0o002))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        usr = os.path.join(stage, "usr")
        modes = {os.path.relpath(os.path.join(d, name), usr):
                 os.stat(os.path.join(d, name)).st_mode & 0o7777
                 for d, dirs, files in os.walk(usr) for name in dirs + files}
        expected = {rel: 0o755 if os.path.isdir(os.path.join(usr, rel)) else 0o644 for rel in modes}
        expected[INSTALLED["bin"]] = 0o755
        self.assertEqual({rel: oct(m) for rel, m in modes.items()},
                         {rel: oct(m) for rel, m in expected.items()})
        for what, rel in INSTALLED.items():
            with self.subTest(what=what):
                self.assertTrue(os.path.isfile(os.path.join(usr, rel)), f"{rel} not installed")
        self.assertTrue(os.access(os.path.join(usr, INSTALLED["bin"]), os.X_OK))
        for n in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(usr, INSTALLED[f"icon{n}"])), (n, n))
        svg = ET.parse(os.path.join(usr, INSTALLED["icon_svg"])).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

        # The installed entry points at the installed binary and icon.
        entry = read_desktop_entry(os.path.join(usr, INSTALLED["desktop"]))
        program = shlex.split(entry["Exec"])[0]
        self.assertTrue(os.path.isfile(os.path.join(usr, "bin", program)))
        icons = [rel for what, rel in INSTALLED.items() if what.startswith("icon")]
        self.assertTrue(all(os.path.splitext(os.path.basename(rel))[0] == entry["Icon"]
                            for rel in icons), "the entry's Icon does not name the installed icons")

        r = run(["desktop-file-validate", os.path.join(usr, INSTALLED["desktop"])])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        # The AppStream check of a whole tree: metainfo, its desktop entry and icon together.
        r = run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--no-color", stage])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(remarks(r.stdout), [], r.stdout)

        # Nothing outside the prefix, and nothing the package does not need.
        found = sorted(os.path.relpath(os.path.join(d, f), usr)
                       for d, _, files in os.walk(stage) for f in files)
        self.assertEqual(found, sorted(INSTALLED.values()))


class InstallDepsTest(unittest.TestCase):
    """tools/install-deps, on the lists of debian/control and debian/tests/control, for a user
    who is not root: with a sudo that lets the user run commands it installs through sudo;
    without sudo, or with one that will not (no password can be asked for without a terminal,
    the user is not in the sudoers file), one line tells what to run as root, and nothing is
    installed."""

    MISSING = ("ohmcalc-test-missing-build", "ohmcalc-test-missing-test")
    INSTALL = "apt-get install -y --no-install-recommends " + " ".join(MISSING)
    FOR_ROOT = f"Missing Debian packages; as root, run: apt-get update && {INSTALL}\n"

    # A stand-in for sudo: logs each command line it is given, then behaves as `answer` says:
    # runs nothing and succeeds, or refuses as sudo does.
    SUDO = """#!/bin/sh
echo "$*" >>"{log}"
case "{answer}" in
  allowed) exit 0 ;;
  password) echo "sudo: a password is required" >&2 ;;
  not-sudoer) echo "$(id -un) is not in the sudoers file." >&2 ;;
esac
exit 1
"""

    def run_install_deps(self, sudo_answer):
        """Runs a copy of the script on control files that name packages installed nowhere
        (and debhelper, through the debhelper-compat it provides, which is installed), as an
        unprivileged user, with stdin not a terminal; its result and the command lines sudo
        was given."""
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)  # readable by the unprivileged user the script runs as
            tools = os.path.join(tmp, "tools")
            os.makedirs(tools)
            shutil.copy(os.path.join(SOURCE_DIR, "tools", "install-deps"), tools)
            # A source package whose build and tests depend on packages installed nowhere.
            os.makedirs(os.path.join(tmp, "debian", "tests"))
            build, test = self.MISSING
            with open(os.path.join(tmp, "debian", "control"), "w") as f:
                f.write(f"Source: ohmcalc\nBuild-Depends:\n debhelper-compat (= 13),\n"
                        f" {build} (>= 1) <!nocheck>,\n\nPackage: ohmcalc\nDepends: libc6\n")
            with open(os.path.join(tmp, "debian", "tests", "control"), "w") as f:
                f.write(f"Tests: end-to-end\nDepends: @, @builddeps@, {test}\n")
            # A PATH with the tools the script uses, and sudo only where asked for.
            bin_dir = os.path.join(tmp, "bin")
            os.makedirs(bin_dir)
            for tool in ("sh", "sed", "grep", "awk", "tr", "cat", "id", "dpkg-query", "dirname"):
                found = shutil.which(tool)
                self.assertIsNotNone(found, tool)
                os.symlink(found, os.path.join(bin_dir, tool))
            log = os.path.join(tmp, "sudo.log")
            with open(log, "w"):
                pass
            os.chmod(log, 0o666)
            if sudo_answer is not None:
                sudo = os.path.join(bin_dir, "sudo")
                with open(sudo, "w") as f:
                    f.write(self.SUDO.format(log=log, answer=sudo_answer))
                os.chmod(sudo, 0o755)
            argv = [os.path.join(tools, "install-deps"), "--test"]
            if os.geteuid() == 0:
                need("setpriv")
                argv = [shutil.which("setpriv"), "--reuid=nobody", "--regid=nogroup",
                        "--clear-groups"] + argv
            r = run(argv, env={"PATH": bin_dir}, stdin=subprocess.DEVNULL)
            with open(log) as f:
                return r, f.read().splitlines()

    def test_names_the_command_for_root_where_sudo_cannot_be_used(self):
        for sudo in (None, "password", "not-sudoer"):
            with self.subTest(sudo=sudo or "none"):
                r, asked = self.run_install_deps(sudo)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", self.FOR_ROOT))
                # sudo, where there is one, was only asked whether it may be used.
                self.assertEqual(asked, [] if sudo is None else ["-n true"])

    def test_installs_through_sudo_where_it_may(self):
        r, asked = self.run_install_deps("allowed")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(asked, ["-n true", "apt-get update",
                                 "env DEBIAN_FRONTEND=noninteractive " + self.INSTALL])


def package_installed(name):
    r = run(["dpkg-query", "-W", "-f=${Status}", name])
    return r.returncode == 0 and "install ok installed" in r.stdout


def package_field(name, field):
    return run(["dpkg-query", "-W", "-f=${" + field + "}", name], check=True).stdout.strip()


def owning_package(path):
    """The package that installed the file at `path`, or None. With the merged /usr the file
    that the loader finds under /lib may be listed by dpkg under /usr/lib, and the other way
    round."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        candidates.append(p.removeprefix("/usr") if p.startswith("/usr/") else "/usr" + p)
    for candidate in candidates:
        r = run(["dpkg-query", "-S", candidate])
        if r.returncode == 0:
            return r.stdout.split(":")[0].split(",")[0].strip()
    return None


def linked_library_packages(binary):
    """The packages of the libraries that `binary` names itself (its DT_NEEDED entries), as
    the loader finds them here."""
    dynamic = run(["readelf", "-d", binary], check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", binary], check=True).stdout,
                            re.MULTILINE))
    packages = {}
    for name in needed:
        if name not in found:
            raise AssertionError(f"the loader does not find {name} for {binary}")
        package = owning_package(found[name])
        if package is None:
            raise AssertionError(f"{found[name]} belongs to no package")
        packages[name] = package
    return packages


def names(relations):
    """The package names of a Depends-style field, versions left aside."""
    return {r.strip().split(" ")[0] for r in relations.split(",") if r.strip()}


class InstalledPackageTest(unittest.TestCase):
    """The Debian package ohmcalc as installed on this machine (debian/tests runs this with the
    package built from this tree): its control data and files, the dependencies it states
    against the libraries it links and the fonts it draws with, its hardened binary; then the
    program started from its menu entry on a private X desktop, a calculation read back as a
    screen reader reads it, and its close."""

    @classmethod
    def setUpClass(cls):
        need("dpkg-query", "readelf", "ldd")
        if not package_installed("ohmcalc"):
            raise unittest.SkipTest("the package ohmcalc is not installed here")
        cls.files = set(run(["dpkg-query", "-L", "ohmcalc"], check=True).stdout.split())

    def test_control_data_and_files(self):
        version = package_field("ohmcalc", "Version")
        self.assertEqual(version.rpartition("-")[0], project_version())
        self.assertIn("<", package_field("ohmcalc", "Maintainer"))
        self.assertEqual(package_field("ohmcalc", "Homepage"), HOMEPAGE)
        self.assertIn("qt6-translations-l10n", names(package_field("ohmcalc", "Recommends")))
        files = {f for f in self.files if not os.path.isdir(f)}
        self.assertEqual(files, {"/usr/" + rel for rel in PACKAGED.values()})
        check_copyright_file(self, "/usr/" + PACKAGED["copyright"])
        # The changelog's newest entry is this version; the metainfo's newest release is its
        # upstream part.
        with gzip.open("/usr/" + PACKAGED["changelog"]) as f:
            changelog = os.path.join(work_dir(), "changelog")
            with open(changelog, "wb") as out:
                out.write(f.read())
        need("dpkg-parsechangelog")
        self.assertEqual(run(["dpkg-parsechangelog", "-l", changelog, "-SVersion"],
                             check=True).stdout.strip(), version)
        release = ET.parse("/usr/" + PACKAGED["metainfo"]).getroot().find("releases/release")
        self.assertEqual(release.get("version"), project_version())

    def test_depends_on_the_libraries_it_links(self):
        """The library packages in Depends are those that own the libraries the binary links,
        as dpkg finds them on this machine (Debian 13 renamed some in its 64-bit time move)."""
        linked = linked_library_packages("/usr/bin/ohmcalc")
        depends = package_field("ohmcalc", "Depends")
        print(f"\nlinked: {linked}\nDepends: {depends}")
        self.assertEqual({p for p in names(depends) if not p.startswith("fonts-")},
                         set(linked.values()))

    def test_depends_on_the_fonts_it_draws_with(self):
        """The font packages in Depends are those of the fonts the program opens to draw its
        window (the look-alikes of the layout's families), leaving aside the desktop's own
        default font."""
        need("fc-match")
        missing = desktop_session.missing_tools()
        if missing:
            self.skipTest("cannot start the program on a private X desktop; missing: "
                          + ", ".join(missing))
        default_font = run(["fc-match", "-f", "%{file}", "sans-serif"]).stdout.strip()
        with desktop_session.DesktopSession(accessibility=False) as session:
            env = dict(session.env, LC_ALL="ru_RU.UTF-8")
            proc = subprocess.Popen(["/usr/bin/ohmcalc"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                # The controls' fonts are all loaded once the window is laid out and shown.
                def window():
                    if proc.poll() is not None:
                        raise AssertionError(f"the program ended with {proc.returncode}")
                    found = session.xdotool("search", "--onlyvisible", "--pid", str(proc.pid),
                                            check=False).stdout.split()
                    return found or None
                desktop_session.wait_for(window, 20, 0.05, "the program's window")
                with open(f"/proc/{proc.pid}/maps") as maps:
                    fonts = {line.split()[-1] for line in maps
                             if line.rstrip().endswith((".ttf", ".otf", ".ttc", ".pfb"))}
            finally:
                proc.kill()
                proc.wait()
        drawn_with = set()
        for font in sorted(fonts - {default_font}):
            owner = owning_package(font)
            self.assertIsNotNone(owner, f"{font} belongs to no package")
            drawn_with.add(owner)
        print(f"\nfonts: {sorted(fonts)}\npackages: {sorted(drawn_with)}")
        self.assertTrue(drawn_with, f"no look-alike font open in the program: {sorted(fonts)}")
        self.assertEqual({p for p in names(package_field("ohmcalc", "Depends"))
                          if p.startswith("fonts-")}, drawn_with)

    def test_hardened_binary(self):
        """Built with the suite's hardening flags: a position-independent executable, bound at
        start with read-only relocations, stack protector and fortified functions; stripped,
        the compilers' notes too, its debugging data in the -dbgsym package."""
        binary = "/usr/bin/ohmcalc"
        header = run(["readelf", "-h", binary], check=True).stdout
        self.assertRegex(header, r"Type:\s+DYN")
        dynamic = run(["readelf", "-d", binary], check=True).stdout
        self.assertRegex(dynamic, r"\(FLAGS_1\).*\bNOW\b.*\bPIE\b")
        self.assertIn("GNU_RELRO", run(["readelf", "-l", binary], check=True).stdout)
        imported = run(["readelf", "--dyn-syms", "-W", binary], check=True).stdout
        self.assertIn("__stack_chk_fail", imported)
        self.assertRegex(imported, r"__\w+_chk\b(?<!__stack_chk)")
        sections = run(["readelf", "-S", "-W", binary], check=True).stdout
        for needless in (".comment", ".symtab", ".debug_info"):
            self.assertNotIn(needless + " ", sections)
        self.assertIn(".gnu_debuglink", sections)

    def test_starts_from_its_menu_entry_calculates_and_closes(self):
        """Starts the installed program the way a desktop's menu does, through its desktop
        entry (GLib's `gio launch`, the launcher GNOME and others use), on a private X desktop
        with the accessibility bus; types a calculation, reads the result as a screen reader
        reads it, closes the window with Alt+F4 and takes the exit code."""
        desktop_file = "/usr/" + PACKAGED["desktop"]
        entry = read_desktop_entry(desktop_file)
        self.assertEqual(shutil.which(shlex.split(entry["Exec"])[0], path="/usr/bin"),
                         "/usr/bin/ohmcalc")
        missing = desktop_session.missing_tools()
        if shutil.which("gio") is None:
            missing.append("gio (libglib2.0-bin)")
        if missing:
            self.skipTest("cannot start the installed program from its menu entry on a private "
                          "X desktop; missing: " + ", ".join(missing))
        import accessibility  # noqa: E402 (from tests/e2e, on the path above)
        # The launcher leaves the program to run on its own; as a subreaper this process
        # inherits it, so its exit code can be taken.
        libc = ctypes.CDLL(None, use_errno=True)
        self.assertEqual(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
        with desktop_session.DesktopSession() as session:
            env = dict(session.env, LC_ALL="ru_RU.UTF-8", PATH="/usr/bin:/bin")
            # Into a file, not a pipe: the program inherits the launcher's output and holds it
            # open as long as it runs.
            log_path = os.path.join(session.tmp, "gio-launch.log")
            with open(log_path, "wb") as log:
                r = subprocess.run(["gio", "launch", desktop_file], env=env, timeout=30,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            self.assertEqual(r.returncode, 0, session.log_of("gio-launch"))

            def window():
                found = session.xdotool("search", "--onlyvisible", "--class",
                                        entry["StartupWMClass"], check=False).stdout.split()
                return int(found[0]) if found else None
            wid = desktop_session.wait_for(window, 20, 0.05, "the window of the launched program")
            pid = int(desktop_session.x_property(session, wid, "_NET_WM_PID").split("=")[1])
            try:
                self.assertEqual(os.readlink(f"/proc/{pid}/exe"), "/usr/bin/ohmcalc")
                icon = desktop_session.x_property(session, wid, "_NET_WM_ICON")
                self.assertIn("Icon (32 x 32)", icon)
                session.xdotool("windowactivate", "--sync", wid)
                # The focus starts in the voltage field with its text selected.
                acc = accessibility.AccessibleCalculator(session, pid)
                session.type_text("12")
                session.key("Tab")
                session.type_text("4,5")
                session.key("Tab", "space")
                accessibility.poll(lambda: acc.result_text() == "2.67", 5, "12 / 4,5")
                session.key("alt+F4")
                deadline = time.monotonic() + 10
                while True:
                    done, status = os.waitpid(pid, os.WNOHANG)
                    if done:
                        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                        break
                    if time.monotonic() > deadline:
                        self.fail("the launched program still runs 10 s after Alt+F4")
                    time.sleep(0.05)
            finally:
                with contextlib.suppress(ProcessLookupError, ChildProcessError):
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)

def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    case = sys.argv[1]
    suite = unittest.defaultTestLoader.loadTestsFromName(case, sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for test, reason in result.skipped:
            print(f"*** {test} did NOT run: {reason}", file=sys.stderr)
        sys.exit(77)


if __name__ == "__main__":
    main()
