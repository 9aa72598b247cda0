#ifndef QUILLMAR_TESTS_SUPPORT_DISPLAY_END_REQUESTS_H
#define QUILLMAR_TESTS_SUPPORT_DISPLAY_END_REQUESTS_H

// Every way a request to end a form's modal display can reach the form's
// thread: a close posted or sent, from another thread or from the form's own,
// and a quit. (From another process: the end-to-end close tool.)
#include <windows.h>

#include "window_controls/form.h"

namespace quillmar::testing {

struct DisplayEndRequest {
    const char* name;
    // Called on a thread other than the form's.
    void (*ask)(HWND window, DWORD formThread);
};

constexpr UINT kSendCloseFromInside = WM_APP + 101;
constexpr UINT kQuitFromInside = WM_APP + 102;

// The handlers through which the form's own thread asks for its end.
inline void AcceptRequestsFromInside(Form& form) {
    const HWND window = form.Handle();
    form.SetMessageHandler(kSendCloseFromInside, [window](WPARAM, LPARAM) {
        SendMessageA(window, WM_CLOSE, 0, 0);
        return LRESULT{0};
    });
    form.SetMessageHandler(kQuitFromInside, [](WPARAM, LPARAM) {
        PostQuitMessage(0);
        return LRESULT{0};
    });
}

inline const DisplayEndRequest kDisplayEndRequests[] = {
    {"WM_CLOSE posted from another thread",
     [](HWND window, DWORD) { PostMessageA(window, WM_CLOSE, 0, 0); }},
    {"WM_CLOSE sent from another thread",
     [](HWND window, DWORD) {
         DWORD_PTR result = 0;
         SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 30000, &result);
     }},
    {"WM_CLOSE sent on the form's own thread",
     [](HWND window, DWORD) { PostMessageA(window, kSendCloseFromInside, 0, 0); }},
    {"WM_QUIT posted to the form's thread",
     [](HWND, DWORD formThread) { PostThreadMessageA(formThread, WM_QUIT, 0, 0); }},
    {"a quit asked for on the form's own thread",
     [](HWND window, DWORD) { PostMessageA(window, kQuitFromInside, 0, 0); }},
};

}  // namespace quillmar::testing

#endif
