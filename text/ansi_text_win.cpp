#include <windows.h>

#include "text/ansi_text_win.h"

namespace quillmar {

bool SystemLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != 0; }

}  // namespace quillmar
