#ifndef QUILLMAR_WINDOW_CONTROLS_APPLICATION_H
#define QUILLMAR_WINDOW_CONTROLS_APPLICATION_H

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

#include "text/ansi_text.h"

namespace quillmar {

// The application's title, from the executable's path: its file name without
// the folder, cut at its first ".", every character after the first in lower
// case ("C:\Quillmar\QuillmarUpdate.exe" gives "Quillmarupdate").
std::string ApplicationTitle(const std::string& modulePath, LeadByteTest isLeadByte);

// The application's error box for an error that reached it: the error's
// message and a full stop, the application's title as caption, the error
// icon and an OK button. Returns once the user has closed it.
void ShowException(const std::exception& error);

// Runs a window's creation handler. An error that leaves it goes no further:
// it is shown in the application's error box, and the window's construction
// goes on.
void RunCreationHandler(const std::function<void()>& handler);

// How the error box is shown; MessageBoxA unless a test says otherwise.
using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
extern MessageBoxFunction ShowMessageBox;

}  // namespace quillmar

#endif
