"""The system proxy, end to end: the proxy named in the Internet settings of the
Wine prefix's registry, Debian's tinyproxy on loopback, and the updater's
downloads going through it; a port that is no number shows the application's
error box, and the downloads then go directly.

The proxy setting is a setting of the whole prefix, and the other end-to-end
tests run in parallel in the suite's prefix: these tests run in a copy of it
with a wineserver of their own, so that their setting reaches no other test.
"""

import os
import shutil
import subprocess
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

_saved_prefix = None
_wineserver = None


def _nginx():
    found = shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")
    if not found:
        raise unittest.SkipTest("nginx is not installed")
    return found


def _run_checked(args, what, timeout_s=60):
    with open(HERE / "setup.log", "ab") as log:
        code = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              timeout=timeout_s).returncode
    if code != 0:
        raise AssertionError(f"{what} failed with {code}; see {HERE / 'setup.log'}")


def set_proxy(enabled, server):
    """The prefix's Internet settings: ProxyEnable and ProxyServer."""
    for value in (["/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1" if enabled else "0"],
                  ["/v", "ProxyServer", "/t", "REG_SZ", "/d", server]):
        code = harness.run_wine(["reg", "add", INTERNET_SETTINGS, *value, "/f"], harness.WESTERN,
                                harness.WINE_START_S, HERE / "reg.log")
        if code != 0:
            raise AssertionError(f"reg add {value} failed with {code}")


def setUpModule():
    global _saved_prefix, _wineserver
    _saved_prefix = os.environ.get("WINEPREFIX")
    if not _saved_prefix or not Path(_saved_prefix, "system.reg").exists():
        raise unittest.SkipTest("needs the suite's prepared Wine prefix in WINEPREFIX")
    nginx = _nginx()
    shutil.rmtree(HERE, ignore_errors=True)
    HERE.mkdir(parents=True)
    _run_checked(["cp", "-a", _saved_prefix, str(PREFIX)], "copying the Wine prefix")
    os.environ["WINEPREFIX"] = str(PREFIX)
    _wineserver = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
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
    global _wineserver
    if (SERVERS / "nginx.conf").exists():
        try:
            _run_checked(["sh", str(NGINX_FIXTURE), "stop", _nginx(), str(SERVERS)], "stopping nginx and tinyproxy")
        except unittest.SkipTest:
            pass
    if _wineserver is not None:
        # Ends every Wine process of the copy, then the server itself, by its id.
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        harness.stop_process(_wineserver)
        _wineserver = None
    if _saved_prefix is not None:
        os.environ["WINEPREFIX"] = _saved_prefix
    shutil.rmtree(PREFIX, ignore_errors=True)


def proxy_port():
    return int((SERVERS / "proxy_port").read_text())


def proxy_log():
    path = SERVERS / "logs" / "tinyproxy.log"
    return path.read_text(errors="replace") if path.exists() else ""


def via_proxy(request):
    return any(name.lower() == "via" and "tinyproxy" in value for name, value in request["headers"])


class SystemProxyTest(harness.UpdaterTestCase):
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
        with folder.server({"/f": {"body": "new f"}}) as server:
            run = folder.run(update_line(folder, [[server.url("/f"), server.url("/f"), b"f.dll"]]),
                             harness.KOREAN)
            requests = server.requests()
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, NOT_A_NUMBER_MESSAGE, ERROR_CAPTION)
        # Once OK was pressed the run went on, without a proxy.
        self.assertEqual(files_below(folder.path), {"f.dll": b"new f"})
        self.assertEqual(len(folder.stand_in_starts(bound_s=15)), 1)
        self.assertEqual([(r["method"], r["path"]) for r in requests], [("HEAD", "/f"), ("GET", "/f")])
        self.assertFalse(any(via_proxy(r) for r in requests), requests)
        self.assertEqual(proxy_log(), log_before)

    def test_the_error_box_comes_also_with_too_few_arguments(self):
        set_proxy(True, "proxy")
        folder = self.install()
        line = b'"' + folder.updater_path(harness.KOREAN) + b'" one two'
        run = folder.run(line, harness.KOREAN)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, NOT_A_NUMBER_MESSAGE, ERROR_CAPTION)
        self.assertEqual(run.traces, [b"0. " + folder.updater_path(harness.KOREAN), b"1. one", b"2. two"])
        self.assertFolderUnchanged(run)

    def test_a_disabled_proxy_is_not_used(self):
        set_proxy(False, f"127.0.0.1:{proxy_port()}")
        folder = self.install()
        with folder.server({"/f": {"body": "new f"}}) as server:
            run = folder.run(update_line(folder, [[server.url("/f"), server.url("/f"), b"f.dll"]]),
                             harness.KOREAN)
            requests = server.requests()
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(files_below(folder.path), {"f.dll": b"new f"})
        self.assertFalse(any(via_proxy(r) for r in requests), requests)


if __name__ == "__main__":
    unittest.main()
