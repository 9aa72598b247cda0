"""The download phase of the real updater under Wine: every file fetched on
the worker thread into its side file, the first failure ending the run, and a
window closed from another program ending the run at once."""

import subprocess
import time
import unittest

import harness
from test_replacement import files_below, update_line


def close_from_elsewhere(after_ms, out):
    """A companion that closes the updater's window from another process once
    it is shown and records how long the updater then takes to end."""

    def start(pid_file, runs):
        log = open(runs / "close_window.log", "ab")
        try:
            return subprocess.Popen(
                ["wine", str(harness.BIN_DIR / "close_window.exe"), "--pid-file", harness.ascii_arg(pid_file),
                 "--class", "QuillmarForm", "--after-ms", str(after_ms), "--timeout-ms", "40000",
                 "--out", harness.ascii_arg(out)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=harness.wine_env(harness.KOREAN))
        finally:
            log.close()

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
        starts = folder.stand_in_starts(bound_s=15)
        self.assertEqual(len(starts), 1)
        self.assertEqual(starts[0][1], folder.windows_path(folder.path, harness.JAPANESE))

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
        self.assertEqual(folder.stand_in_starts(bound_s=1), [])

    def test_a_window_closed_from_elsewhere_ends_the_run_at_once(self):
        folder = self.install(stand_in=True)
        (folder.path / "big.bin").write_bytes(b"old")
        # 400 KiB in 4 KiB blocks every 200 ms: 20 s of a transfer that never
        # stalls long enough for a time-out.
        routes = {"/big": {"body": "x" * 409600, "block": 4096, "interval_ms": 200}}
        took = folder.root / harness.InstallFolder.RUNS / "close-took"
        started = time.monotonic()
        with folder.server(routes) as server:
            run = folder.run(update_line(folder, [[server.url("/big"), server.url("/big"), b"big.bin"]]),
                             harness.KOREAN, companion=close_from_elsewhere(1000, took))
        elapsed = time.monotonic() - started
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
        self.assertTrue(took.exists(), "the window was never closed\n" + run.log)
        # From the close request to the end of the process, the failure message
        # included: well inside one 3000 ms time-out, far from the transfer's 20 s.
        self.assertLess(int(took.read_text()), 2000)
        self.assertLess(elapsed, 15)
        # The worker had let go of the side file before it was deleted.
        self.assertEqual(files_below(folder.path), {"big.bin": b"old"})


if __name__ == "__main__":
    unittest.main()
