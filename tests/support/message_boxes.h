#ifndef QUILLMAR_TESTS_SUPPORT_MESSAGE_BOXES_H
#define QUILLMAR_TESTS_SUPPORT_MESSAGE_BOXES_H

// Finding, reading and closing another window's message box, for tests that
// must see what the user would see and must never leave a box waiting.
#include <windows.h>

#include <string>

namespace quillmar::testing {

// The text of a message box: its caption and the text of its static control.
struct MessageBoxText {
    std::string caption;
    std::string text;
};

// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

// A visible top-level window of the given class and process; null when there
// is none.
inline HWND FindVisibleWindow(DWORD processId, const char* windowClass) {
    struct Search {
        DWORD processId;
        const char* windowClass;
        HWND found;
    } search{processId, windowClass, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char className[64] = {};
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->processId && IsWindowVisible(hwnd) &&
                GetClassNameA(hwnd, className, sizeof className) > 0 &&
                std::string(className) == s->windowClass) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible message box (dialog class "#32770") of the given process, or of
// any process when processId is 0; null when there is none. Only visible boxes
// count, because a box gets its texts before it is shown.
inline HWND FindMessageBox(DWORD processId) {
    if (processId == 0) {
        HWND box = FindWindowA("#32770", nullptr);
        return box != nullptr && IsWindowVisible(box) ? box : nullptr;
    }
    return FindVisibleWindow(processId, "#32770");
}

// The 8-bit window text, in this process's ANSI code page.
inline std::string WindowTextA(HWND hwnd) {
    if (hwnd == nullptr) return {};
    // The reported length may fall short of the bytes of a double-byte code page; leave room.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) * 2 + 256, '\0');
    const int n = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

inline MessageBoxText ReadMessageBox(HWND box) {
    return {WindowTextA(box), WindowTextA(GetDlgItem(box, kMessageBoxTextId))};
}

// Presses the OK button, as the user would.
inline void PressOk(HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }

}  // namespace quillmar::testing

#endif
