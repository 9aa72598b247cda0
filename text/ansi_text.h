#ifndef QUILLMAR_TEXT_ANSI_TEXT_H
#define QUILLMAR_TEXT_ANSI_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmar {

// Tells whether a byte opens a double-byte character in the ANSI code page
// the text is in. On Windows that is the system's answer (SystemLeadByte, ansi_text_win.h);
// portable code takes it as a parameter so that it can be tested per code page.
using LeadByteTest = bool (*)(unsigned char);

// Length in bytes of the character that starts at pos: 2 for a lead byte
// followed by another byte, else 1. A lead byte at the very end stands alone.
std::size_t CharLengthAt(std::string_view text, std::size_t pos, LeadByteTest isLeadByte);

// Single-byte code pages: no byte is a lead byte.
bool NoLeadBytes(unsigned char);

// Upper-cases a text of the ANSI code page as the system does when it
// compares file names; portable code takes it as a parameter too.
using UpperCase = std::string (*)(std::string_view);

// Only the letters a to z; every other byte stays as it is.
std::string AsciiUpperCase(std::string_view text);

}  // namespace quillmar

#endif
