"""A whole update run of the real updater against a scripted server on
127.0.0.1: the downloads, then the old files replaced and the stand-in
Quillmar.exe started again, or the failure messages with the files they leave."""

import contextlib
import os
import unittest

import harness
from harness import ARG2, files_below, update_line

@contextlib.contextmanager
def read_only(folder, path):
    """Marks a file read-only for the block (Wine shows a file without write
    permission so) and makes it writable again afterwards."""
    os.chmod(path, 0o444)
    try:
        yield
    finally:
        os.chmod(path, 0o644)


class SuccessfulRunTest(harness.UpdaterTestCase):
    def test_replaces_every_file_and_starts_quillmar_again(self):
        folder = self.install(stand_in=True)
        (folder.path / "a.dll").write_bytes(b"old a")
        (folder.path / "sub").mkdir()
        (folder.path / "sub" / "b.dat").write_bytes(b"old b")
        new_b = bytes(range(256)) * 300
        # Argument 3, the first URL, holds a blank too: it goes on the wire encoded.
        with folder.server({"/a%20file": {"body": "new a"}, "/b": {"body": new_b.decode("latin-1")},
                            "/n": {"body": "new n"}}) as server:
            first_url = server.url("/a file")
            run = folder.run(update_line(folder, [
                [b'"' + first_url + b'"', first_url.replace(b" ", b"%20"), b"a.dll"],
                [server.url("/b"), server.url("/b"), b"sub\\b.dat"],
                [server.url("/n"), server.url("/n"), b"new.txt"],
            ]), harness.KOREAN)
            self.assertEqual(run.exit_code, 0, run.log)
            self.assertNoMessageBox(run)
            self.assertEqual(files_below(folder.path),
                             {"a.dll": b"new a", os.path.join("sub", "b.dat"): new_b, "new.txt": b"new n"})
            self.assertEqual({(r["method"], r["path"]) for r in server.requests()},
                             {(m, p) for m in ("HEAD", "GET") for p in ("/a%20file", "/b", "/n")})

            line, cwd = self.assertStandInStartedOnce(run, folder, harness.KOREAN)
            self.assertTrue(line.endswith(b' "UPDATE_OK" "' + ARG2 + b'" "' + first_url + b'"'), line)
            self.assertEqual(cwd, folder.windows_path(folder.path, harness.KOREAN))


class FailedRunTest(harness.UpdaterTestCase):
    def test_deletes_the_side_files_and_shows_the_first_message(self):
        folder = self.install(stand_in=True)
        (folder.path / "a.dll").write_bytes(b"old a")
        (folder.path / "b.dll").write_bytes(b"old b")
        with folder.server({"/a": {"body": "new a"}}) as server:  # /gone answers 404
            run = folder.run(update_line(folder, [
                [server.url("/a"), server.url("/a"), b"a.dll"],
                [server.url("/gone"), server.url("/gone"), b"b.dll"],
            ]), harness.KOREAN)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
        # a.dll was downloaded completely before b.dll failed: its side file goes too.
        self.assertEqual(files_below(folder.path), {"a.dll": b"old a", "b.dll": b"old b"})
        self.assertNothingStarted(run)


class OldFileStaysTest(harness.UpdaterTestCase):
    """The second of three old files cannot be deleted: the first is gone, the
    rest stay, every side file stays, nothing is started."""

    def run_with_second_file_blocked(self, block):
        folder = self.install(stand_in=True)
        for name in ("a", "b", "c"):
            (folder.path / name).write_bytes(b"old " + name.encode())
        routes = {"/" + name: {"body": "new " + name} for name in ("a", "b", "c")}
        with folder.server(routes) as server, block(folder, folder.path / "b"):
            run = folder.run(update_line(folder, [
                [server.url("/" + name), server.url("/" + name), name.encode()] for name in ("a", "b", "c")
            ]), harness.KOREAN)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.DELETE_FAILED_MESSAGE)
        self.assertEqual(files_below(folder.path), {
            "a.tmp": b"new a", "b": b"old b", "b.tmp": b"new b", "c": b"old c", "c.tmp": b"new c"})
        self.assertNothingStarted(run)

    def test_held_open_by_another_program(self):
        self.run_with_second_file_blocked(lambda folder, path: folder.held_open(path, harness.KOREAN))

    def test_read_only(self):
        self.run_with_second_file_blocked(read_only)


if __name__ == "__main__":
    unittest.main()
