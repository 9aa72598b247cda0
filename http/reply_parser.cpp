// The reply head parser: works on the caller's bytes, keeps no state between calls.
#include "http/reply_parser.h"

#include "http/ascii.h"

namespace quillmar::http {
namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// Field values and reason phrases: tab, visible ASCII, blanks and bytes from 0x80.
bool IsTextChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }


// Takes one line off the front of rest; false when no full line is there.
// Sets bad when the line holds a CR that does not end it.
bool NextLine(std::string_view& rest, std::string_view& line, bool& bad) {
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) {
        // A lone CR that is not the last byte can never become a line end.
        const std::size_t cr = rest.find('\r');
        bad = cr != std::string_view::npos && cr + 1 < rest.size();
        return false;
    }
    line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bad = line.find('\r') != std::string_view::npos;
    rest.remove_prefix(lf + 1);
    return true;
}

bool ParseStatusLine(std::string_view line, ReplyHead& head) {
    // "HTTP/1.x 200" with an optional reason after one blank.
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ') return false;
    if (line[7] < '0' || line[7] > '9') return false;
    head.minorVersion = line[7] - '0';
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        status = status * 10 + (line[i] - '0');
    }
    if (status < 100) return false;
    if (line.size() > 12 && line[12] != ' ') return false;
    for (std::size_t i = 12; i < line.size(); ++i) {
        if (!IsTextChar(static_cast<unsigned char>(line[i]))) return false;
    }
    head.status = status;
    head.statusLine = line;
    return true;
}

bool ParseHeaderLine(std::string_view line, ReplyHead& head) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, colon);
    for (char c : name) {
        if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
    }
    const std::string_view value = line.substr(colon + 1);
    for (char c : value) {
        if (!IsTextChar(static_cast<unsigned char>(c))) return false;
    }
    head.headers.push_back({name, TrimBlanks(value)});
    return true;
}

}  // namespace

long ParseReplyHead(const char* data, std::size_t size, ReplyHead& head) {
    head = ReplyHead();
    std::string_view rest(data, size);
    std::string_view line;
    bool bad = false;
    if (!NextLine(rest, line, bad)) return bad ? kParseError : kParseNeedMore;
    if (bad || !ParseStatusLine(line, head)) return kParseError;
    for (;;) {
        if (!NextLine(rest, line, bad)) return bad ? kParseError : kParseNeedMore;
        if (bad) return kParseError;
        if (line.empty()) return static_cast<long>(size - rest.size());
        // A line that starts with a blank continues the previous one (obsolete folding): refused.
        if (IsBlank(line.front()) || !ParseHeaderLine(line, head)) return kParseError;
    }
}

std::size_t FindHeadEnd(const char* data, std::size_t size, std::size_t from) {
    // The head ends at LF [CR] LF; step back so that a terminator split across calls is found.
    std::size_t i = from > 2 ? from - 2 : 0;
    for (; i < size; ++i) {
        if (data[i] != '\n') continue;
        std::size_t j = i + 1;
        if (j < size && data[j] == '\r') ++j;
        if (j < size && data[j] == '\n') return j + 1;
    }
    return 0;
}

}  // namespace quillmar::http
