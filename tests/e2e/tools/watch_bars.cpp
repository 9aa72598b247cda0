// watch_bars: follows the two progress bars of another process's window, as
// the bars themselves report them (PBM_GETPOS), and writes every change.
//
//   watch_bars --pid-file <file> --class <window class> --timeout-ms <n> --out <file>
//
// Waits for the pid file and then for a visible window of that class of the
// process. Its bars are the child windows of 190 x 15 pixels, the per-file
// bar above the overall one. Writes to --out, each as one line:
//   window <left> <top> <right> <bottom>     the window on the screen
//   bar <left> <top> <right> <bottom>        per-file bar, then overall bar
//   figures <per-file> <overall>             at the start and at every change
// and goes on until the process ends (the window, hidden at the end of the
// run, is still read while it exists). The two bars are asked one after the
// other, so a line may pair one bar's figure with the other's next one.
// Exits 0 when the process ended within --timeout-ms, 1 otherwise, 3 on a
// usage error.
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tools/process_window.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "win32/unique_handle.h"

namespace {

using namespace quillmar::testing;
using quillmar::UniqueHandle;

constexpr DWORD kPollMs = 5;
constexpr int kBarWidth = 190, kBarHeight = 15;

std::vector<HWND> BarsOf(HWND window) {
    std::vector<HWND> bars;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        if (GetWindowRect(child, &r) && r.right - r.left == kBarWidth &&
            r.bottom - r.top == kBarHeight)
            bars.push_back(child);
    }
    std::sort(bars.begin(), bars.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top < rb.top;
    });
    return bars;
}

std::optional<LRESULT> Position(HWND bar) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

std::string RectLine(const char* what, HWND hwnd) {
    RECT r = {};
    GetWindowRect(hwnd, &r);
    char line[128];
    std::snprintf(line, sizeof line, "%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right,
                  r.bottom);
    return line;
}

// Appends one whole line, so that a reader never sees half of it.
void WriteLine(HANDLE out, const std::string& line) {
    DWORD written = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const ToolArguments args(argc, argv, {});
    const auto pidFile = args.get("--pid-file");
    const auto windowClass = args.get("--class");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    const auto outPath = args.get("--out");
    if (!args.ok() || !pidFile || !windowClass || !timeoutMs || !outPath) {
        std::fprintf(stderr,
                     "usage: watch_bars --pid-file <file> --class <class> --timeout-ms <n> "
                     "--out <file>\n");
        return 3;
    }
    const ULONGLONG deadline = GetTickCount64() + *timeoutMs;

    UniqueHandle process;
    std::vector<HWND> bars;
    const HWND window = WaitForProcessWindow(
        *pidFile, windowClass->c_str(), deadline, kPollMs, process,
        [&bars](HWND candidate) { return (bars = BarsOf(candidate)).size() == 2; });
    if (window == nullptr) return 1;

    UniqueHandle out(CreateFileA(outPath->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, 0, nullptr));
    if (!out) return 1;
    WriteLine(out.get(),
              RectLine("window", window) + RectLine("bar", bars[0]) + RectLine("bar", bars[1]));
    std::optional<LRESULT> lastPerFile, lastOverall;
    for (;;) {
        const bool ended = WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        if (ended) return 0;
        if (GetTickCount64() > deadline) return 1;
        const auto perFile = Position(bars[0]);
        const auto overall = Position(bars[1]);
        if (perFile && overall && (perFile != lastPerFile || overall != lastOverall)) {
            lastPerFile = perFile;
            lastOverall = overall;
            WriteLine(out.get(), "figures " + std::to_string(*perFile) + " " +
                                     std::to_string(*overall) + "\n");
        }
        Sleep(kPollMs);
    }
}
