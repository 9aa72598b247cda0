"""Checks of the end-to-end harness itself: that a locale really gives each
Wine process its code page while one wineserver serves them all, and that
run_traced passes exit codes on and ends a program that runs too long."""

import subprocess
import time
import unittest

import harness


class CodePageTest(harness.UpdaterTestCase):
    def test_the_unix_locales_exist(self):
        # A missing one still gives its code page, but Wine then reads every
        # Unix file name as ASCII and non-ASCII folders cannot be found.
        installed = subprocess.run(["locale", "-a"], capture_output=True, text=True, timeout=30).stdout
        names = {name.lower().replace("-", "") for name in installed.split()}
        for locale in [harness.KOREAN, harness.JAPANESE, harness.WESTERN]:
            self.assertIn(locale.lc_all.lower().replace("-", ""), names, "install Debian's locales-all")

    def test_each_process_gets_the_code_page_of_its_locale(self):
        folder = self.install()
        # Interleaved, so that no process can inherit the previous one's answer.
        for n, locale in enumerate([harness.KOREAN, harness.JAPANESE, harness.WESTERN, harness.KOREAN,
                                    harness.WESTERN, harness.JAPANESE]):
            with self.subTest(n=n, locale=locale.lc_all):
                self.assertEqual(harness.ansi_code_page(locale, folder.root / f"code-page-{n}"),
                                 locale.code_page)


class RunTracedTest(harness.UpdaterTestCase):
    def hold_open_line(self, folder, ms):
        target = folder.path / "held"
        target.write_bytes(b"x")
        return b"hold_open --path " + harness.wine_path(target).encode() + b" --ms " + str(ms).encode()

    def test_passes_the_exit_code_on(self):
        folder = self.install()
        run = folder.run(b"hold_open --ms", program=harness.BIN_DIR / "hold_open.exe")
        self.assertEqual(run.exit_code, 3, run.log)  # hold_open's usage error
        self.assertEqual(run.traces, [])

    def test_ends_a_program_that_runs_too_long(self):
        folder = self.install()
        line = self.hold_open_line(folder, 60000)
        started = time.monotonic()
        run = folder.run(line, program=harness.BIN_DIR / "hold_open.exe", timeout_ms=1000)
        self.assertEqual(run.exit_code, harness.TIMED_OUT, run.log)
        self.assertLess(time.monotonic() - started, 30)
        self.assertNoMessageBox(run)


if __name__ == "__main__":
    unittest.main()
