#ifndef QUILLMAR_TESTS_E2E_TOOLS_PROCESS_WINDOW_H
#define QUILLMAR_TESTS_E2E_TOOLS_PROCESS_WINDOW_H

// Waiting for a window of a process that another tool starts.
#include <windows.h>

#include <optional>
#include <string>

#include "tests/support/framed_file.h"
#include "tests/support/message_boxes.h"
#include "win32/unique_handle.h"

namespace quillmar::testing {

// Waits until pidFile names a process and that process shows a visible window
// of windowClass that ready(window) accepts; polls every pollMs. Returns the
// window, with process holding the process (for SYNCHRONIZE); null when the
// deadline (of GetTickCount64) passes first or the process cannot be opened.
template <typename Ready>
HWND WaitForProcessWindow(const std::string& pidFile, const char* windowClass, ULONGLONG deadline,
                          DWORD pollMs, UniqueHandle& process, Ready ready) {
    std::optional<DWORD> processId;
    for (;;) {
        if (GetTickCount64() > deadline) return nullptr;
        if (!processId) {
            processId = ReadProcessId(pidFile);
            if (processId) process.reset(OpenProcess(SYNCHRONIZE, FALSE, *processId));
        }
        if (processId) {
            HWND window = FindVisibleWindow(*processId, windowClass);
            if (window && ready(window)) return process ? window : nullptr;
        }
        Sleep(pollMs);
    }
}

}  // namespace quillmar::testing

#endif
