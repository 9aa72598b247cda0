#ifndef QUILLMAR_WINDOW_CONTROLS_WINDOW_CLASS_H
#define QUILLMAR_WINDOW_CONTROLS_WINDOW_CLASS_H

#include <windows.h>

namespace quillmar {

// Registers a window class of this module once; later calls find it registered.
inline void RegisterWindowClassOnce(const char* name, WNDPROC proc) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &wc)) return;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// The object a window belongs to: the pointer handed to CreateWindowEx, kept
// with the window from WM_NCCREATE on; null before that and after WM_NCDESTROY.
template <typename T>
T* WindowObject(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* object = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    return object;
}

}  // namespace quillmar

#endif
