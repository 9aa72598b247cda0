/*
 * Shows exceptions from a window's creation handler in an error box captioned with the
 * executable's name. RunCreationHandler catches the error and passes it to ShowException, which
 * gets the caption from ApplicationTitle and displays the box through the replaceable
 * ShowMessageBox pointer.
 */
#include "window_controls/application.h"

#include "text/ansi_text_win.h"
#include "win32/module_path.h"

namespace quillmar {

MessageBoxFunction ShowMessageBox = MessageBoxA;

std::string ApplicationTitle(const std::string& modulePath, LeadByteTest isLeadByte) {
    // The name starts behind the last "\" or ":" and ends at its first ".";
    // the second byte of a double-byte character is neither.
    std::size_t nameStart = 0;
    for (std::size_t pos = 0; pos < modulePath.size();) {
        const std::size_t n = CharLengthAt(modulePath, pos, isLeadByte);
        if (n == 1 && (modulePath[pos] == '\\' || modulePath[pos] == ':')) nameStart = pos + 1;
        pos += n;
    }
    // Stops at the first dot, so "C:\Tools\App.v2.exe" gives "App".
    std::size_t nameEnd = nameStart;
    while (nameEnd < modulePath.size() && modulePath[nameEnd] != '.')
        nameEnd += CharLengthAt(modulePath, nameEnd, isLeadByte);
    std::string title = modulePath.substr(nameStart, nameEnd - nameStart);
    if (title.empty()) return title;
    const std::size_t first = CharLengthAt(title, 0, isLeadByte);
    // The first character may take two bytes, so lowering starts behind all of it.
    if (title.size() > first)
        CharLowerBuffA(title.data() + first, static_cast<DWORD>(title.size() - first));
    return title;
}

void ShowException(const std::exception& error) {
    const std::string text = std::string(error.what()) + ".";
    const std::string caption = ApplicationTitle(ModuleFileName(), SystemLeadByte);
    ShowMessageBox(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void RunCreationHandler(const std::function<void()>& handler) {
    try {
        // An empty handler throws std::bad_function_call, which is shown like any other
        // std::exception.
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace quillmar
