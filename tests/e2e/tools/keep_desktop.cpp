// keep_desktop: holds the Wine desktop of its prefix for at most --ms
// milliseconds, or until it is ended.
//
//   keep_desktop --ms <n> --ready-file <file>
//
// The ready file is written once the desktop counts this program on it.
// Wine ends a desktop's process soon after the last program on it has gone,
// and the next program with a window starts it again as its own child, with
// its own output streams: a test runner reading those waits for the desktop
// to end, long after the test has. Started with its output elsewhere before
// the tests run, this keeps the one desktop up for all of them.
#include <windows.h>

#include <cstdio>

#include "tests/e2e/tools/tool_arguments.h"

int main(int argc, char** argv) {
    const quillmar::testing::ToolArguments args(argc, argv, {});
    const auto ms = args.milliseconds("--ms");
    const auto readyFile = args.get("--ready-file");
    if (!args.ok() || !ms || !readyFile) {
        std::fprintf(stderr, "usage: keep_desktop --ms <n> --ready-file <file>\n");
        return 3;
    }
    // A window of its own, never shown: the desktop counts this program on it.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window) return 1;
    HANDLE ready = CreateFileA(readyFile->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    Sleep(*ms);
    DestroyWindow(window);
    return 0;
}
