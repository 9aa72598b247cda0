"""The system proxy, end to end: the proxy named in the Internet settings of the
Wine prefix's registry, Debian's tinyproxy on loopback, and the updater's
downloads going through it; a port that is no number shows the application's
error box, and the downloads then go directly.

The proxy setting is a setting of the whole prefix, and the other end-to-end
tests run in parallel in the suite's prefix: these tests run in a copy of it
with a wineserver and a display of their own (own_wine), so that their setting
reaches no other test and nothing else is on their screen.
"""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

import harness
import own_wine
import screen
from harness import files_below, update_line

INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
NGINX_FIXTURE = Path(__file__).resolve().parent.parent / "servers" / "nginx_fixture.sh"

ERROR_CAPTION = b"Quillmarupdate"
NOT_A_NUMBER_MESSAGE = b"'proxy' is not a valid integer value."

HERE = harness.WORK_DIR / "system_proxy"
SERVERS = HERE / "servers"

_wine = None
_saved_env = {}


def _nginx():
    found = shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")
    if not found:
        raise unittest.SkipTest("nginx is not installed")
    return found


def _fixture(action):
    """Starts or stops nginx and tinyproxy in SERVERS."""
    with open(HERE / "servers.log", "ab") as log:
        code = subprocess.run(["sh", str(NGINX_FIXTURE), action, _nginx(), str(SERVERS)], stdin=subprocess.DEVNULL,
                              stdout=log, stderr=subprocess.STDOUT, timeout=60).returncode
    if code != 0:
        raise AssertionError(f"nginx_fixture.sh {action} failed with {code}; see {HERE / 'servers.log'}")


def set_proxy(enabled, server):
    """The prefix's Internet settings: ProxyEnable and ProxyServer."""
    for value in (["/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1" if enabled else "0"],
                  ["/v", "ProxyServer", "/t", "REG_SZ", "/d", server]):
        # A loaded machine has seen a lone `reg add` fail; writing a value
        # again is harmless, so a few tries are made before giving up.
        for _ in range(3):
            code = harness.run_wine(["reg", "add", INTERNET_SETTINGS, *value, "/f"], harness.WESTERN,
                                    harness.WINE_START_S, HERE / "reg.log")
            if code == 0:
                break
        else:
            raise AssertionError(f"reg add {value} failed with {code} three times; see {HERE / 'reg.log'}")


def setUpModule():
    global _wine
    if not Path(os.environ.get("WINEPREFIX", ""), "system.reg").exists():
        raise unittest.SkipTest("needs the suite's prepared Wine prefix in WINEPREFIX")
    _nginx()
    shutil.rmtree(HERE, ignore_errors=True)
    HERE.mkdir(parents=True)
    _saved_env.update({name: os.environ.get(name) for name in ("WINEPREFIX", "DISPLAY")})
    try:
        _wine = own_wine.OwnWine(HERE / "wine")
        _wine.__enter__()
        # Every Wine process these tests start, the harness's included, runs there.
        os.environ["WINEPREFIX"], os.environ["DISPLAY"] = str(_wine.prefix), _wine.display
        _fixture("start")
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    global _wine
    if (SERVERS / "nginx.conf").exists():
        _fixture("stop")
    if _wine is not None:
        _wine.__exit__(None, None, None)
        _wine = None
    for name, value in _saved_env.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value


def red_pixels():
    """How many pixels of this display's screen are clearly red: the error icon's."""
    image = screen.take()
    rgb = image.rgb
    return sum(1 for r, g, b in zip(rgb[0::3], rgb[1::3], rgb[2::3]) if r > 160 and g < 90 and b < 90)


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
        self.assertStandInStartedOnce(run, folder, harness.KOREAN)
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
        self.assertStandInStartedOnce(run, folder, harness.KOREAN)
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
            screen.take().save_png(folder.root / folder.RUNS / "error_box.png")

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
