#!/usr/bin/env python3
"""Shows one update of an example Quillmar installation, from start to end.

scripts/demo starts this once QuillmarUpdate.exe is built. It serves the
example update in demo/update from nginx on 127.0.0.1 (the large file at a
pace a person can watch), lays out an installation folder with the old files
of demo/installed, the updater and a stand-in Quillmar.exe that records how it
was started, runs the updater under Wine with the command line Quillmar would
give it (the first file's primary URL fails, so its fallback is used) and
prints what happened. With --proxy every request goes through tinyproxy, set
as the system's HTTP proxy.

Everything it writes stays in build/demo: its own Wine prefix, display,
servers and the installation folder, which each run lays out afresh. Every
process it starts is stopped by its process id. The exit code is 0 only when
every file was updated and Quillmar.exe was started again as it should be.
"""

import argparse
import dataclasses
import hashlib
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "demo"
WORK = ROOT / "build" / "demo"
BIN_DIR = ROOT / "build" / "windows" / "bin"
FIXTURE = ROOT / "tests" / "servers" / "nginx_fixture.sh"

sys.dont_write_bytecode = True
os.environ["QUILLMAR_BIN_DIR"] = str(BIN_DIR)
os.environ["QUILLMAR_E2E_WORK"] = str(WORK)
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402  (needs the two variables above)
import screen  # noqa: E402

# The large file of the update, made at each run instead of kept in the tree:
# 4 MiB, served at 1 MB/s, so its download lasts about four seconds.
LARGE_FILE = "media.pak"
LARGE_SIZE = 4 << 20
# The first file's primary URL names a path the server does not have.
FAILING_PREFIX = "/mirror-gone"
# Arguments 1 and 2 of the updater's line: Quillmar's own, handed back to it.
ARG1, ARG2 = b"-update", b"2.1.0"
# The screenshot is taken once this share of the large file is on disk.
SCREENSHOT_AT = 0.4
RUN_TIMEOUT_MS = 30000
SCREENSHOT = WORK / "screenshot.png"


def say(text=""):
    print(text, flush=True)


def large_file_bytes():
    """A fixed pattern, the same at every run, that no two blocks repeat exactly."""
    block = bytes((i * 7 + i // 61) % 251 for i in range(65536))
    return b"".join(block[n % 251:] + block[:n % 251] for n in range(LARGE_SIZE // len(block)))


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def describe(path):
    """Size and checksum of a file, or None when there is none."""
    if not path.is_file():
        return None
    return path.stat().st_size, sha256(path)


def fmt(state):
    if state is None:
        return "(none)"
    size, digest = state
    return f"{size:>9,} B  sha256 {digest[:16]}"


class Processes:
    """The processes this run started, stopped in reverse order by their ids."""

    def __init__(self):
        self._stops = []

    def on_stop(self, stop):
        self._stops.append(stop)

    def stop_all(self):
        while self._stops:
            stop = self._stops.pop()
            try:
                stop()
            except Exception as error:  # keep stopping the others
                say(f"demo: while stopping: {error}")


def start_display(processes):
    """An Xvfb of the demo's own; returns its DISPLAY."""
    display_file = WORK / "display"
    display_file.unlink(missing_ok=True)
    with open(display_file, "wb") as out:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
    processes.on_stop(lambda: harness.stop_process(xvfb))
    harness.wait_until(lambda: display_file.read_text().strip() != "", 10, "Xvfb's display")
    number = display_file.read_text().split()[0]
    display_file.unlink()
    return f":{number}"


def start_wine(processes, own_display, proxy_port):
    """The demo's prefix, with a wineserver of its own kept up for the run."""
    prefix = WORK / "wineprefix"
    # Debian's wineserver keeps its socket in a folder below TMPDIR.
    (WORK / "tmp").mkdir(exist_ok=True)
    os.environ.update({
        "TMPDIR": str(WORK / "tmp"),
        "WINEPREFIX": str(prefix), "WINEARCH": "win64", "WINEDEBUG": "-all",
        # No Mono or Gecko installers, and no menu entries written into the home folder.
        "WINEDLLOVERRIDES": "mscoree,mshtml=,winemenubuilder.exe=d",
    })
    fresh = not (prefix / "system.reg").exists()
    if fresh:
        say("demo: making the demo's Wine prefix (build/demo/wineprefix; once, about a minute)")
    log = open(WORK / "wine.log", "ab")
    processes.on_stop(log.close)

    def run(*args, timeout_s=60):
        subprocess.run(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=timeout_s, check=True)

    def wineserver_up():
        server = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL, stdout=log, stderr=log)

        def stop():
            subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=30)
            harness.stop_process(server)

        return stop

    stop_first = wineserver_up()
    try:
        if fresh:
            run("wineboot", "-i", timeout_s=180)
        run("wine", "reg", "import", harness.wine_path(write_settings(own_display, proxy_port)))
    finally:
        # Wine takes the desktop and its colours from the registry when its
        # server starts: the run gets a server of its own that has them.
        stop_first()
    processes.on_stop(wineserver_up())


def write_settings(own_display, proxy_port):
    """The prefix's settings for this run, as a file for `reg import`."""
    # On the demo's own display the windows live on a Wine desktop (there is no
    # window manager there); on the user's display they are ordinary windows.
    # The system proxy is on only for --proxy.
    desktop = '"Desktop"="Default"' if own_display else '"Desktop"=-'
    proxy = (f'"ProxyEnable"=dword:00000001\n"ProxyServer"="127.0.0.1:{proxy_port}"' if proxy_port else
             '"ProxyEnable"=dword:00000000\n"ProxyServer"=-')
    settings = WORK / "settings.reg"
    settings.write_text(
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n" + desktop + "\n\n"
        "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"Default\"=\"1024x768\"\n\n"
        # A blue desktop, so that the window's black frame shows against it.
        "[HKEY_CURRENT_USER\\Control Panel\\Colors]\n\"Background\"=\"58 110 165\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n" + proxy + "\n")
    return settings


def start_servers(processes):
    """nginx with the example update under /update/, and tinyproxy beside it."""
    server_dir = WORK / "server"
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    subprocess.run(["sh", str(FIXTURE), "start", nginx, str(server_dir)], stdin=subprocess.DEVNULL, check=True)
    processes.on_stop(lambda: subprocess.run(["sh", str(FIXTURE), "stop", nginx, str(server_dir)],
                                             stdin=subprocess.DEVNULL, timeout=30))
    www = server_dir / "www" / "update"
    shutil.copytree(DATA / "update", www)
    (www / LARGE_FILE).write_bytes(large_file_bytes())
    port = int((server_dir / "port").read_text())
    proxy_port = int((server_dir / "proxy_port").read_text())
    return server_dir, www, port, proxy_port


def served_files(port):
    """(primary URL, fallback URL, file name) of every file, in the order of the line."""
    base = f"http://127.0.0.1:{port}"
    return [
        (f"{base}{FAILING_PREFIX}/quillmar-core.dll", f"{base}/update/quillmar-core.dll", "quillmar-core.dll"),
        (f"{base}/update/changes.txt", f"{base}/update/changes.txt", "changes.txt"),
        (f"{base}/update/lang/ko.ini", f"{base}/update/lang/ko.ini", "lang/ko.ini"),
        (f"{base}/paced/update/{LARGE_FILE}", f"{base}/update/{LARGE_FILE}", LARGE_FILE),
    ]


def updater_line(folder, files):
    """The line Quillmar starts the updater with; file names in Windows form."""
    pieces = [b'"' + folder.updater_path(harness.KOREAN) + b'"', ARG1, ARG2]
    for url, fallback, name in files:
        pieces += [url.encode(), fallback.encode(), name.replace("/", "\\").encode()]
    return b" ".join(pieces)


def take_screenshot(side_file, run_thread):
    """Saves the screen once part of the large file is on disk; returns how
    much was there then, or None when the run ended first."""
    enough = int(LARGE_SIZE * SCREENSHOT_AT)

    def mid_download():
        return not run_thread.is_alive() or (side_file.exists() and side_file.stat().st_size >= enough)

    try:
        harness.wait_until(mid_download, RUN_TIMEOUT_MS / 1000, "the large file's download")
    except AssertionError:
        return None
    if not run_thread.is_alive():
        return None
    got = side_file.stat().st_size if side_file.exists() else 0
    screen.screenshot(SCREENSHOT)
    return got


# The fixture's log line: connection, its request count, request, status, body bytes.
ACCESS_LINE = re.compile(r'^(\d+) \d+ "(\w+) (\S+) HTTP/[\d.]+" (\d+) (\d+)')


def server_requests(server_dir):
    """(connection, method, path, status, body bytes) of each request nginx answered."""
    log = server_dir / "logs" / "access.log"
    lines = log.read_text().splitlines() if log.exists() else []
    return [m.groups() for m in map(ACCESS_LINE.search, lines) if m]


PROXY_REQUEST = re.compile(r"Request \(file descriptor \d+\): (\w+) http://[^/\s]+(/\S*) HTTP/")


def proxy_lines(server_dir):
    """What tinyproxy logged about the run's requests."""
    log = server_dir / "logs" / "tinyproxy.log"
    lines = log.read_text(errors="replace").splitlines() if log.exists() else []
    return [line for line in lines if re.search(r"Request \(|Established connection|Closed connection", line)]


@dataclasses.dataclass
class Setting:
    """What one run of the demo laid out before the updater started."""
    folder: object  # harness.InstallFolder
    files: list  # (primary URL, fallback URL, file name), as on the line
    untouched: list  # old files that the update does not name
    before: dict  # size and checksum of each file before the run, by name
    served: dict  # and of the server's copy of each file of the update
    server_dir: Path
    through_proxy: bool


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--proxy", action="store_true", help="go through tinyproxy, set as the system proxy")
    args = parser.parse_args()

    WORK.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(WORK / "install", ignore_errors=True)
    shutil.rmtree(WORK / "server", ignore_errors=True)
    SCREENSHOT.unlink(missing_ok=True)

    processes = Processes()
    try:
        return show_update(processes, args.proxy)
    finally:
        processes.stop_all()


def lay_out(port, www, server_dir, through_proxy):
    folder = harness.InstallFolder("install", stand_in=True)
    shutil.copytree(DATA / "installed", folder.path, dirs_exist_ok=True)
    files = served_files(port)
    names = [name for _, _, name in files]
    old = sorted(p.relative_to(DATA / "installed").as_posix() for p in (DATA / "installed").rglob("*") if p.is_file())
    untouched = [name for name in old if name not in names]
    return Setting(folder, files, untouched, {name: describe(folder.path / name) for name in names + untouched},
                   {name: describe(www / name) for name in names}, server_dir, through_proxy)


def show_update(processes, through_proxy):
    own_display = not os.environ.get("DISPLAY")
    if own_display:
        os.environ["DISPLAY"] = start_display(processes)
    server_dir, www, port, proxy_port = start_servers(processes)
    start_wine(processes, own_display, proxy_port if through_proxy else None)
    setting = lay_out(port, www, server_dir, through_proxy)
    line = updater_line(setting.folder, setting.files)

    say(f"demo: installation folder {setting.folder.path.relative_to(ROOT)}")
    say(f"demo: example update served by nginx on 127.0.0.1:{port}"
        + (f", through tinyproxy on 127.0.0.1:{proxy_port} as the system proxy" if through_proxy else ""))
    say(f"demo: the first file's primary URL answers 404 ({FAILING_PREFIX}/...), so its fallback is used")
    say("demo: the window shows on " + ("a display of the demo's own" if own_display else
                                        f"your display ({os.environ['DISPLAY']})"))
    say("demo: running QuillmarUpdate.exe with the line")
    say("  " + line.decode("cp949"))

    outcome = []

    def run_updater():
        try:
            outcome.append(setting.folder.run(line, harness.KOREAN, timeout_ms=RUN_TIMEOUT_MS))
        except Exception as error:  # reported below, with what the run left
            outcome.append(error)

    run_thread = threading.Thread(target=run_updater)
    started = time.monotonic()
    run_thread.start()
    screenshot = None
    try:
        if own_display:
            screenshot = take_screenshot(setting.folder.path / (LARGE_FILE + ".tmp"), run_thread)
    finally:
        run_thread.join()
    took = time.monotonic() - started

    problems = []
    if isinstance(outcome[0], Exception):
        problems.append(f"the run could not be watched to its end: {outcome[0]}")
        box = None
    else:
        say(f"\nThe updater ended after {took:.1f} s with exit code {outcome[0].exit_code}.")
        box = outcome[0].message_box
    problems += report_requests(setting)
    problems += report_files(setting)
    if box is not None:
        problems.append("the updater showed a message box: "
                        + box.text.decode("cp949", "replace").replace("\r\n", " / "))
    problems += report_relaunch(setting)
    if screenshot is not None:
        say(f"\nScreenshot of the window, taken with {screenshot:,} of {LARGE_SIZE:,} bytes of {LARGE_FILE} on disk:")
        say(f"  {SCREENSHOT.relative_to(ROOT)}")
    elif own_display:
        say(f"\nNo screenshot: the run never had {SCREENSHOT_AT:.0%} of {LARGE_FILE} on disk while it ran.")
    say()
    if problems:
        say("Outcome: the update did NOT happen as it should:")
        for problem in problems:
            say("  - " + problem)
        return 1
    say("Outcome: every file was updated and Quillmar.exe was started again with UPDATE_OK.")
    return 0


def report_requests(setting):
    say("\nRequests the server answered (connection, method, path, status, body bytes):")
    for connection, method, path, status, size in server_requests(setting.server_dir):
        say(f"  {connection:>3} {method:<4} {path:<40} {status} {int(size):>9,}")
    if not setting.through_proxy:
        return []
    say("\nThe proxy's log (tinyproxy):")
    lines = proxy_lines(setting.server_dir)
    for entry in lines:
        say("  " + entry)
    if not lines:
        say("  (nothing)")
    # Every request the server answered came through the proxy, in the same order.
    relayed = [m.groups() for m in map(PROXY_REQUEST.search, lines) if m]
    answered = [(method, path) for _, method, path, _, _ in server_requests(setting.server_dir)]
    return [] if relayed == answered else ["not every request went through the proxy"]


def report_files(setting):
    problems = []
    folder = setting.folder
    say("\nFiles of the installation folder, before and after:")
    for name in [n for _, _, n in setting.files] + setting.untouched:
        after = describe(folder.path / name)
        expected = setting.served.get(name, setting.before[name])
        verdict = "as served" if name in setting.served else "untouched, as it should be"
        if after != expected:
            verdict = "WRONG"
            problems.append(f"{name} is not what it should be")
        say(f"  {name}")
        say(f"      before {fmt(setting.before[name])}")
        say(f"      after  {fmt(after)}   {verdict}")
    leftovers = sorted(p.relative_to(folder.path).as_posix() for p in folder.path.rglob("*.tmp"))
    if leftovers:
        problems.append("side files left behind: " + ", ".join(leftovers))
    return problems


def report_relaunch(setting):
    """How the stand-in Quillmar.exe was started: once, in the installation
    folder, with UPDATE_OK, argument 2 and the first primary URL."""
    folder = setting.folder
    say("\nHow Quillmar.exe was started again:")
    starts = folder.stand_in_starts()  # complete once the run is over
    if not starts:
        say("  it was not started")
        return ["Quillmar.exe was not started again"]
    for start_line, cwd in starts:
        say("  line           " + start_line.decode("cp949", "replace"))
        say("  working folder " + cwd.decode("cp949", "replace"))
    if len(starts) > 1:
        return [f"Quillmar.exe was started {len(starts)} times"]
    start_line, cwd = starts[0]
    tail = b' "UPDATE_OK" "' + ARG2 + b'" "' + setting.files[0][0].encode() + b'"'
    if not start_line.endswith(tail) or cwd != folder.windows_path(folder.path, harness.KOREAN):
        return ["Quillmar.exe was not started with the expected line in its own folder"]
    return []


if __name__ == "__main__":
    sys.exit(main())
