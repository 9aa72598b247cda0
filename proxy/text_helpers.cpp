#include "proxy/text_helpers.h"

namespace quillmar {
namespace {

// Offset of the first occurrence, or npos; an empty pattern has none.
std::size_t FirstOccurrence(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return std::string::npos;
    return text.find(pattern);
}

}  // namespace

std::string ReplaceString(const std::string& S, const std::string& OldPattern,
                          const std::string& NewPattern) {
    if (S.empty() || OldPattern.empty()) return S;
    std::string result;
    // The search goes on behind each replaced occurrence; what NewPattern put
    // into the result is never searched again.
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = S.find(OldPattern, from);
        if (at == std::string::npos) break;
        result.append(S, from, at - from);
        result += NewPattern;
        from = at + OldPattern.size();
    }
    result.append(S, from, std::string::npos);
    return result;
}

std::string TextAfter(const std::string& Text, const std::string& Separator) {
    const std::size_t at = FirstOccurrence(Text, Separator);
    if (at == std::string::npos) return Text;
    return Text.substr(at + Separator.size());
}

std::string TextBefore(const std::string& Text, const std::string& Separator) {
    const std::size_t at = FirstOccurrence(Text, Separator);
    if (at == std::string::npos) return Text;
    return Text.substr(0, at);
}

}  // namespace quillmar
