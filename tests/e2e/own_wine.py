"""A Wine prefix, wineserver and X display of a test's own.

Settings that Wine reads once, when its server starts (the visual styles, the
screen density, the colour scheme), cannot change for one test without
changing them for every test that shares the suite's prefix. A test that needs
them copies the suite's prepared prefix into its own folder, writes its
settings into the copy's user registry before anything runs in it, and runs
it with a wineserver and an Xvfb display of its own, so that neither its
settings nor its windows reach other tests. Everything it starts is stopped by
process id.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

import harness

# Registry keys in the text form of Wine's user.reg; a key given again there
# adds to, and overrides, what the file said before.
THEME_OFF = '[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\ThemeManager] 0\n"ThemeActive"="0"\n'
DENSITY_120 = '[Control Panel\\\\Desktop] 0\n"LogPixels"=dword:00000078\n'
WHITE_WINDOW_TEXT = '[Control Panel\\\\Colors] 0\n"WindowText"="255 255 255"\n'
# Windows on a Wine desktop of their own, as in the suite's prefix.
OWN_DESKTOP = ('[Software\\\\Wine\\\\Explorer] 0\n"Desktop"="Default"\n'
               '[Software\\\\Wine\\\\Explorer\\\\Desktops] 0\n"Default"="1024x768"\n')

SCREEN = (1024, 768)

# A user's Temp folder in a prefix, where Wine has it (Temp, or AppData\Local\Temp),
# and the temporary file beside user.reg through which the wineserver saves the
# registry before it renames it into place.
SCRATCH = re.compile(r"/drive_c/users/[^/]+/(AppData/Local/)?Temp/|/wineprefix/reg[0-9a-f]+\.tmp'")


def copy_prefix(source, destination, tries=3):
    """cp -a of a prefix that other tests use meanwhile. Their scratch files
    come and go in the users' Temp folders, and the wineserver's registry saves
    beside user.reg; one that goes while it is copied is no loss (user.reg is
    renamed whole into place). Any other failure is, unless a copy made afresh
    succeeds: a file of the other tests that comes and goes elsewhere in the
    prefix spoils one copy, not the next."""
    for _ in range(tries):
        shutil.rmtree(destination, ignore_errors=True)
        copied = subprocess.run(["cp", "-a", str(source), str(destination)], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120)
        failures = [line for line in copied.stderr.splitlines()
                    if not (SCRATCH.search(line) and "No such file or directory" in line)]
        if copied.returncode == 0 or not failures:
            return
    raise AssertionError(f"copying the Wine prefix failed {tries} times; the last time:\n" + "\n".join(failures))


class OwnWine:
    def __init__(self, folder, *registry):
        self.folder = Path(folder)
        self.prefix = self.folder / "wineprefix"
        self.registry = "".join(registry) + OWN_DESKTOP
        self.xvfb = self.wineserver = None
        self.display = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.folder.mkdir(parents=True, exist_ok=True)
        copy_prefix(Path(os.environ["WINEPREFIX"]), self.prefix)
        with open(self.prefix / "user.reg", "a", encoding="ascii") as reg:
            reg.write("\n" + self.registry.replace("\n[", "\n\n[") + "\n")

        display_file = self.folder / "display"
        display_file.unlink(missing_ok=True)
        with open(display_file, "wb") as out:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", "1", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        harness.wait_until(lambda: display_file.read_text().strip() != "" or self.xvfb.poll() is not None, 30,
                           "Xvfb's display number")
        if self.xvfb.poll() is not None:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + display_file.read_text().split()[0]

        with open(self.folder / "wineserver.log", "ab") as log:
            self.wineserver = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL, stdout=log,
                                               stderr=subprocess.STDOUT, env=self.env(harness.WESTERN))

    def env(self, locale):
        env = harness.wine_env(locale)
        env["WINEPREFIX"] = str(self.prefix)
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def stop(self):
        if self.wineserver is not None:
            # Ends every Wine process of this prefix, then its server.
            subprocess.run(["wineserver", "-k"], env=self.env(harness.WESTERN), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)
            harness.stop_process(self.wineserver)
            self.wineserver = None
        if self.xvfb is not None:
            harness.stop_process(self.xvfb)
            self.xvfb = None
        shutil.rmtree(self.prefix, ignore_errors=True)
