/*
 * Answers lead-byte and upper-case questions through the Windows ANSI calls.
 */
#include <windows.h>

#include "text/ansi_text_win.h"

namespace quillmar {

bool SystemLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != 0; }

std::string SystemUpperCase(std::string_view text) {
    std::string upper(text);
    // Converts in place, over exactly this many bytes.
    if (!upper.empty()) CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

}  // namespace quillmar
