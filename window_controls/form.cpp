#include "window_controls/form.h"

#include "window_controls/window_class.h"

namespace quillmar {
namespace {

constexpr char kFormClass[] = "QuillmarForm";

// The height in pixels of a line of text in the font, as the screen draws it.
int TextHeight(HDC screen, HFONT font) {
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA metrics = {};
    const bool measured = GetTextMetricsA(screen, &metrics);
    SelectObject(screen, old);
    return measured ? metrics.tmHeight : 0;
}

}  // namespace

Form::Form(const layout::Window& d) : fontColor_(d.font.color) {
    RegisterWindowClassOnce(kFormClass, &Form::WindowProc);
    background_.reset(CreateSolidBrush(d.color.Resolve()));
    HDC screen = GetDC(nullptr);
    const int density = screen ? GetDeviceCaps(screen, LOGPIXELSY) : d.pixelsPerInch;
    font_.reset(CreateFontA(MulDiv(d.font.height, density, d.pixelsPerInch), 0, 0, 0, FW_NORMAL,
                            FALSE, FALSE, FALSE, d.font.charset, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, d.font.name));
    const int textHeight = screen ? TextHeight(screen, font_.get()) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    if (textHeight > 0 && (density != d.pixelsPerInch || textHeight != d.textHeight)) {
        scaling_ = {textHeight, d.textHeight};
    }
    // Borderless: the client area is the whole window.
    hwnd_ = CreateWindowExA(0, kFormClass, d.caption, WS_POPUP | WS_CLIPCHILDREN, d.left, d.top,
                            scaling_(d.clientWidth), scaling_(d.clientHeight), nullptr, nullptr,
                            GetModuleHandleA(nullptr), this);
}

Form::~Form() {
    if (hwnd_) DestroyWindow(hwnd_);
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
        case WM_PRINTCLIENT:  // a transparent control asks for what lies behind it
            PaintBackground(reinterpret_cast<HDC>(wParam));
            return 0;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void Form::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    PaintBackground(dc);
    EndPaint(hwnd_, &ps);
}

void Form::PaintBackground(HDC dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, background_.get());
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
