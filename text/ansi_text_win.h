#ifndef QUILLMAR_TEXT_ANSI_TEXT_WIN_H
#define QUILLMAR_TEXT_ANSI_TEXT_WIN_H

#include "text/ansi_text.h"

namespace quillmar {

// The running system's ANSI code page (IsDBCSLeadByte).
bool SystemLeadByte(unsigned char b);
// The running system's upper case (CharUpperBuffA), accented and full-width letters included.
std::string SystemUpperCase(std::string_view text);

}  // namespace quillmar

#endif
