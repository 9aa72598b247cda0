#ifndef QUILLMAR_HTTP_REPLY_PARSER_H
#define QUILLMAR_HTTP_REPLY_PARSER_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillmar::http {

struct HeaderField {
    std::string_view name;   // as received
    std::string_view value;  // blanks around it removed
};

// A status line and its headers. The views point into the caller's buffer.
struct ReplyHead {
    int minorVersion = 0;
    int status = 0;
    std::string_view statusLine;  // without its line end
    std::vector<HeaderField> headers;
};

constexpr long kParseError = -1;
constexpr long kParseNeedMore = -2;

// Parses a reply head from data[0, size): the number of bytes it takes up (its
// empty last line included), kParseNeedMore when it is not complete yet, or
// kParseError. Lines end with CRLF or LF; folded and malformed lines are errors.
long ParseReplyHead(const char* data, std::size_t size, ReplyHead& head);

// Where the head in data[0, size) ends (just past its empty line), or 0 when it
// has not been received whole. Searching starts at from, so a caller that keeps
// adding bytes scans each byte about once.
std::size_t FindHeadEnd(const char* data, std::size_t size, std::size_t from);

}  // namespace quillmar::http

#endif
