"""Faults of the network, the server and the local disk, one row each, against
the real updater under Wine and the scripted server on 127.0.0.1.

Every row checks the whole outcome of its run: the message box (its bytes, read
back), the files of the installation afterwards (old files untouched to the
byte and to the time stamp, side files gone, or the new files in place), the
start of the stand-in Quillmar.exe or its absence (the launcher hears of every
process the updater starts, so an absence is certain), nothing written outside the
installation folder, and how long the run took. The run as a whole is only
bounded: on a busy machine Wine takes seconds to close a window and show a
box. What tells a prompt failure from one that waited for a time-out is the
download's own time, from the first request the server saw to the last
moment it saw the client act (a request, or the client closing a connection
that the server had ended): a row whose fault must not make the updater wait
ends it far below one read time-out, a row whose fault is a stall after two
of them (both URLs lead to the fault) and far below the stall. The rows run
side by side, each in a folder of its own.
"""

import concurrent.futures
import contextlib
import dataclasses
import json
import os
import socket
import subprocess
import sys
import time
import traceback
import unittest
from pathlib import Path

import harness
from test_replacement import ARG2, files_below, read_only, update_line

READ_TIMEOUT_MS = 3000
# The longest pause of a prompt row's download between two acts of the client:
# on loopback tens of milliseconds, up to a second on a busy machine when the
# window is updated between two files; a read time-out waited for anywhere
# would make a pause of 3 s at least.
PROMPT_MS = 2000
# A stall lasts far longer than the two time-outs that must cut it short; a
# download that waited for its end would take at least STALL_MS.
STALL_MS = 20000
STALLED_MAX_MS = 12000
# Any run ends within this, message box included, however busy the machine.
RUN_MAX_MS = 30000
# Rows side by side: enough to keep the module short, few enough to leave the
# machine to the other tests that run beside it.
THREADS = 4

OLD = b"old content of f"
NEW = "new content of f"  # 16 bytes, as every route sends it unless the row says otherwise


@dataclasses.dataclass
class Row:
    name: str
    routes: dict = dataclasses.field(default_factory=dict)
    # (primary path, fallback path, file name) per file; a path is on the
    # scripted server, "refused" on a port where nothing listens.
    files: list = dataclasses.field(default_factory=lambda: [("/f", "/f", "f.bin")])
    old: dict = dataclasses.field(default_factory=lambda: {"f.bin": OLD})
    # "failed": the first message, the installation as it was;
    # "kept": the second message, the old files as they were, the side files kept;
    # "replaced": no message, `new` in place, Quillmar.exe started once.
    outcome: str = "failed"
    new: dict = dataclasses.field(default_factory=dict)
    # (least, most) milliseconds of the whole download, as the server saw it,
    # for a row that must wait; None for a prompt row (every pause below PROMPT_MS).
    took: tuple = None
    # The requests the server saw, as (method, path) or (method, path,
    # connection); Either(...) of such lists where the platform decides.
    requests: object = None
    # A context manager factory (folder) -> None, around the run: what the row
    # does to the installation besides its files.
    around: object = None
    # Set when the row cannot run here, with the reason.
    skip: str = ""


class Either(tuple):
    """Lists of requests of which the server saw one."""


def chunked_get(size_line):
    """A GET reply whose chunked body starts with this size line (the HEAD gives a length)."""
    return {"body": NEW, "GET": {"no_length": True, "headers": [["Transfer-Encoding", "chunked"]],
                                 "body": size_line + "\r\n" + NEW + "\r\n0\r\n\r\n"}}


def redirect(location, **extra):
    routes = {"/f": {"status": 302, "headers": [["Location", location]], "body": ""}}
    routes.update(extra)
    return routes


@contextlib.contextmanager
def held(folder, name):
    with folder.held_open(folder.path / name):
        yield


@contextlib.contextmanager
def side_file_held(folder):
    (folder.path / "f.bin.tmp").write_bytes(b"stale")
    with held(folder, "f.bin.tmp"):
        yield


@contextlib.contextmanager
def side_file_is_a_folder(folder):
    (folder.path / "f.bin.tmp").mkdir()
    yield


@contextlib.contextmanager
def small_file_system(folder):
    """A file system of 64 KiB at the installation's sub-folder "full"."""
    mount = folder.path / "full"
    mount.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(mount)], check=True,
                   capture_output=True, timeout=30)
    try:
        (mount / "big.bin").write_bytes(OLD)
        yield
    finally:
        subprocess.run(["umount", str(mount)], check=True, capture_output=True, timeout=30)


def mount_refusal():
    """Why no small file system can be mounted here, or "" when one can."""
    if os.geteuid() != 0:
        return "mounting a small file system needs root"
    probe = harness.WORK_DIR / "mount-probe"
    probe.mkdir(parents=True, exist_ok=True)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(probe)],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        return "mount -t tmpfs is refused here: " + done.stderr.strip()
    subprocess.run(["umount", str(probe)], check=True, capture_output=True, timeout=30)
    return ""


def ok_route(body=NEW, **extra):
    return {"body": body, **extra}


HEAD_GET = [("HEAD", "/f"), ("GET", "/f")]

ROWS = [
    # The network.
    Row("refused connection", files=[("refused", "refused", "f.bin")], requests=[]),
    # A reset fails the request, and the fallback is tried; Wine's sockets report
    # a reset after data as an orderly end, which fails the size check instead.
    Row("reset mid-body", {"/f": ok_route(GET={"reset_after": 4})}, requests=Either([HEAD_GET * 2, HEAD_GET])),
    # The body ends short of its length: no time-out, and no second try (the size check).
    Row("closed mid-body", {"/f": ok_route(GET={"close_after": 4})}, requests=HEAD_GET),
    Row("stall in the headers", {"/f": ok_route(GET={"head_stall_ms": STALL_MS})},
        took=(2 * READ_TIMEOUT_MS, STALLED_MAX_MS), requests=HEAD_GET * 2),
    Row("stall in the body", {"/f": ok_route(GET={"stall_ms": STALL_MS})},
        took=(2 * READ_TIMEOUT_MS, STALLED_MAX_MS), requests=HEAD_GET * 2),
    # Eight bytes 500 ms apart: the body takes longer than one read time-out,
    # and never waits that long for a byte.
    Row("one byte every 500 ms", {"/f": ok_route("dripping", GET={"block": 1, "interval_ms": 500})},
        outcome="replaced", new={"f.bin": b"dripping"}, took=(3500, 3500 + PROMPT_MS), requests=HEAD_GET),
    Row("endless header block", {"/f": ok_route(GET={"endless_head": True})}, requests=HEAD_GET * 2),
    Row("10 MB header line", {"/f": ok_route(GET={"long_header": 10 << 20})}, requests=HEAD_GET * 2),
    Row("garbage status line", {"/f": ok_route(GET={"raw": "HTTP/1.1 2OO OK\r\nContent-Length: 16\r\n\r\n" + NEW})},
        requests=HEAD_GET * 2),
    Row("no status line", {"/f": ok_route(GET={"raw": "Content-Length: 16\r\n\r\n" + NEW})},
        requests=HEAD_GET * 2),
    # A chunked GET reply has no length the size check could accept: its body
    # is never read, so a bad chunk goes unseen and the file fails without a fallback.
    Row("chunk size overflowing", {"/f": chunked_get("1" + "0" * 20)}, requests=HEAD_GET),
    Row("chunk size negative", {"/f": chunked_get("-10")}, requests=HEAD_GET),
    Row("chunk size not hex", {"/f": chunked_get("zz")}, requests=HEAD_GET),
    # The bytes after the announced length are no part of the file, nor the
    # start of the next reply on the kept connection.
    Row("body longer than Content-Length",
        {"/f": ok_route(NEW + "AND MORE", keep_alive=True, headers=[["Content-Length", "16"]]),
         "/g": ok_route("new g", keep_alive=True)},
        files=[("/f", "/f", "f.bin"), ("/g", "/g", "g.bin")], outcome="replaced",
        new={"f.bin": NEW.encode(), "g.bin": b"new g"},
        requests=[("HEAD", "/f"), ("GET", "/f"), ("HEAD", "/g"), ("GET", "/g")]),
    Row("two differing Content-Length headers",
        {"/f": ok_route(headers=[["Content-Length", "16"], ["Content-Length", "17"]])},
        requests=[("HEAD", "/f")] * 2),
    # A length no 32-bit file size holds, or none: no GET, no second try.
    Row("Content-Length 2147483648", {"/f": ok_route(HEAD={"headers": [["Content-Length", "2147483648"]]})},
        requests=[("HEAD", "/f")]),
    Row("Content-Length -1", {"/f": ok_route(HEAD={"headers": [["Content-Length", "-1"]]})},
        requests=[("HEAD", "/f")]),
    # Five redirects are followed, the sixth fails the file.
    Row("redirect loop", redirect("/f"), requests=[("HEAD", "/f")] * 6),
    # The destination fails as a refused connection does and the fallback is
    # tried; as it redirects again, each turn counts, and the limit ends them.
    Row("redirect to https", redirect("https://127.0.0.1:1/f"), requests=[("HEAD", "/f")] * 6),
    Row("redirect to a file URL", redirect("file:///C:/windows/win.ini"), requests=[("HEAD", "/f")] * 6),
    # A CR inside a header line breaks the reply's head.
    Row("Location holding a CR", redirect("/ok\rX-Injected: yes", **{"/ok": ok_route()}),
        requests=[("HEAD", "/f")] * 2),
    # A lone LF ends a header line: the Location ends before it.
    Row("Location holding an LF", redirect("/ok\nX-Injected: yes", **{"/ok": ok_route()}),
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f"), ("HEAD", "/ok"), ("GET", "/ok")]),
    # Escapes stay escapes: nothing of them reaches the request line raw.
    Row("Location holding an escaped CR LF",
        redirect("/ok%0D%0AX-Injected:%20yes", **{"/ok%0D%0AX-Injected:%20yes": ok_route()}),
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f"), ("HEAD", "/ok%0D%0AX-Injected:%20yes"), ("GET", "/ok%0D%0AX-Injected:%20yes")]),
    Row("Location holding blanks", redirect("/new f", **{"/new%20f": ok_route()}),
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f"), ("HEAD", "/new%20f"), ("GET", "/new%20f")]),
    Row("Location holding bytes above 127", redirect("/caf\xe9", **{"/caf%E9": ok_route()}),
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f"), ("HEAD", "/caf%E9"), ("GET", "/caf%E9")]),
    Row("redirect to a valid place", redirect("/ok", **{"/ok": ok_route()}),
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f"), ("HEAD", "/ok"), ("GET", "/ok")]),
    # The server closes its kept connection at once after the HEAD reply: the
    # GET goes on a new connection.
    Row("kept connection closed between the HEAD and the GET",
        {"/f": ok_route(keep_alive=True, HEAD={"idle_close_ms": 0})},
        outcome="replaced", new={"f.bin": NEW.encode()},
        requests=[("HEAD", "/f", 1), ("GET", "/f", 2)]),
    # It drops the kept connection as the next file's HEAD arrives: that HEAD
    # goes once more on a new connection.
    Row("kept connection closed between two files",
        {"/a": ok_route("new a", keep_alive=True),
         "/f": ok_route(keep_alive=True, HEAD={"unanswered_when_reused": True})},
        files=[("/a", "/a", "a.bin"), ("/f", "/f", "f.bin")], outcome="replaced",
        new={"a.bin": b"new a", "f.bin": NEW.encode()},
        requests=[("HEAD", "/a", 1), ("GET", "/a", 1), ("HEAD", "/f", 1), ("HEAD", "/f", 2), ("GET", "/f", 2)]),

    # The local disk. The side file is opened before the HEAD: no request.
    Row("side file held open by another process", {"/f": ok_route()}, around=side_file_held,
        old={"f.bin": OLD, "f.bin.tmp": b"stale"}, requests=[]),
    Row("missing sub-folder", {"/f": ok_route()}, files=[("/f", "/f", "nosuch\\f.bin")], old={}, requests=[]),
    Row("side-file name taken by a folder", {"/f": ok_route()}, around=side_file_is_a_folder, requests=[]),
    # Downloaded whole, but the old file cannot go: nothing is replaced and the
    # side file keeps the new content for whoever repairs the installation.
    Row("read-only old file", {"/f": ok_route()}, outcome="kept", new={"f.bin.tmp": NEW.encode()},
        around=lambda folder: read_only(folder, folder.path / "f.bin"),
        requests=HEAD_GET),
    Row("old file held open", {"/f": ok_route()}, outcome="kept", new={"f.bin.tmp": NEW.encode()},
        around=lambda folder: held(folder, "f.bin"), requests=HEAD_GET),
    # 256 KiB for a file system of 64 KiB: the write fails, the file goes to
    # its fallback, whose write fails too.
    Row("full disk", {"/f": ok_route("x" * (256 << 10))}, files=[("/f", "/f", "full\\big.bin")],
        old={os.path.join("full", "big.bin"): OLD}, around=small_file_system, requests=HEAD_GET * 2),
]


def walk_skipping_test_folders(root):
    """os.walk, without the temporary folders that the unit tests make."""
    for entry in os.walk(root):
        entry[1][:] = [d for d in entry[1] if not d.startswith("quillmar-")]
        yield entry


def wine_drive_c():
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return Path(prefix) / "drive_c"


class RowFailure(AssertionError):
    pass


def check(condition, what):
    if not condition:
        raise RowFailure(what)


def free_refusing_port():
    """A socket bound to a port of 127.0.0.1 that does not listen: a connection
    to it is refused for as long as the socket is held."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    return sock


def file_states(state, prefix):
    """Entries of a snapshot below prefix: files with content, time and mode, folders by name."""
    return {k: (v if v.kind == "file" else "folder") for k, v in state.items()
            if k == prefix or k.startswith(prefix + os.sep)}


@dataclasses.dataclass
class RowResult:
    row: Row
    folder: object = None
    error: str = ""
    skipped: str = ""
    elapsed_ms: object = None
    download_ms: float = 0
    pause_ms: float = 0
    log: str = ""
    first_url: bytes = b""  # argument 3, handed back to Quillmar.exe


def url_of(server, refusing_port, path):
    if path == "refused":
        return f"http://127.0.0.1:{refusing_port}/f".encode()
    return server.url(path)


def expected_files(row):
    if row.outcome == "replaced":
        return dict(row.new)
    if row.outcome == "kept":
        return {**row.old, **row.new}
    return dict(row.old)


def client_acts(server, since):
    """When the client acted on the connections it opened after `since`: each
    request, and each close of a connection that the server had ended."""
    requests = [r for r in server.requests() if r["at"] >= since]
    connections = {r["connection"] for r in requests}
    return sorted([r["at"] for r in requests] + [at for c, at in server.hang_ups() if c in connections])


def download_ms(server, since):
    """From the first request after `since` to the client's last act."""
    acts = client_acts(server, since)
    return (acts[-1] - acts[0]) * 1000 if acts else 0


def longest_pause_ms(server, since):
    acts = client_acts(server, since)
    return max(((b - a) * 1000 for a, b in zip(acts, acts[1:])), default=0)


def check_run(row, folder, run, server, first_url, since):
    name = folder.path.name
    check(run.exit_code == 0, f"exit code {run.exit_code}")
    # The launcher hears of every process the updater starts: an absence is certain.
    if row.outcome == "replaced":
        check(run.started == [folder.windows_path(folder.path / "Quillmar.exe", harness.KOREAN)],
              f"started {run.started!r}")
        starts = folder.stand_in_starts()
        check(len(starts) == 1 and starts[0][0].endswith(b' "UPDATE_OK" "' + ARG2 + b'" "' + first_url + b'"'),
              f"Quillmar.exe's starts {starts!r}")
    else:
        check(run.started == [], f"started {run.started!r}")
    if row.outcome == "replaced":
        check(run.message_box is None, f"a message box: {run.message_box}")
    else:
        text = harness.DELETE_FAILED_MESSAGE if row.outcome == "kept" else harness.RUN_FAILED_MESSAGE
        check(run.message_box is not None, "no message box")
        check(run.message_box.caption == harness.FAILURE_CAPTION, f"caption {run.message_box.caption!r}")
        check(run.message_box.text == text, f"message {run.message_box.text!r}")

    found = files_below(folder.path)
    check(found == expected_files(row), f"files afterwards {found!r}")
    before, after = file_states(run.before, name), file_states(run.after, name)
    if row.outcome != "replaced":
        # The old files are untouched: content, time stamp and mode.
        for path in row.old:
            key = os.path.join(name, path)
            check(after.get(key) == before.get(key), f"{path} was touched")
        check({k for k, v in after.items() if v == "folder"} == {k for k, v in before.items() if v == "folder"},
              "folders made or removed")
    for program in ("QuillmarUpdate.exe", "Quillmar.exe"):
        key = os.path.join(name, program)
        check(after.get(key) == before.get(key), f"{program} was touched")

    # Outside the installation folder: the updater's working folder stays empty
    # and nothing else of the test's folder changes.
    outside = {k: v for k, v in run.after.items() if not (k == name or k.startswith(name + os.sep))}
    check(outside == {k: v for k, v in run.before.items() if not (k == name or k.startswith(name + os.sep))},
          "something was written outside the installation folder")
    check(list((folder.root / "cwd").iterdir()) == [], "the working folder is not empty")

    check(run.elapsed_ms is not None and run.elapsed_ms < RUN_MAX_MS, f"the run took {run.elapsed_ms} ms")
    if row.took is None:
        pause = longest_pause_ms(server, since)
        check(pause < PROMPT_MS, f"the download paused for {pause:.0f} ms")
    else:
        least, most = row.took
        span = download_ms(server, since)
        check(least <= span < most, f"the download took {span:.0f} ms, not within [{least}, {most})")

    if row.requests is not None:
        seen = [(r["method"], r["path"], r["connection"]) for r in server.requests()]
        choices = row.requests if isinstance(row.requests, Either) else [row.requests]
        check(any(len(seen) == len(wanted) and all(s[:len(w)] == tuple(w) for s, w in zip(seen, wanted))
                  for wanted in choices), f"requests {seen!r}")
    for request in server.requests():
        check("\r" not in request["target"] and "\n" not in request["target"], f"raw CR/LF in {request!r}")
        check(all(k.lower() != "x-injected" for k, _ in request["headers"]), f"injected header in {request!r}")


def prepared_folder(row, test_id, result):
    """The row's installation folder with its old files and an empty working folder."""
    folder = harness.InstallFolder(f"{test_id}.{row.name}", stand_in=True)
    result.folder = folder
    (folder.root / "cwd").mkdir()
    for path, content in row.old.items():
        if row.around is small_file_system:
            continue  # written on the small file system once it is mounted
        (folder.path / path).parent.mkdir(parents=True, exist_ok=True)
        (folder.path / path).write_bytes(content)
    return folder


def timeline(folder, server):
    """What happened when, for a failure message: the requests and the files
    each run wrote, in milliseconds after the start of the first run."""
    events = [(r["at"], f"{r['method']} {r['target']} on connection {r['connection']}") for r in server.requests()]
    for path in (folder.root / harness.InstallFolder.RUNS).glob("[0-9]*/*"):
        events.append((path.stat().st_mtime, f"run {path.parent.name}: {path.name} written"))
    events.sort()
    start = min((at for at, what in events if what.endswith("pid written")), default=events[0][0] if events else 0)
    return "\n".join(f"{(at - start) * 1000:8.0f} ms  {what}" for at, what in events)


def run_and_check(result, folder, server, line):
    since = time.time()
    run = folder.run(line, harness.KOREAN, timeout_ms=60000, cwd=folder.root / "cwd")
    result.elapsed_ms, result.log = run.elapsed_ms, run.log
    result.download_ms, result.pause_ms = download_ms(server, since), longest_pause_ms(server, since)
    try:
        check_run(result.row, folder, run, server, result.first_url, since)
    except RowFailure as failure:
        raise RowFailure(f"{failure}\n{timeline(folder, server)}") from None


def run_row(row, test_id):
    result = RowResult(row)
    if row.skip:
        result.skipped = row.skip
        return result
    refusing = free_refusing_port()
    try:
        folder = prepared_folder(row, test_id, result)
        with folder.server(row.routes) as server, \
                (row.around(folder) if row.around else contextlib.nullcontext()):
            port = refusing.getsockname()[1]
            triplets = [[url_of(server, port, p), url_of(server, port, q), n.encode()] for p, q, n in row.files]
            result.first_url = triplets[0][0]
            run_and_check(result, folder, server, update_line(folder, triplets))
    except Exception:
        result.error = traceback.format_exc()
    finally:
        refusing.close()
    return result


BIG = "x" * 65536
KILLED = Row("killed in the middle of a download, then run again", outcome="replaced",
             new={"f.bin": BIG.encode()}, requests=HEAD_GET * 2)


def run_killed(test_id):
    """The updater is killed while its GET body comes; the next run with the
    same command line must still succeed, and the old file be intact meanwhile."""
    result = RowResult(KILLED)
    try:
        folder = prepared_folder(KILLED, test_id, result)
        paused = folder.root / harness.InstallFolder.RUNS / "paused"
        # The body stops after 1000 bytes and then trickles, never letting the read time-out strike.
        trickling = {"/f": ok_route(BIG, GET={"pause_at": 1000, "paused_file": str(paused),
                                              "resume_file": str(paused) + ".never"})}
        with folder.server(trickling) as server:
            result.first_url = server.url("/f")
            line = update_line(folder, [[server.url("/f"), server.url("/f"), b"f.bin"]])
            killed = folder.run(line, harness.KOREAN, timeout_ms=60000, cwd=folder.root / "cwd", end_file=paused)
            check(killed.exit_code == harness.TIMED_OUT, f"exit code {killed.exit_code}\n{killed.log}")
            check(killed.message_box is None, "a message box")
            check(killed.started == [], f"started {killed.started!r}")
            left = files_below(folder.path)
            check(left.get("f.bin") == OLD, "the old file was touched")
            check(set(left) <= {"f.bin", "f.bin.tmp"} and BIG.encode().startswith(left.get("f.bin.tmp", b"")),
                  f"files afterwards {left!r}")
            server.script.write_text(json.dumps({"/f": ok_route(BIG)}))
            run_and_check(result, folder, server, line)
    except Exception:
        result.error = traceback.format_exc()
    return result


class FaultMatrixTest(harness.UpdaterTestCase):
    def test_rows(self):
        refusal = mount_refusal()
        rows = [dataclasses.replace(r, skip=refusal) if r.around is small_file_system and refusal else r
                for r in ROWS]
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
            killed = pool.submit(run_killed, self.id())
            results = list(pool.map(lambda r: run_row(r, self.id()), rows)) + [killed.result()]

        # Nothing of a row's files turned up anywhere else: not in the Wine
        # prefix's drive C:, not at the root of drive Z:, not beside the tests' folders.
        names = {n for r in rows for _, _, f in r.files for n in (f.split("\\")[-1], f.split("\\")[-1] + ".tmp")}
        strays = [str(Path(d) / n) for d, _, files in walk_skipping_test_folders(wine_drive_c())
                  for n in files if n in names]
        strays += [str(p / n) for p in (Path("/"), harness.WORK_DIR) for n in names if (p / n).exists()]
        self.assertEqual(strays, [], "files written outside their installation folder")

        report = [f"{r.row.name}: download {r.download_ms:.0f} ms (longest pause {r.pause_ms:.0f} ms), "
                  f"run {r.elapsed_ms} ms"
                  + (f" (skipped: {r.skipped})" if r.skipped else "")
                  for r in results]
        print(f"\nfault matrix, {time.monotonic() - started:.1f} s in all:\n  " + "\n  ".join(report),
              file=sys.stderr)
        for result in results:
            with self.subTest(result.row.name):
                if result.skipped:
                    self.skipTest(result.skipped)
                self.assertFalse(result.error, result.error + "\n" + result.log)


if __name__ == "__main__":
    unittest.main()
