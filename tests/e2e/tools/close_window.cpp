// close_window: asks another process's window to close, as another program
// would, and measures how long that process then takes to end.
//
//   close_window --pid-file <file> --class <window class>
//                [--await-file <file> --await-text <text>] [--send]
//                --timeout-ms <n> --out <file>
//
// Waits for the pid file and then for a visible window of that class of the
// process; with --await-file, also until that file holds the text (a server's
// log naming the request that is under way, say). Then it asks the window to
// close: WM_CLOSE posted, or with --send sent (the call returns once the
// window's thread has handled it). It writes the milliseconds from the request
// to the end of the process, as decimal text, to --out. (A message box the
// process shows on its way out counts in, so whoever presses it must do so
// promptly.) Exits 0 when all of that happened within --timeout-ms, 1 when the
// window or the text did not come or the process did not end in time, 3 on a
// usage error.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/framed_file.h"
#include "tests/e2e/tools/process_window.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "win32/unique_handle.h"

namespace {

using namespace quillmar::testing;
using quillmar::UniqueHandle;

constexpr DWORD kPollMs = 10;

// True once the file exists and holds the text.
bool FileHolds(const std::string& path, const std::string& text) {
    const std::optional<std::string> content = ReadWholeFile(path);
    return content && content->find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolArguments args(argc, argv, {"--send"});
    const auto pidFile = args.get("--pid-file");
    const auto windowClass = args.get("--class");
    const auto awaitFile = args.get("--await-file");
    const auto awaitText = args.get("--await-text");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    const auto out = args.get("--out");
    if (!args.ok() || !pidFile || !windowClass || !timeoutMs || !out ||
        awaitFile.has_value() != awaitText.has_value()) {
        std::fprintf(stderr,
                     "usage: close_window --pid-file <file> --class <class> "
                     "[--await-file <file> --await-text <text>] [--send] "
                     "--timeout-ms <n> --out <file>\n");
        return 3;
    }
    const ULONGLONG deadline = GetTickCount64() + *timeoutMs;

    UniqueHandle process;
    const HWND window = WaitForProcessWindow(*pidFile, windowClass->c_str(), deadline, kPollMs,
                                             process, [](HWND) { return true; });
    if (window == nullptr) {
        std::fprintf(stderr, "close_window: no window of the process in time\n");
        return 1;
    }
    while (awaitFile && !FileHolds(*awaitFile, *awaitText)) {
        if (GetTickCount64() > deadline) {
            std::fprintf(stderr, "close_window: the awaited text did not come in time\n");
            return 1;
        }
        Sleep(kPollMs);
    }
    const auto msLeft = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    };
    const ULONGLONG asked = GetTickCount64();
    if (args.has("--send")) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, msLeft(), &result);
    } else {
        PostMessageA(window, WM_CLOSE, 0, 0);
    }

    if (WaitForSingleObject(process.get(), msLeft()) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "close_window: the process did not end in time\n");
        return 1;
    }
    const ULONGLONG took = GetTickCount64() - asked;
    if (!WriteWholeFile(*out, std::to_string(took))) {
        std::fprintf(stderr, "close_window: could not write %s\n", out->c_str());
        return 1;
    }
    return 0;
}
