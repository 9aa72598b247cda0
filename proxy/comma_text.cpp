#include "proxy/comma_text.h"

#include <string>

namespace quillmar {
namespace {

constexpr char kDelimiter = ',';
constexpr char kQuote = '"';

bool IsSeparatorCode(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

void SkipSeparatorCodes(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsSeparatorCode(text[pos])) ++pos;
}

// A quoted entry from the opening quote at pos; leaves pos behind its closing
// quote. Without a closing quote the entry is the rest of the text less its
// last character, and pos ends the text.
std::string QuotedEntry(std::string_view text, std::size_t& pos) {
    std::string entry;
    ++pos;
    while (pos < text.size()) {
        if (text[pos] != kQuote) {
            entry += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
            entry += kQuote;
            pos += 2;
        } else {
            ++pos;
            return entry;
        }
    }
    if (!entry.empty()) entry.pop_back();
    return entry;
}

std::string PlainEntry(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != kDelimiter && !IsSeparatorCode(text[pos])) ++pos;
    return std::string(text.substr(start, pos - start));
}

}  // namespace

StringList SplitCommaText(std::string_view text) {
    StringList entries;
    std::size_t pos = 0;
    SkipSeparatorCodes(text, pos);
    while (pos < text.size()) {
        entries.push_back(text[pos] == kQuote ? QuotedEntry(text, pos) : PlainEntry(text, pos));
        SkipSeparatorCodes(text, pos);
        if (pos < text.size() && text[pos] == kDelimiter) {
            if (pos + 1 == text.size()) entries.emplace_back();
            ++pos;
            SkipSeparatorCodes(text, pos);
        }
    }
    return entries;
}

}  // namespace quillmar
