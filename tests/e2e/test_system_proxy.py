"""The system proxy, end to end: the proxy named in the Internet settings of the
Wine prefix's registry, Debian's tinyproxy on loopback, and the updater's
downloads going through it; a port that is no number shows the application's
error box, and the downloads then go directly.

The proxy setting is a setting of the whole prefix, and the other end-to-end
tests run in parallel in the suite's prefix: these tests run in a copy of it
with a wineserver of their own, so that their setting reaches no other test,
and on a display of their own, whose screen Xvfb keeps in a file: what it
shows is read back from there.
"""

import os
import shutil
import struct
import subprocess
import time
import unittest
from pathlib import Path

import harness
from test_replacement import files_below, update_line

INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
NGINX_FIXTURE = Path(__file__).resolve().parent.parent / "servers" / "nginx_fixture.sh"

ERROR_CAPTION = b"Quillmarupdate"
NOT_A_NUMBER_MESSAGE = b"'proxy' is not a valid integer value."

HERE = harness.WORK_DIR / "system_proxy"
PREFIX = HERE / "wineprefix"
SERVERS = HERE / "servers"
SCREEN_DIR = HERE / "screen"

_saved_env = {}
_wineserver = None
_xvfb = None


def _nginx():
    found = shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")
    if not found:
        raise unittest.SkipTest("nginx is not installed")
    return found


def _run_checked(args, what, timeout_s=60):
    with open(HERE / "servers.log", "ab") as log:
        code = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              timeout=timeout_s).returncode
    if code != 0:
        raise AssertionError(f"{what} failed with {code}; see {HERE / 'servers.log'}")


def set_proxy(enabled, server):
    """The prefix's Internet settings: ProxyEnable and ProxyServer."""
    for value in (["/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1" if enabled else "0"],
                  ["/v", "ProxyServer", "/t", "REG_SZ", "/d", server]):
        code = harness.run_wine(["reg", "add", INTERNET_SETTINGS, *value, "/f"], harness.WESTERN,
                                harness.WINE_START_S, HERE / "reg.log")
        if code != 0:
            raise AssertionError(f"reg add {value} failed with {code}")


def _start_display():
    """Xvfb on a free display number, its screen kept in SCREEN_DIR."""
    global _xvfb
    SCREEN_DIR.mkdir()
    read_end, write_end = os.pipe()
    _xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                              "-fbdir", str(SCREEN_DIR), "-nolisten", "tcp"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()  # written once the display accepts clients
    if not number:
        raise AssertionError("Xvfb did not start")
    return ":" + number


def setUpModule():
    global _wineserver
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not Path(prefix, "system.reg").exists():
        raise unittest.SkipTest("needs the suite's prepared Wine prefix in WINEPREFIX")
    nginx = _nginx()
    shutil.rmtree(HERE, ignore_errors=True)
    HERE.mkdir(parents=True)
    _saved_env.update({name: os.environ.get(name) for name in ("WINEPREFIX", "DISPLAY")})
    try:
        _run_checked(["cp", "-a", prefix, str(PREFIX)], "copying the Wine prefix")
        # Every Wine process of the copy gets this display, from the first one on.
        os.environ["DISPLAY"] = _start_display()
        os.environ["WINEPREFIX"] = str(PREFIX)
        _wineserver = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The suite's desktop settings may not have reached the copied files yet.
        for key, name, data in ((r"HKCU\Software\Wine\Explorer", "Desktop", "Default"),
                                (r"HKCU\Software\Wine\Explorer\Desktops", "Default", "1024x768")):
            code = harness.run_wine(["reg", "add", key, "/v", name, "/d", data, "/f"], harness.WESTERN,
                                    harness.WINE_START_S, HERE / "reg.log")
            if code != 0:
                raise AssertionError(f"reg add {key} failed with {code}")
        _run_checked(["sh", str(NGINX_FIXTURE), "start", nginx, str(SERVERS)], "starting nginx and tinyproxy")
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    global _wineserver, _xvfb
    if (SERVERS / "nginx.conf").exists():
        _run_checked(["sh", str(NGINX_FIXTURE), "stop", _nginx(), str(SERVERS)], "stopping nginx and tinyproxy")
    if _wineserver is not None:
        # Ends every Wine process of the copy, then the server itself, by its id.
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        harness.stop_process(_wineserver)
        _wineserver = None
    if _xvfb is not None:
        harness.stop_process(_xvfb)
        _xvfb = None
    for name, value in _saved_env.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value
    shutil.rmtree(PREFIX, ignore_errors=True)


def red_pixels():
    """How many pixels of the display's screen are clearly red: the error
    icon's. Read from the XWD file that Xvfb keeps of its screen."""
    data = (SCREEN_DIR / "Xvfb_screen0").read_bytes()
    fields = struct.unpack_from(">25I", data)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if bits_per_pixel != 32 or bytes_per_line != width * 4:
        raise AssertionError(f"unexpected screen format: {bits_per_pixel} bits, {bytes_per_line} bytes a line")
    start = header_size + ncolors * 12
    pixels = data[start:start + height * bytes_per_line]

    def channel(mask):
        at = (mask & -mask).bit_length() - 1
        if mask >> at != 0xFF or at % 8:
            raise AssertionError(f"unexpected colour mask {mask:#x}")
        index = at // 8 if byte_order == 0 else 3 - at // 8
        return pixels[index::4]

    red, green, blue = (channel(mask) for mask in masks)
    return sum(1 for r, g, b in zip(red, green, blue) if r > 160 and g < 90 and b < 90)


def run_holding_the_box(folder, line, locale, what_to_check):
    """Runs the updater as the harness does, but leaves its first message box
    up until what_to_check() has run, then presses OK. Returns (exit code,
    caption, text, debugger messages)."""
    runs = folder.root / folder.RUNS / "held"
    runs.mkdir(parents=True)
    (runs / "line").write_bytes(line)
    (runs / "exe").write_bytes(folder.updater_path(locale))
    pid_file, log_path = runs / "pid", runs / "wine.log"
    env = harness.wine_env(locale)
    with open(log_path, "ab") as log:
        updater = subprocess.Popen(
            ["wine", str(harness.BIN_DIR / "run_traced.exe"), "--exe-file", harness.ascii_arg(runs / "exe"),
             "--line-file", harness.ascii_arg(runs / "line"), "--trace-file", harness.ascii_arg(runs / "trace"),
             "--timeout-ms", "30000", "--pid-file", harness.ascii_arg(pid_file)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
    try:
        watch = ["--timeout-ms", "30000", "--pid-file", harness.ascii_arg(pid_file)]
        found = harness.run_wine([harness.BIN_DIR / "msgbox.exe", "--out", harness.ascii_arg(runs / "box"), *watch],
                                 locale, 30 + harness.WINE_START_S, log_path)
        if found != 0:
            raise AssertionError(f"no message box (msgbox.exe: {found})")
        what_to_check()
        pressed = harness.run_wine([harness.BIN_DIR / "msgbox.exe", "--out", harness.ascii_arg(runs / "box2"),
                                    "--press", *watch], locale, 30 + harness.WINE_START_S, log_path)
        if pressed != 0:
            raise AssertionError(f"the box was not closed (msgbox.exe: {pressed})")
        exit_code = updater.wait(timeout=30 + harness.WINE_START_S)
    finally:
        harness.stop_process(updater)
    caption, text = harness.read_records(runs / "box")
    return exit_code, caption, text, harness.read_records(runs / "trace")


def proxy_port():
    return int((SERVERS / "proxy_port").read_text())


def proxy_log():
    path = SERVERS / "logs" / "tinyproxy.log"
    return path.read_text(errors="replace") if path.exists() else ""


def via_proxy(request):
    return any(name.lower() == "via" and "tinyproxy" in value for name, value in request["headers"])


class SystemProxyTest(harness.UpdaterTestCase):
    def update_one_file(self, folder):
        """An update of f.dll from the scripted server: the run and the requests the server saw."""
        with folder.server({"/f": {"body": "new f"}}) as server:
            run = folder.run(update_line(folder, [[server.url("/f"), server.url("/f"), b"f.dll"]]),
                             harness.KOREAN)
            return run, server.requests()

    def assertWentDirect(self, requests, proxy_log_before):
        self.assertEqual([(r["method"], r["path"]) for r in requests], [("HEAD", "/f"), ("GET", "/f")])
        self.assertFalse(any(via_proxy(r) for r in requests), requests)
        self.assertEqual(proxy_log(), proxy_log_before)

    def test_a_whole_update_goes_through_the_system_proxy(self):
        set_proxy(True, f"127.0.0.1:{proxy_port()}")
        folder = self.install(stand_in=True)
        (folder.path / "a.dll").write_bytes(b"old a")
        routes = {"/a": {"body": "new a"}, "/b": {"body": "new b" * 1000}}
        with folder.server(routes) as server:
            run = folder.run(update_line(folder, [[server.url("/a"), server.url("/a"), b"a.dll"],
                                                  [server.url("/b"), server.url("/b"), b"b.dll"]]),
                             harness.KOREAN)
            requests = server.requests()
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(files_below(folder.path), {"a.dll": b"new a", "b.dll": b"new b" * 1000})
        self.assertEqual(len(folder.stand_in_starts(bound_s=15)), 1)
        # The server was reached through the proxy only, which forwarded every request.
        self.assertEqual([(r["method"], r["path"]) for r in requests],
                         [("HEAD", "/a"), ("GET", "/a"), ("HEAD", "/b"), ("GET", "/b")])
        self.assertTrue(all(via_proxy(r) for r in requests), requests)
        log = proxy_log()
        for method, path in (("HEAD", "/a"), ("GET", "/a"), ("HEAD", "/b"), ("GET", "/b")):
            self.assertIn(f"{method} http://127.0.0.1:{server.port}{path} HTTP/1.1", log)

    def test_a_port_that_is_no_number_shows_the_error_box_and_the_update_goes_direct(self):
        set_proxy(True, "proxy")
        folder = self.install(stand_in=True)
        log_before = proxy_log()
        run, requests = self.update_one_file(folder)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, NOT_A_NUMBER_MESSAGE, ERROR_CAPTION)
        # Once OK was pressed the run went on, without a proxy.
        self.assertEqual(files_below(folder.path), {"f.dll": b"new f"})
        self.assertEqual(len(folder.stand_in_starts(bound_s=15)), 1)
        self.assertWentDirect(requests, log_before)

    def test_the_error_box_comes_also_with_too_few_arguments_with_the_error_icon(self):
        set_proxy(True, "proxy")
        folder = self.install()
        line = b'"' + folder.updater_path(harness.KOREAN) + b'" one two'
        self.assertEqual(red_pixels(), 0)  # nothing red on this display before the box
        before = harness.snapshot(folder.root, skip={folder.RUNS})

        def icon_drawn():
            # The box is up; its icon may be drawn a moment later.
            harness.wait_until(lambda: red_pixels() > 100, 10, "a red error icon")

        exit_code, caption, text, traces = run_holding_the_box(folder, line, harness.KOREAN, icon_drawn)
        self.assertEqual((exit_code, caption, text), (0, ERROR_CAPTION, NOT_A_NUMBER_MESSAGE))
        self.assertEqual(traces, [b"0. " + folder.updater_path(harness.KOREAN), b"1. one", b"2. two"])
        self.assertEqual(harness.snapshot(folder.root, skip={folder.RUNS}), before)
        harness.wait_until(lambda: red_pixels() == 0, 10, "the box gone from the screen")

    def test_a_disabled_proxy_or_one_without_a_host_is_not_used(self):
        for enabled, server_text in ((False, f"127.0.0.1:{proxy_port()}"), (True, f":{proxy_port()}")):
            with self.subTest(enabled=enabled, proxy=server_text):
                set_proxy(enabled, server_text)
                folder = self.install()
                log_before = proxy_log()
                run, requests = self.update_one_file(folder)
                self.assertEqual(run.exit_code, 0, run.log)
                self.assertNoMessageBox(run)
                self.assertEqual(files_below(folder.path), {"f.dll": b"new f"})
                self.assertWentDirect(requests, log_before)

    def test_a_port_beyond_65535_fails_the_run_instead_of_reaching_another_port(self):
        # Cut to 16 bits this port would be the proxy's own, and the run would succeed.
        set_proxy(True, f"127.0.0.1:{proxy_port() + 65536}")
        folder = self.install(stand_in=True)
        (folder.path / "f.dll").write_bytes(b"old f")
        log_before = proxy_log()
        run, requests = self.update_one_file(folder)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
        self.assertEqual(files_below(folder.path), {"f.dll": b"old f"})
        self.assertEqual(requests, [])
        self.assertEqual(proxy_log(), log_before)


if __name__ == "__main__":
    unittest.main()
