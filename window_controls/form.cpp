#include "window_controls/form.h"

#include "window_controls/window_class.h"

namespace quillmar {
namespace {

constexpr char kFormClass[] = "QuillmarForm";

}  // namespace

Form::Form(const Style& style) {
    RegisterWindowClassOnce(kFormClass, &Form::WindowProc);
    background_ = CreateSolidBrush(style.color);
    font_ = CreateFontA(style.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                        style.fontName);
    // Borderless: the client area is the whole window.
    hwnd_ = CreateWindowExA(0, kFormClass, style.caption, WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                            style.clientWidth, style.clientHeight, nullptr, nullptr,
                            GetModuleHandleA(nullptr), this);
}

Form::~Form() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (background_) DeleteObject(background_);
    if (font_) DeleteObject(font_);
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Form* self = WindowObject<Form>(hwnd, message, lParam);
    if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE) self->hwnd_ = hwnd;  // messages come before CreateWindowEx returns
    const LRESULT result = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) self->hwnd_ = nullptr;
    return result;
}

LRESULT Form::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    auto handler = handlers_.find(message);
    if (handler != handlers_.end()) return handler->second(wParam, lParam);
    switch (message) {
        case WM_CLOSE:
            modalEnded_ = true;  // never destroyed here: the owner frees the window
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            OnPaint();
            return 0;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void Form::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    FillRect(dc, &ps.rcPaint, background_);
    EndPaint(hwnd_, &ps);
}

void Form::SetMessageHandler(UINT message, MessageHandler handler) {
    handlers_[message] = std::move(handler);
}

void Form::ShowModal() {
    modalEnded_ = false;
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    MSG msg;
    while (!modalEnded_) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;  // WM_QUIT, or no queue left to read
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    modalEnded_ = true;
    ShowWindow(hwnd_, SW_HIDE);
}

int Form::Left() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return r.left;
}

int Form::Top() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return r.top;
}

int Form::Width() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return r.right - r.left;
}

int Form::Height() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return r.bottom - r.top;
}

void Form::SetLeft(int left) { MoveTo(left, Top()); }
void Form::SetTop(int top) { MoveTo(Left(), top); }

void Form::MoveTo(int left, int top) {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quillmar
