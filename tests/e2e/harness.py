"""Runs the built updater under Wine for the end-to-end tests.

Every test gets a fresh install folder under the build tree with a copy of
QuillmarUpdate.exe (and, when asked, the stand-in Quillmar.exe). The updater
is started by run_traced.exe with an exact command line and under a chosen
locale, which gives the Wine process its ANSI code page; its debugger messages
come back byte for byte. Alongside every run msgbox.exe watches for a message
box of the updater's process, records it and presses OK, so that a run never
waits for a user.

The environment names the tools and the place for the folders:
QUILLMAR_BIN_DIR (the build's bin/) and QUILLMAR_E2E_WORK. Wine's own settings
(WINEPREFIX, DISPLAY, ...) are taken as they are; a wineserver kept up by the
caller makes each start cheap.
"""

import contextlib
import dataclasses
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
from pathlib import Path

BIN_DIR = Path(os.environ.get("QUILLMAR_BIN_DIR", "bin")).resolve()
WORK_DIR = Path(os.environ.get("QUILLMAR_E2E_WORK", "e2e-work")).resolve()

# Time for a wine start on top of a program's own time-out; a fresh prefix
# needs several seconds.
WINE_START_S = 60


@dataclasses.dataclass(frozen=True)
class Locale:
    lc_all: str
    codec: str  # Python's name of the ANSI code page it gives
    code_page: int


KOREAN = Locale("ko_KR.UTF-8", "cp949", 949)
JAPANESE = Locale("ja_JP.UTF-8", "cp932", 932)
WESTERN = Locale("en_US.UTF-8", "cp1252", 1252)

# The updater's failure messages as code page 949 bytes: what a box under
# KOREAN holds when read back through the 8-bit interface.
FAILURE_CAPTION = "Quillmar 업데이트".encode("cp949")
RUN_FAILED_MESSAGE = "Quillmar 업데이트를 실패하였습니다.\r\n잠시 후 다시 시도하시기 바랍니다.".encode("cp949")
DELETE_FAILED_MESSAGE = (
    "Quillmar 업데이트를 실패하였습니다.\r\n홈페이지에 접속하여 다시 설치하시기 바랍니다.".encode("cp949"))

SCRIPTED_SERVER = Path(__file__).resolve().parent.parent / "servers" / "scripted_server.py"

# run_traced's own exit codes.
TIMED_OUT = 124
NOT_STARTED = 125


def wine_path(path):
    """The Windows name of a Unix path, through Wine's Z: drive."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def read_records(path):
    """The records of a tool's file: each a 4-byte little-endian length and its bytes."""
    data = Path(path).read_bytes()
    records, pos = [], 0
    while pos < len(data):
        if len(data) - pos < 4:
            raise ValueError(f"{path}: cut inside a record length")
        (n,) = struct.unpack_from("<I", data, pos)
        pos += 4
        if len(data) - pos < n:
            raise ValueError(f"{path}: cut inside a record")
        records.append(data[pos:pos + n])
        pos += n
    return records


def ascii_arg(path):
    """A tool argument: the tools read argv, which is exact for ASCII only."""
    text = wine_path(path)
    if not text.isascii():
        raise ValueError(f"the work folder must have an ASCII path: {text}")
    return text


@dataclasses.dataclass(frozen=True)
class FileState:
    kind: str  # "file" or "folder"
    content: bytes
    mtime_ns: int
    mode: int


def snapshot(root, skip=()):
    """Every file and folder below root with its content and times, by relative path."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = Path(dirpath).relative_to(root)
        dirnames[:] = [d for d in dirnames if str(rel_dir / d) not in skip]
        for name in dirnames + filenames:
            path = Path(dirpath) / name
            info = path.lstat()
            is_file = name in filenames
            state[str(rel_dir / name)] = FileState(
                "file" if is_file else "folder", path.read_bytes() if is_file else b"",
                info.st_mtime_ns, info.st_mode)
    return state


@dataclasses.dataclass
class MessageBox:
    caption: bytes
    text: bytes


@dataclasses.dataclass
class Run:
    exit_code: int
    traces: list  # bytes of each debugger message, in order
    started: list  # image path (bytes) of each process the program started, in order
    message_box: object  # MessageBox, or None when none was shown
    before: dict  # snapshot of the test's folder right before the run
    after: dict  # and right after it
    log: str  # what Wine and the tools said, for failure messages
    # From the updater's first debugger message (its command line, once its
    # window exists) to its end, as run_traced measured it: the run without
    # Wine's start and the program's loading.
    elapsed_ms: object = None


def wine_env(locale):
    env = dict(os.environ)
    env["LC_ALL"] = locale.lc_all
    return env


def run_wine(args, locale, timeout_s, log_path, cwd=None):
    """Runs a Windows program under Wine and returns its exit code.

    Its output goes to a file, never to a pipe: Wine's service processes may
    inherit it and outlive the program. A program still running after the
    bound is killed by its process id.
    """
    with open(log_path, "ab") as log:
        proc = subprocess.Popen(["wine", *map(str, args)], stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=wine_env(locale), cwd=cwd)
        try:
            return proc.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=30)
            raise AssertionError(f"{args[0]} did not end within {timeout_s} s")


def ansi_code_page(locale, log_path):
    """The ANSI code page that a Wine process started under the locale gets."""
    out = Path(str(log_path) + ".out")
    with open(out, "wb") as stdout:
        proc = subprocess.Popen(["wine", str(BIN_DIR / "ansi_code_page.exe")], stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.DEVNULL, env=wine_env(locale))
        try:
            proc.wait(timeout=WINE_START_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=30)
            raise AssertionError("ansi_code_page.exe did not end")
    return int(out.read_text().strip())


def wait_until(condition, bound_s, what):
    """Polls condition until it holds; fails the test after bound_s seconds."""
    deadline = time.monotonic() + bound_s
    while not condition():
        if time.monotonic() >= deadline:
            raise AssertionError(f"{what}: not within {bound_s} s")
        time.sleep(0.02)


def stop_process(proc):
    """Stops a process this harness started, by its own id, and reaps it."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=30)


class ScriptedServer:
    """tests/servers/scripted_server.py on 127.0.0.1, answering each path as
    `routes` says ({"/path": {"status": 200, "body": "..."}}, see there)."""

    def __init__(self, work_dir, routes):
        self.dir = Path(work_dir)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.script = self.dir / "routes.json"
        self.script.write_text(json.dumps(routes))
        self.log = self.dir / "requests.jsonl"
        port_file = self.dir / "port"
        with open(self.dir / "server.out", "ab") as out:
            self.proc = subprocess.Popen(
                [sys.executable, str(SCRIPTED_SERVER), "--script", str(self.script), "--port-file", str(port_file),
                 "--log", str(self.log)], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_until(port_file.exists, 10, "the scripted server's port")
        except AssertionError:
            stop_process(self.proc)
            raise
        self.port = int(port_file.read_text())

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}".encode()

    def log_entries(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def requests(self):
        return [entry for entry in self.log_entries() if "method" in entry]

    def hang_ups(self):
        """(connection, time) of each time the client closed a connection the server had ended."""
        return [(e["connection"], e["at"]) for e in self.log_entries() if e.get("event") == "hung up"]

    def stop(self):
        stop_process(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


@contextlib.contextmanager
def held_open(path, work_dir, locale=WESTERN):
    """Holds a file open with share mode 0 from a Wine process while the block
    runs (a Linux process's hold does not count for Wine)."""
    ready = Path(work_dir) / (Path(path).name + ".held")
    with open(Path(work_dir) / (Path(path).name + ".hold.log"), "ab") as log:
        proc = subprocess.Popen(
            ["wine", str(BIN_DIR / "hold_open.exe"), "--path", ascii_arg(path), "--ms", "120000",
             "--ready-file", ascii_arg(ready)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=wine_env(locale))
    try:
        wait_until(lambda: ready.exists() or proc.poll() is not None, WINE_START_S, f"holding {path}")
        if not ready.exists():
            raise AssertionError(f"hold_open.exe could not hold {path}")
        yield
    finally:
        stop_process(proc)
        ready.unlink(missing_ok=True)


def folder_name_of(test_id):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", test_id)[-120:]


class InstallFolder:
    """A fresh folder for one test: <work>/<test>/ holds the install folder
    (named `name`, which may hold any character) and the run files."""

    RUNS = "runs"

    def __init__(self, test_id, name="Quillmar", stand_in=False):
        self.root = WORK_DIR / folder_name_of(test_id)
        shutil.rmtree(self.root, ignore_errors=True)
        self.path = self.root / name
        self.path.mkdir(parents=True)
        (self.root / self.RUNS).mkdir()
        shutil.copy2(BIN_DIR / "QuillmarUpdate.exe", self.path)
        if stand_in:
            shutil.copy2(BIN_DIR / "Quillmar.exe", self.path)
        self._runs = 0

    @property
    def updater(self):
        return self.path / "QuillmarUpdate.exe"

    def windows_path(self, path, locale):
        """The Windows name of a path, as bytes of the locale's code page."""
        return wine_path(path).encode(locale.codec)

    def updater_path(self, locale):
        return self.windows_path(self.updater, locale)

    def server(self, routes):
        """A scripted server whose files stay out of the folder's snapshots."""
        return ScriptedServer(self.root / self.RUNS / "server", routes)

    def held_open(self, path, locale=WESTERN):
        return held_open(path, self.root / self.RUNS, locale)

    STAND_IN_RECORD = "quillmar-started.bin"

    def stand_in_starts(self):
        """(command line, working folder) of each start of the stand-in
        Quillmar.exe. Read once a run is over: the run waits for every process
        the updater started, so each start is recorded whole by then."""
        record = self.path / self.STAND_IN_RECORD
        if not record.exists():
            return []
        records = read_records(record)
        return [tuple(records[i:i + 2]) for i in range(0, len(records), 2)]

    def run(self, line, locale=WESTERN, timeout_ms=60000, program=None, cwd=None, companion=None,
            press_after=None, end_file=None):
        """Starts the updater (or `program`) with the exact command-line bytes
        `line` and waits for it; returns what it traced and left behind.
        `companion(pid_file, runs_dir)`, when given, starts a process that works
        on the running updater and ends by itself once the updater has ended;
        it is given time to write what it saw before it is stopped. With
        `press_after` (a path) a message box is pressed only once that file
        exists, or the run's time-out has passed. With `end_file` (a path) the
        updater is killed as soon as that file exists."""
        self._runs += 1
        runs = self.root / self.RUNS / str(self._runs)
        runs.mkdir()
        program = Path(program or self.updater)
        (runs / "line").write_bytes(line)
        (runs / "exe").write_bytes(self.windows_path(program, locale))
        log_path = runs / "wine.log"
        pid_file, box_file, trace_file = runs / "pid", runs / "box", runs / "trace"
        started_file = runs / "started"
        elapsed_file = runs / "elapsed-ms"

        before = snapshot(self.root, skip={self.RUNS})
        with open(log_path, "ab") as log:
            watcher = subprocess.Popen(
                ["wine", str(BIN_DIR / "msgbox.exe"), "--out", ascii_arg(box_file),
                 "--timeout-ms", str(timeout_ms + 10000), "--press", "--pid-file", ascii_arg(pid_file)]
                + (["--press-after", ascii_arg(press_after)] if press_after else []),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=wine_env(locale))
        helper = companion(pid_file, runs) if companion else None
        try:
            args = [BIN_DIR / "run_traced.exe", "--exe-file", ascii_arg(runs / "exe"),
                    "--line-file", ascii_arg(runs / "line"), "--trace-file", ascii_arg(trace_file),
                    "--timeout-ms", timeout_ms, "--pid-file", ascii_arg(pid_file),
                    "--children-file", ascii_arg(started_file), "--elapsed-file", ascii_arg(elapsed_file)]
            if cwd is not None:
                args += ["--cwd", ascii_arg(cwd)]
            if end_file is not None:
                args += ["--end-file", ascii_arg(end_file)]
            exit_code = run_wine(args, locale, timeout_ms / 1000 + WINE_START_S, log_path)
            if not pid_file.exists():
                watcher.kill()  # nothing was started, so there is nothing to watch
            box_code = watcher.wait(timeout=WINE_START_S)
        finally:
            if watcher.poll() is None:
                watcher.kill()
                watcher.wait(timeout=30)
            if helper is not None:
                # It notices the end of the updater on its own; a loaded
                # machine may keep it a while from writing down what it saw.
                with contextlib.suppress(subprocess.TimeoutExpired):
                    helper.wait(timeout=WINE_START_S)
                stop_process(helper)
        after = snapshot(self.root, skip={self.RUNS})

        log = log_path.read_text(errors="replace")
        if box_code not in (0, 1) and pid_file.exists():
            raise AssertionError(f"msgbox.exe failed with {box_code}:\n{log}")
        box = None
        if box_code == 0:
            caption, text = read_records(box_file)
            box = MessageBox(caption, text)
        traces = read_records(trace_file) if trace_file.exists() else []
        started = read_records(started_file) if started_file.exists() else []
        elapsed_ms = int(elapsed_file.read_text()) if elapsed_file.exists() else None
        return Run(exit_code, traces, started, box, before, after, log, elapsed_ms)


# Argument 2 of the updater's line, handed back to Quillmar.exe.
ARG2 = b"two words"


def update_line(folder, triplets, locale=KOREAN):
    """The line the main application would start the updater with: arguments
    1 and 2, then (primary URL, fallback URL, file name) per file."""
    pieces = [b'"' + folder.updater_path(locale) + b'"', b"from-quillmar", b'"' + ARG2 + b'"']
    for triplet in triplets:
        pieces += triplet
    return b" ".join(pieces)


def files_below(root, skip=("QuillmarUpdate.exe", "Quillmar.exe", InstallFolder.STAND_IN_RECORD)):
    """Every file below the install folder with its content; the programs and
    the stand-in's record left out."""
    found = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            rel = os.path.relpath(os.path.join(dirpath, name), root)
            if rel not in skip:
                with open(os.path.join(dirpath, name), "rb") as f:
                    found[rel] = f.read()
    return found


class UpdaterTestCase(unittest.TestCase):
    """Assertions shared by the end-to-end tests."""

    def install(self, name="Quillmar", stand_in=False):
        return InstallFolder(self.id(), name, stand_in)

    def assertFolderUnchanged(self, run):
        """Nothing below the test's folder was created, deleted or modified."""
        self.assertEqual(run.after, run.before, "the folder changed\n" + run.log)

    def assertNoMessageBox(self, run):
        self.assertIsNone(run.message_box, "a message box was shown")

    def assertMessageBox(self, run, text, caption=FAILURE_CAPTION):
        """The run showed a box with these bytes (read under the run's code page); a
        second box would have held the run until its time-out."""
        self.assertIsNotNone(run.message_box, "no message box was shown\n" + run.log)
        self.assertEqual(run.message_box.caption, caption)
        self.assertEqual(run.message_box.text, text)

    def assertNothingStarted(self, run):
        """The updater started no process. Certain, not a wait that ran out:
        the launcher hears of every process the updater starts."""
        self.assertEqual(run.started, [], "a process was started\n" + run.log)

    def assertStandInStartedOnce(self, run, folder, locale):
        """The updater started the stand-in Quillmar.exe of its folder once,
        and nothing else; returns its (command line, working folder)."""
        self.assertEqual(run.started, [folder.windows_path(folder.path / "Quillmar.exe", locale)], run.log)
        starts = folder.stand_in_starts()
        self.assertEqual(len(starts), 1, "Quillmar.exe recorded one start")
        return starts[0]

    def assertRefusedRun(self, run):
        """A run that was refused before any download: exit code 0, the first
        failure message, and no file created or touched anywhere in the test's
        folder. The message bytes are those of a KOREAN run."""
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertFolderUnchanged(run)
        self.assertMessageBox(run, RUN_FAILED_MESSAGE)
        self.assertNothingStarted(run)
