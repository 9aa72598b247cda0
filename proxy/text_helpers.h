#ifndef QUILLMAR_PROXY_TEXT_HELPERS_H
#define QUILLMAR_PROXY_TEXT_HELPERS_H

#include <string>

namespace quillmar {

// Byte-for-byte text operations of the proxy reader. An occurrence is always
// the first one, compared byte for byte; an empty pattern occurs nowhere.

// S with every occurrence of OldPattern, from left to right and without
// overlap, replaced by NewPattern.
std::string ReplaceString(const std::string& S, const std::string& OldPattern,
                          const std::string& NewPattern);
// The part of Text behind the first Separator; all of Text when there is none.
std::string TextAfter(const std::string& Text, const std::string& Separator);
// The part of Text ahead of the first Separator; all of Text when there is none.
std::string TextBefore(const std::string& Text, const std::string& Separator);

}  // namespace quillmar

#endif
