// close_window: asks another process's window to close, as another program
// would, and measures how long that process then takes to end.
//
//   close_window --pid-file <file> --class <window class> --after-ms <n>
//                --timeout-ms <n> --out <file>
//
// Waits for the pid file and then for a visible window of that class of the
// process, waits --after-ms more, posts WM_CLOSE, and writes the milliseconds
// from the post to the end of the process, as decimal text, to --out. (A
// message box the process shows on its way out counts in, so whoever presses it
// must do so promptly.) Exits 0 when all of that happened within --timeout-ms,
// 1 when the window did not come or the process did not end in time, 3 on a
// usage error.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/e2e/tools/framed_file.h"
#include "tests/e2e/tools/message_boxes.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "tests/e2e/tools/unique_handle.h"

namespace {

using namespace quillmar::testing;

constexpr DWORD kPollMs = 10;

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolArguments args(argc, argv, {});
    const auto pidFile = args.get("--pid-file");
    const auto windowClass = args.get("--class");
    const auto afterMs = args.milliseconds("--after-ms");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    const auto out = args.get("--out");
    if (!args.ok() || !pidFile || !windowClass || !afterMs || !timeoutMs || !out) {
        std::fprintf(stderr,
                     "usage: close_window --pid-file <file> --class <class> --after-ms <n> "
                     "--timeout-ms <n> --out <file>\n");
        return 3;
    }
    const ULONGLONG deadline = GetTickCount64() + *timeoutMs;

    std::optional<DWORD> processId;
    UniqueHandle process;
    HWND window = nullptr;
    while (window == nullptr) {
        if (GetTickCount64() > deadline) return 1;
        if (!processId) {
            processId = ReadProcessId(*pidFile);
            if (processId) process.reset(OpenProcess(SYNCHRONIZE, FALSE, *processId));
        }
        if (processId) window = FindVisibleWindow(*processId, windowClass->c_str());
        if (window == nullptr) Sleep(kPollMs);
    }
    if (!process) return 1;
    Sleep(*afterMs);
    const ULONGLONG posted = GetTickCount64();
    PostMessageA(window, WM_CLOSE, 0, 0);

    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(process.get(), left) != WAIT_OBJECT_0) return 1;
    const ULONGLONG took = GetTickCount64() - posted;
    return WriteText(*out, std::to_string(took)) ? 0 : 1;
}
