/*
 * Measures characters by a lead-byte test the caller supplies, and upper-cases plain letters
 * without asking the system.
 */
#include "text/ansi_text.h"

namespace quillmar {

std::size_t CharLengthAt(std::string_view text, std::size_t pos, LeadByteTest isLeadByte) {
    // The bound is checked first, so text[pos] is not read past the end.
    if (pos + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[pos]))) return 2;
    return 1;
}

bool NoLeadBytes(unsigned char) { return false; }

std::string AsciiUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace quillmar
