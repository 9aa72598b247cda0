"""The download phase of the real updater under Wine: every file fetched on
the worker thread into its side file, the first failure ending the run, and a
window closed from another program ending the run at once."""

import subprocess
import threading
import unittest
from pathlib import Path

import harness
from harness import files_below, update_line


def close_from_elsewhere(server, send, out):
    """A companion that closes the updater's window from another process once
    the server has seen the file's GET (posting WM_CLOSE, or sending it) and
    records how long the updater then takes to end."""

    def start(pid_file, runs):
        args = ["wine", str(harness.BIN_DIR / "close_window.exe"), "--pid-file", harness.ascii_arg(pid_file),
                "--class", "QuillmarForm", "--await-file", harness.ascii_arg(server.log),
                "--await-text", '"method": "GET"', "--timeout-ms", "60000", "--out", harness.ascii_arg(out)]
        if send:
            args.append("--send")
        with open(runs / "close_window.log", "ab") as log:
            return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    env=harness.wine_env(harness.KOREAN))

    return start


class DownloadRunTest(harness.UpdaterTestCase):
    def test_one_file_lands_in_its_side_file(self):
        folder = self.install(stand_in=True)
        body = bytes(range(256)) * 1000
        with folder.server({"/one": {"body": body.decode("latin-1"), "block": 4096}}) as server:
            run = folder.run(update_line(folder, [[server.url("/one"), server.url("/one"), b"one.bin"]]),
                             harness.KOREAN)
            requests = [(r["method"], r["path"]) for r in server.requests()]
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(requests, [("HEAD", "/one"), ("GET", "/one")])
        self.assertEqual(files_below(folder.path), {"one.bin": body})

    def test_files_share_a_connection_while_the_server_keeps_it(self):
        folder = self.install(stand_in=True)
        routes = {
            "/a": {"body": "new a", "keep_alive": True},
            # Closed unanswered whenever it comes on a kept connection: each
            # such request goes once more on a new one.
            "/b": {"body": "new b", "keep_alive": True, "unanswered_when_reused": True},
            "/c": {"body": "new c", "keep_alive": True},
            "/d": {"body": "new d"},  # "Connection: close"
        }
        with folder.server(routes) as server:
            run = folder.run(update_line(folder, [[server.url(p), server.url(p), p[1:].encode()]
                                                  for p in ("/a", "/b", "/c", "/d")]), harness.KOREAN)
            requests = [(r["method"], r["path"], r["connection"]) for r in server.requests()]
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(requests, [
            ("HEAD", "/a", 1), ("GET", "/a", 1),
            ("HEAD", "/b", 1), ("HEAD", "/b", 2), ("GET", "/b", 2), ("GET", "/b", 3),
            ("HEAD", "/c", 3), ("GET", "/c", 3),
            ("HEAD", "/d", 3), ("GET", "/d", 4),
        ])
        self.assertEqual(files_below(folder.path), {n: b"new " + n.encode() for n in "abcd"})

    def test_a_folder_whose_name_holds_a_second_byte_of_0x5c(self):
        # Under code page 932 "ソ" is 0x83 0x5C: cut there, the updater's folder
        # would name a folder that does not exist and every download would fail.
        folder = self.install(name="Quillmar ソフト", stand_in=True)
        self.assertIn(b"\x83\x5c", folder.updater_path(harness.JAPANESE))
        with folder.server({"/f": {"body": "new f"}}) as server:
            run = folder.run(update_line(folder, [[server.url("/f"), server.url("/f"), b"f.dll"]],
                                         harness.JAPANESE), harness.JAPANESE)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(files_below(folder.path), {"f.dll": b"new f"})
        _, cwd = self.assertStandInStartedOnce(run, folder, harness.JAPANESE)
        self.assertEqual(cwd, folder.windows_path(folder.path, harness.JAPANESE))

    def test_the_first_failed_file_ends_the_run(self):
        folder = self.install(stand_in=True)
        routes = {"/a": {"body": "new a"}, "/c": {"body": "new c"}}  # /b and /b2 answer 404
        with folder.server(routes) as server:
            run = folder.run(update_line(folder, [
                [server.url("/a"), server.url("/a"), b"a"],
                [server.url("/b"), server.url("/b2"), b"b"],
                [server.url("/c"), server.url("/c"), b"c"],
            ]), harness.KOREAN)
            requests = [(r["method"], r["path"]) for r in server.requests()]
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
        self.assertEqual(requests, [("HEAD", "/a"), ("GET", "/a"), ("HEAD", "/b"), ("HEAD", "/b2")])
        self.assertEqual(files_below(folder.path), {})
        self.assertNothingStarted(run)

    def test_a_window_closed_from_elsewhere_ends_the_run_at_once(self):
        # 300 KiB in 1 KiB blocks every 200 ms: a minute of a transfer that
        # never stalls long enough for a time-out.
        routes = {"/big": {"body": "x" * 307200, "block": 1024, "interval_ms": 200}}
        for mode, send in (("posted", False), ("sent", True)):
            with self.subTest(mode):
                folder = harness.InstallFolder(f"{self.id()}.{mode}", stand_in=True)
                (folder.path / "big.bin").write_bytes(b"old")
                took = folder.root / harness.InstallFolder.RUNS / "close-took"
                with folder.server(routes) as server:
                    run = folder.run(update_line(folder, [[server.url("/big"), server.url("/big"), b"big.bin"]]),
                                     harness.KOREAN, timeout_ms=120000,
                                     companion=close_from_elsewhere(server, send, took))
                self.assertEqual(run.exit_code, 0, run.log)
                self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
                self.assertTrue(took.exists(), "the window was never closed\n" + run.log)
                # From the close request to the end of the process, the failure
                # message included: a few seconds even on a loaded machine, far
                # from the minute the transfer would take.
                self.assertLess(int(took.read_text()), 25000)
                # The worker had let go of the side file before it was deleted.
                self.assertEqual(files_below(folder.path), {"big.bin": b"old"})
                self.assertNothingStarted(run)


class OneRunPerFolderTest(harness.UpdaterTestCase):
    def test_a_second_run_in_the_same_folder_touches_nothing(self):
        folder = self.install(stand_in=True)
        for name in ("a", "b"):
            (folder.path / name).write_bytes(b"old " + name.encode())
        # b trickles until the second run is over, so the first run is at work
        # all along: a done, b's side file open.
        gate = folder.root / harness.InstallFolder.RUNS / "second-run-over"
        routes = {"/a": {"body": "new a"},
                  "/b": {"body": "new b" * 1000, "pause_at": 0, "resume_file": str(gate)}}
        first = {}
        with folder.server(routes) as server:
            line = update_line(folder, [[server.url("/a"), server.url("/a"), b"a"],
                                        [server.url("/b"), server.url("/b"), b"b"]])
            thread = threading.Thread(
                target=lambda: first.setdefault("run", folder.run(line, harness.KOREAN, timeout_ms=60000)))
            thread.start()
            try:
                harness.wait_until(lambda: {"method": "GET", "path": "/b"} in [
                    {"method": r["method"], "path": r["path"]} for r in server.requests()], 60,
                    "the first run's GET /b")
                second = folder.run(line, harness.KOREAN)
            finally:
                gate.write_text("")
                thread.join(timeout=120)
            requests = [(r["method"], r["path"]) for r in server.requests()]
        self.assertEqual(second.exit_code, 0, second.log)
        self.assertMessageBox(second, harness.RUN_FAILED_MESSAGE)
        # Only the first run's side file of b grew meanwhile.
        growing = str(Path(folder.path.name) / "b.tmp")
        self.assertIn(growing, second.before)
        self.assertEqual({k: v for k, v in second.after.items() if k != growing},
                         {k: v for k, v in second.before.items() if k != growing})
        self.assertEqual(requests, [("HEAD", "/a"), ("GET", "/a"), ("HEAD", "/b"), ("GET", "/b")])
        run = first["run"]
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertNoMessageBox(run)
        self.assertEqual(files_below(folder.path), {"a": b"new a", "b": b"new b" * 1000})
        self.assertEqual(len(folder.stand_in_starts()), 1)


# Replies whose body can never make a file pass: each row gives the routes of
# /main (tried first) and /fallback, the requests the run makes, and what the
# file is afterwards (None: the run fails and the old file stays).
BODY_CASES = [
    ("4 GiB + 5 bytes chunked beside a Content-Length of 5",
     {"/main": {"headers": [["Content-Length", "5"]],
                "GET": {"chunked": True, "generate": 4 * 2 ** 30 + 5}}},
     [("HEAD", "/main"), ("GET", "/main")], None),
    ("two Content-Lengths that differ: a failed request, then the fallback",
     {"/main": {"body": "fivenine!", "headers": [["Content-Length", "5"]],
                "GET": {"headers": [["Content-Length", "5"], ["Content-Length", "9"]]}},
      "/fallback": {"body": "fivenine!", "headers": [["Content-Length", "5"]],
                    "GET": {"headers": [["Content-Length", "9"], ["Content-Length", "5"]]}}},
     [("HEAD", "/main"), ("GET", "/main"), ("HEAD", "/fallback"), ("GET", "/fallback")], None),
    ("an endless body without a length",
     {"/main": {"headers": [["Content-Length", "5"]], "GET": {"generate": -1, "headers": []}}},
     [("HEAD", "/main"), ("GET", "/main")], None),
    ("an endless chunked error body: read only so far, then the fallback",
     {"/main": {"headers": [["Content-Length", "5"]],
                "GET": {"status": 500, "chunked": True, "generate": -1, "headers": []}},
      "/fallback": {"body": "hello"}},
     [("HEAD", "/main"), ("GET", "/main"), ("HEAD", "/fallback"), ("GET", "/fallback")], b"hello"),
]


class BodiesThatCannotPassTest(harness.UpdaterTestCase):
    def test_each_ends_at_once_and_installs_nothing_wrong(self):
        for name, routes, expected_requests, installed in BODY_CASES:
            with self.subTest(name):
                folder = harness.InstallFolder(f"{self.id()}.{name}", stand_in=True)
                (folder.path / "f.dat").write_bytes(b"old")
                with folder.server(routes) as server:
                    run = folder.run(update_line(folder, [[server.url("/main"), server.url("/fallback"),
                                                           b"f.dat"]]), harness.KOREAN)
                    requests = [(r["method"], r["path"]) for r in server.requests()]
                self.assertEqual(run.exit_code, 0, run.log)
                self.assertEqual(requests, expected_requests)
                if installed is None:
                    self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
                    self.assertEqual(files_below(folder.path), {"f.dat": b"old"})
                    self.assertEqual(folder.stand_in_starts(), [])
                else:
                    self.assertNoMessageBox(run)
                    self.assertEqual(files_below(folder.path), {"f.dat": installed})


if __name__ == "__main__":
    unittest.main()
