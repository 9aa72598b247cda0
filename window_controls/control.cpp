/*
 * Routes the messages of child windows to their C++ objects and paints them through an off-screen
 * bitmap. WindowProc deals with painting, style changes and destruction itself, then offers other
 * messages to Answer before the system's default handling. A derived class supplies Paint, which
 * OnPaint calls, and Redraw makes that happen at once.
 */
#include "window_controls/control.h"

#include "win32/unique_handle.h"
#include "window_controls/window_class.h"

namespace quillmar {
namespace {

constexpr char kControlClass[] = "QuillmarControl";

}  // namespace

Control::Control(HWND parent, Bounds b) {
    RegisterWindowClassOnce(kControlClass, &Control::WindowProc);
    hwnd_ = CreateWindowExA(0, kControlClass, "", WS_CHILD | WS_VISIBLE, b.left, b.top, b.width,
                            b.height, parent, nullptr, GetModuleHandleA(nullptr), this);
}

Control::~Control() {
    // WM_NCDESTROY clears hwnd_, so a control whose parent window went first is not destroyed
    // twice.
    if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT CALLBACK Control::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* self = WindowObject<Control>(hwnd, message, lParam);
    // CreateWindowExA has not returned yet, and messages handled during creation already need the
    // handle.
    if (message == WM_NCCREATE && self) self->hwnd_ = hwnd;
    if (self) {
        switch (message) {
            case WM_ERASEBKGND:
                // Reports the background as erased, because OnPaint covers the whole client area.
                return 1;
            case WM_PAINT:
                self->OnPaint();
                return 0;
            case WM_THEMECHANGED:
                self->ThemeChanged();
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            case WM_NCDESTROY:
                self->hwnd_ = nullptr;
                break;
        }
        LRESULT result = 0;
        if (self->Answer(message, wParam, lParam, result)) return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Control::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    // Off-screen first, then one copy: frequent redraws do not flicker.
    // The bitmap is deselected before either goes, and goes first.
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
    HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    Paint(memory.get(), client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
    SelectObject(memory.get(), old);
    EndPaint(hwnd_, &ps);
}

void Control::PaintParentBackground(HDC dc) {
    HWND parent = GetParent(hwnd_);
    POINT origin = {0, 0};
    MapWindowPoints(hwnd_, parent, &origin, 1);
    POINT old;
    // For a control at (10, 20) in its parent the origin moves by (-10, -20), so the part behind
    // the control lands at (0, 0).
    OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void Control::Redraw() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Sends WM_PAINT directly instead of leaving it until the message queue is empty.
    UpdateWindow(hwnd_);
}

}  // namespace quillmar
