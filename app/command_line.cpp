/*
 * Cuts the raw command line into an argument list that stays fixed once the constructor returns,
 * and cuts the folder off a path. The constructor calls NextArgument repeatedly, feeding each
 * returned position into the next call, and stops at the first empty result.
 */
#include "app/command_line.h"

namespace quillmar {
namespace {

bool IsSeparator(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Reads one argument starting at pos; returns the position after it. An empty
// result means the line has no further argument.
std::size_t NextArgument(std::string_view line, std::size_t pos, LeadByteTest isLeadByte,
                         std::string& arg) {
    arg.clear();
    for (;;) {
        while (pos < line.size() && IsSeparator(line[pos])) ++pos;
        // An empty pair yields no argument, so later arguments move down a number. Given `"" "a
        // b"c`, the pair and the blank are passed, the next quote opens a stretch, and `a b` and
        // `c` join as `a bc`.
        if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"') {
            pos += 2;
            continue;
        }
        break;
    }
    while (pos < line.size() && !IsSeparator(line[pos])) {
        if (line[pos] == '"') {
            ++pos;
            while (pos < line.size() && line[pos] != '"') {
                std::size_t n = CharLengthAt(line, pos, isLeadByte);
                arg.append(line.substr(pos, n));
                pos += n;
            }
            if (pos < line.size() && line[pos] == '"') ++pos;
        } else {
            std::size_t n = CharLengthAt(line, pos, isLeadByte);
            arg.append(line.substr(pos, n));
            pos += n;
        }
    }
    return pos;
}

}  // namespace

CommandLine::CommandLine(std::string_view line, std::string modulePath, LeadByteTest isLeadByte)
    : modulePath_(std::move(modulePath)) {
    line = line.substr(0, line.find('\0'));  // the system's line is a C string
    std::string arg;
    std::size_t pos = NextArgument(line, 0, isLeadByte, arg);  // the program name as typed
    for (;;) {
        pos = NextArgument(line, pos, isLeadByte, arg);
        // Pairs of quotes were skipped, so an empty result comes only at the end of the line and
        // args_ holds no empty text.
        if (arg.empty()) break;
        args_.push_back(arg);
    }
}

int CommandLine::ParamCount() const { return static_cast<int>(args_.size()); }

std::string CommandLine::ParamStr(int n) const {
    if (n == 0) return modulePath_;
    if (n < 1 || n > ParamCount()) return {};
    return args_[static_cast<std::size_t>(n - 1)];
}

std::string ExtractFilePath(std::string_view path, LeadByteTest isLeadByte) {
    std::size_t end = 0;  // one past the last delimiter
    for (std::size_t pos = 0; pos < path.size();) {
        std::size_t n = CharLengthAt(path, pos, isLeadByte);
        if (n == 1 && (path[pos] == '\\' || path[pos] == ':')) end = pos + 1;
        pos += n;
    }
    return std::string(path.substr(0, end));
}

}  // namespace quillmar
