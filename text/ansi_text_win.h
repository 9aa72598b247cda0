#ifndef QUILLMAR_TEXT_ANSI_TEXT_WIN_H
#define QUILLMAR_TEXT_ANSI_TEXT_WIN_H

#include "text/ansi_text.h"

namespace quillmar {

// The running system's ANSI code page (IsDBCSLeadByte).
bool SystemLeadByte(unsigned char b);

}  // namespace quillmar

#endif
