#ifndef QUILLMAR_HTTP_ASCII_H
#define QUILLMAR_HTTP_ASCII_H

// ASCII text as HTTP has it in header names, tokens, hosts and cookie
// attributes: no locale, no code page.
#include <string>
#include <string_view>

namespace quillmar::http {

// A blank or a tab.
bool IsBlank(char c);
// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);
// Case-insensitive ASCII comparison for header names and tokens.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// A copy with A-Z made a-z; every other byte as it is.
std::string LowerCase(std::string_view text);

}  // namespace quillmar::http

#endif
