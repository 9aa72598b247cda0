"""Start-up of the real updater: the debugger trace of its arguments, byte for
byte, and that a run with too few arguments or a refused file name leaves
every file alone."""

import dataclasses
import unittest

import harness

FULL = object()  # stands for the quoted full path of the updater in a line


@dataclasses.dataclass
class TraceCase:
    name: str
    line: list  # pieces of the command line: bytes, or FULL
    expected: list  # arguments 1..N
    locale: harness.Locale = harness.WESTERN
    in_folder: bool = False  # started with the install folder as working folder


# 4 digits per step, so that a cut anywhere shows.
LONG = b"".join(b"%04d" % i for i in range(250))

TRACE_CASES = [
    TraceCase("no arguments", [FULL], []),
    TraceCase("four arguments", [FULL, b" one two three four"], [b"one", b"two", b"three", b"four"]),
    TraceCase("quoted blanks, touching stretches", [FULL, b' "a b" ab"c d"e  "x'],
              [b"a b", b"abc de", b"x"]),
    TraceCase("empty pairs of quotes give no argument", [FULL, b' "" one ""  two ""'], [b"one", b"two"]),
    TraceCase("backslash before a closing quote", [FULL, b' "C:\\some dir\\" next'],
              [b"C:\\some dir\\", b"next"]),
    TraceCase("tabs, line ends and trailing blanks", [FULL, b"\ta\r\nb\x01c   "], [b"a", b"b", b"c"]),
    TraceCase("relative program name", [b"QuillmarUpdate.exe a"], [b"a"], in_folder=True),
    TraceCase("quoted program name of another place", [b'"C:\\Else where\\upd.exe" a'], [b"a"]),
    TraceCase("CP949 bytes under code page 949", [FULL, b' \xc7\xd1\xb1\xdb "\xbe\xf7 \xb5\xa5"'],
              [b"\xc7\xd1\xb1\xdb", b"\xbe\xf7 \xb5\xa5"], harness.KOREAN),
    TraceCase("an argument longer than 300 characters", [FULL, b" " + LONG + b" b"], [LONG, b"b"]),
]


def expected_trace(arg0, arguments):
    return [b"%d. %s" % (n, arg) for n, arg in enumerate([arg0, *arguments])]


class StartupTraceTest(harness.UpdaterTestCase):
    def build_line(self, folder, case):
        full = b'"' + folder.updater_path(case.locale) + b'"'
        return b"".join(full if piece is FULL else piece for piece in case.line)

    def test_traces_every_argument_and_touches_nothing(self):
        for case in TRACE_CASES:
            with self.subTest(case.name):
                folder = harness.InstallFolder(f"{self.id()}.{case.name}")
                run = folder.run(self.build_line(folder, case), case.locale,
                                 cwd=folder.path if case.in_folder else None)
                self.assertEqual(run.exit_code, 0, run.log)
                # Argument 0 is the module's full path, whatever the line said.
                self.assertEqual(run.traces, expected_trace(folder.updater_path(case.locale), case.expected))
                self.assertFolderUnchanged(run)
                self.assertNoMessageBox(run)

    def test_folder_name_with_a_second_byte_of_0x5c_under_code_page_932(self):
        # "ソ" is 0x83 0x5C in code page 932: its second byte is a backslash.
        folder = self.install(name="Quillmar ソフト")
        updater = folder.updater_path(harness.JAPANESE)
        self.assertIn(b"\x83\x5c", updater)
        run = folder.run(b'"' + updater + b'" x', harness.JAPANESE)
        self.assertEqual(run.exit_code, 0, run.log)
        self.assertEqual(run.traces, expected_trace(updater, [b"x"]))
        self.assertFolderUnchanged(run)


class RefusedRunTest(harness.UpdaterTestCase):
    """A file name that leads out of the updater's folder: nothing is
    downloaded (the URLs would lead nowhere anyway), nothing is touched."""

    def test_file_names_outside_the_folder(self):
        for name, file_name in [("parent step", b"..\\x.dll"), ("absolute path", None)]:
            with self.subTest(name):
                folder = harness.InstallFolder(f"{self.id()}.{name}")
                outside = folder.root / "x.dll"
                outside.write_bytes(b"outside")
                if file_name is None:
                    file_name = folder.windows_path(outside, harness.KOREAN)
                updater = folder.updater_path(harness.KOREAN)
                arguments = [b"one", b"two", b"http://127.0.0.1:9/x.dll", b"http://127.0.0.1:9/y.dll", file_name]
                run = folder.run(b'"' + updater + b'" ' + b" ".join(arguments), harness.KOREAN)
                self.assertRefusedRun(run)
                self.assertEqual(run.traces, expected_trace(updater, arguments))

    # Each row: the file names of one run, and the old files already there.
    NAME_CASES = [
        ("a device", [b"NUL"], []),
        ("a serial port", [b"COM1"], []),
        ("a device in a sub-folder", [b"sub\\aux"], ["sub/keep"]),
        ("a device with an extension, trailing dot and blank", [b'"Con.txt. "'], []),
        ("a device after a good name", [b"good.dll", b"lpt1"], ["good.dll"]),
        ("a name that is another entry's side file", [b"x", b"x.tmp"], ["x", "x.tmp"]),
        ("the same in another case and order", [b"X.TMP.", b"x"], ["x", "x.tmp"]),
    ]

    def test_device_names_and_names_of_side_files(self):
        for name, file_names, old_files in self.NAME_CASES:
            with self.subTest(name):
                folder = harness.InstallFolder(f"{self.id()}.{name}")
                for old in old_files:
                    (folder.path / old).parent.mkdir(parents=True, exist_ok=True)
                    (folder.path / old).write_bytes(b"old " + old.encode())
                routes = {"/f": {"body": "new"}}
                with folder.server(routes) as server:
                    updater = folder.updater_path(harness.KOREAN)
                    arguments = [b"one", b"two"]
                    for file_name in file_names:
                        arguments += [server.url("/f"), server.url("/f"), file_name]
                    run = folder.run(b'"' + updater + b'" ' + b" ".join(arguments), harness.KOREAN)
                    requests = server.requests()
                self.assertRefusedRun(run)
                self.assertEqual(requests, [])


if __name__ == "__main__":
    unittest.main()
