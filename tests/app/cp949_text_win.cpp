/*
 * Converts UTF-8 to code page 949 by way of UTF-16, asking for each size before filling the
 * string.
 */
#include <windows.h>

#include "tests/app/cp949_text.h"

namespace quillmar {

std::string Cp949FromUtf8(std::string_view utf8) {
    const int inSize = static_cast<int>(utf8.size());
    const int wideSize =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inSize, nullptr, 0);
    if (wideSize <= 0) return {};
    std::wstring wide(wideSize, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inSize, wide.data(), wideSize);

    BOOL lossy = FALSE;
    const int outSize =
        WideCharToMultiByte(949, 0, wide.data(), wideSize, nullptr, 0, nullptr, &lossy);
    // A character that code page 949 lacks sets lossy, and the whole result is dropped rather than
    // returned with a substitute.
    if (outSize <= 0 || lossy) return {};
    std::string out(outSize, '\0');
    WideCharToMultiByte(949, 0, wide.data(), wideSize, out.data(), outSize, nullptr, nullptr);
    return out;
}

}  // namespace quillmar
