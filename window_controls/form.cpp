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
    if (message == WM_CLOSE) {
        EndModal();  // never destroyed here: the owner frees the window
        return 0;
    }
    auto handler = handlers_.find(message);
    if (handler != handlers_.end()) return handler->second(wParam, lParam);
    switch (message) {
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

// A close request may be sent rather than posted: GetMessage would then run
// its handler inside the wait and go on waiting. So the queue is read with
// PeekMessage, which returns after handling sent messages, and the end is
// looked at after every call; between calls the thread sleeps until anything,
// sent or posted, arrives.
void Form::ShowModal() {
    modalEnded_ = false;
    modalRunning_ = true;
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    MSG msg;
    while (modalRunning_) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;  // taken here, so later boxes still show
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!modalRunning_) break;
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_FAILED) EndModal();  // no queue left to read
    }
    EndModal();
    ShowWindow(hwnd_, SW_HIDE);
}

// Runs once per display, whichever message ended it.
void Form::EndModal() {
    if (!modalRunning_) return;
    modalRunning_ = false;
    modalEnded_ = true;
    if (onModalEnd_) onModalEnd_();
}

// The window's outer rectangle; all zero when the system cannot tell it.
RECT Form::WindowRect() const {
    RECT r{};
    if (!GetWindowRect(hwnd_, &r)) return RECT{};
    return r;
}

int Form::Left() const { return WindowRect().left; }
int Form::Top() const { return WindowRect().top; }

int Form::Width() const {
    const RECT r = WindowRect();
    return r.right - r.left;
}

int Form::Height() const {
    const RECT r = WindowRect();
    return r.bottom - r.top;
}

void Form::SetLeft(int left) { MoveTo(left, Top()); }
void Form::SetTop(int top) { MoveTo(Left(), top); }

void Form::MoveTo(int left, int top) {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quillmar
