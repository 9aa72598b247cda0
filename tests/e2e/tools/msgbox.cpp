// msgbox: waits for a message box, records its caption and text byte for byte
// and, when asked, presses its OK button.
//
//   msgbox --out <file> --timeout-ms <n> [--press] [--pid-file <file>]
//          [--press-after <file>]
//
// With --pid-file only a box of that process counts (the file may appear
// later), and the wait ends early once that process has ended, so that "no box"
// is known as soon as the program is gone. With --press-after the box is
// pressed only once that file exists (or the time-out has passed), so that a
// test can look at the program while its box holds it. Exits 0 when a box was found (and,
// with --press, closed), 1 when none came in time, 2 when a pressed box stayed
// open, 3 on a usage error. The out file holds two records: caption, text.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/framed_file.h"
#include "tests/support/message_boxes.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "win32/unique_handle.h"

namespace {

using namespace quillmar::testing;
using quillmar::UniqueHandle;

constexpr DWORD kPollMs = 20;
// A pressed box closes within milliseconds; on a busy machine, with many
// Wine programs at once, it has been seen to take over 3 s.
constexpr DWORD kCloseWaitMs = 15000;

bool HasEnded(HANDLE process) {
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolArguments args(argc, argv, {"--press"});
    const auto out = args.get("--out");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    if (!args.ok() || !out || !timeoutMs) {
        std::fprintf(stderr,
                     "usage: msgbox --out <file> --timeout-ms <n> [--press] [--pid-file <file>] "
                     "[--press-after <file>]\n");
        return 3;
    }
    const auto pidFile = args.get("--pid-file");

    const ULONGLONG deadline = GetTickCount64() + *timeoutMs;
    std::optional<DWORD> processId;
    UniqueHandle process;
    HWND box = nullptr;
    while (box == nullptr) {
        if (pidFile && !processId) {
            processId = ReadProcessId(*pidFile);
            if (processId) process.reset(OpenProcess(SYNCHRONIZE, FALSE, *processId));
        }
        if (!pidFile || processId) {
            // Look once more after the process has ended: its last box may
            // have come between two polls.
            const bool ended = HasEnded(process.get());
            box = FindMessageBox(processId.value_or(0));
            if (box == nullptr && ended) return 1;
        }
        if (box == nullptr) {
            if (GetTickCount64() >= deadline) return 1;
            Sleep(kPollMs);
        }
    }

    const MessageBoxText seen = ReadMessageBox(box);
    {
        DeleteFileA(out->c_str());
        UniqueHandle file = OpenRecordFile(*out);
        if (!file || !WriteRecords(file.get(), {seen.caption, seen.text})) {
            std::fprintf(stderr, "msgbox: cannot write %s\n", out->c_str());
            return 3;
        }
    }
    if (!args.has("--press")) return 0;

    if (const auto pressAfter = args.get("--press-after")) {
        while (GetFileAttributesA(pressAfter->c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetTickCount64() < deadline)
            Sleep(kPollMs);
    }
    PressOk(box);
    const ULONGLONG closeDeadline = GetTickCount64() + kCloseWaitMs;
    while (IsWindow(box)) {
        if (GetTickCount64() >= closeDeadline) return 2;
        Sleep(kPollMs);
    }
    return 0;
}
