"""The two progress bars of the real updater under Wine, read from another
process while a download stands half done, and again after the run; and a
screenshot of them at that moment."""

import contextlib
import subprocess
import threading
import unittest

import harness
import screen
from harness import files_below, update_line

# A body held at its half by the server: 1,000,000 bytes of 2,000,000.
BIG = 2_000_000
HALF = 1_000_000


def watch_bars(out):
    """A companion that follows the updater's bars (tools/watch_bars.cpp)."""

    def start(pid_file, runs):
        with open(runs / "watch_bars.log", "ab") as log:
            return subprocess.Popen(
                ["wine", str(harness.BIN_DIR / "watch_bars.exe"), "--pid-file", harness.ascii_arg(pid_file),
                 "--class", "QuillmarForm", "--timeout-ms", "90000", "--out", harness.ascii_arg(out)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env=harness.wine_env(harness.KOREAN))

    return start


class Bars:
    """What watch_bars has written so far: the window's and the bars' places
    on the screen, and every (per-file, overall) pair the bars showed."""

    def __init__(self, path):
        self.path = path

    def _lines(self):
        if not self.path.exists():
            return []
        text = self.path.read_text()
        return [line.split() for line in text.split("\n")[:-1]]  # whole lines only

    def rects(self):
        """(left, top, right, bottom) of the per-file bar and of the overall bar."""
        return [tuple(map(int, line[1:])) for line in self._lines() if line[0] == "bar"]

    def figures(self):
        return [(int(line[1]), int(line[2])) for line in self._lines() if line[0] == "figures"]

    def wait_for(self, figures, bound_s):
        harness.wait_until(lambda: self.figures()[-1:] == [figures], bound_s,
                           f"the bars at {figures} (seen: {self.figures()[-5:]})")


def filled_percent(png, rect):
    """The share of a bar's fill area in the highlight colour, along its middle
    row, in percent. The fill area lies as far inside the bar's right edge as
    the fill starts inside its left one (one pixel in the classic look, three
    under visual styles)."""
    left, top, right, bottom = rect
    row = screen.pixels(png, left, top + (bottom - top) // 2, right - left, 1)[0]
    filled = [x for x, (r, g, b) in enumerate(row) if b - r > 60]
    if not filled:
        return 0
    inset = filled[0]
    return len(filled) * 100 / (len(row) - 2 * inset)


class PausedRun:
    """A run of the updater whose one large file the server holds at its half
    while the block of paused_run runs."""

    def __init__(self, folder, bars, shot):
        self.folder, self.bars, self.shot = folder, bars, shot
        self.run = None


class ProgressBarsTest(harness.UpdaterTestCase):
    @contextlib.contextmanager
    def paused_run(self, names, held, final, missing=(), old_held_open=None):
        """Runs the updater on the files `names`, each served under its own
        name but those `missing` (404); `held` is BIG bytes long and held at
        HALF while the block runs. The run has to end in a message box: while
        the box holds the updater, its window still answers, and the bars are
        waited for at `final` before the box is pressed. (On a clean run the
        updater goes on to its replacement without handling another message,
        and ends before another program could read the bars once more.) With
        `old_held_open`, an old file of that name is held open, so that a run
        whose downloads all succeed ends in the second message. The run's
        outcome is there afterwards, in .run."""
        folder = self.install(stand_in=True)
        runs = folder.root / harness.InstallFolder.RUNS
        paused, resume, press, out = runs / "paused", runs / "resume", runs / "press", runs / "bars.txt"
        routes = {f"/{n}": {"body": f"new {n}"} for n in names if n != held and n not in missing}
        routes[f"/{held}"] = {"body": "x" * BIG, "block": 32768, "pause_at": HALF,
                              "paused_file": str(paused), "resume_file": str(resume)}
        paused_run = PausedRun(folder, Bars(out), runs / "half.png")
        result = {}
        with contextlib.ExitStack() as stack:
            if old_held_open:
                (folder.path / old_held_open).write_bytes(b"old")
                stack.enter_context(folder.held_open(folder.path / old_held_open))
            server = stack.enter_context(folder.server(routes))
            line = update_line(folder, [[server.url(f"/{n}"), server.url(f"/{n}"), n.encode()] for n in names])
            runner = threading.Thread(target=lambda: result.update(run=folder.run(
                line, harness.KOREAN, timeout_ms=60000, companion=watch_bars(out), press_after=press)))
            runner.start()
            try:
                harness.wait_until(paused.exists, harness.WINE_START_S, "the held body's half")
                yield paused_run
                resume.touch()
                paused_run.bars.wait_for(final, 30)
            finally:
                resume.touch()
                press.touch()
                runner.join(timeout=180)
        self.assertIn("run", result, "the run did not end")
        paused_run.run = result["run"]

    def assertHalfDone(self, paused, per_file, overall):
        """Both bars as the updater reports them, and as the screen shows them."""
        paused.bars.wait_for((per_file, overall), 15)
        screen.screenshot(paused.shot)
        per_file_rect, overall_rect = paused.bars.rects()
        self.assertAlmostEqual(filled_percent(paused.shot, per_file_rect), per_file, delta=1.5)
        self.assertAlmostEqual(filled_percent(paused.shot, overall_rect), overall, delta=1.5)

    def test_one_file_moves_both_bars(self):
        with self.paused_run(["one.bin"], "one.bin", final=(100, 100), old_held_open="one.bin") as paused:
            self.assertHalfDone(paused, 50, 50)
        run = paused.run
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.DELETE_FAILED_MESSAGE)
        self.assertEqual(files_below(paused.folder.path), {"one.bin": b"old", "one.bin.tmp": b"x" * BIG})

    def test_the_last_of_three_files(self):
        with self.paused_run(["a.dll", "b.dll", "c.dll"], "c.dll", final=(100, 100),
                             old_held_open="a.dll") as paused:
            # Two files finished; the per-file bar back at the third one's half.
            self.assertHalfDone(paused, 50, 66)
        run = paused.run
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.DELETE_FAILED_MESSAGE)
        overall_steps = {overall for _, overall in paused.bars.figures()}
        self.assertTrue(overall_steps <= {0, 33, 66, 100}, overall_steps)
        self.assertEqual(files_below(paused.folder.path),
                         {"a.dll": b"old", "a.dll.tmp": b"new a.dll", "b.dll.tmp": b"new b.dll",
                          "c.dll.tmp": b"x" * BIG})

    def test_a_failed_file_leaves_the_bars_where_they_stood(self):
        # The first file finished, the second never got a body: the bars keep
        # their figures until the window goes.
        with self.paused_run(["a.dll", "b.dll", "c.dll"], "a.dll", final=(100, 33), missing=["b.dll"]) as paused:
            self.assertHalfDone(paused, 50, 0)  # the overall bar waits for a finished file
        run = paused.run
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertMessageBox(run, harness.RUN_FAILED_MESSAGE)
        self.assertEqual(files_below(paused.folder.path), {})


if __name__ == "__main__":
    unittest.main()
