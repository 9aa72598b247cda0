#include "text/ansi_text.h"

namespace quillmar {

std::size_t CharLengthAt(std::string_view text, std::size_t pos, LeadByteTest isLeadByte) {
    if (pos + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[pos]))) return 2;
    return 1;
}

bool NoLeadBytes(unsigned char) { return false; }

}  // namespace quillmar
