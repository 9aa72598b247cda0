// libFuzzer target: the command-line splitter and the folder of a path, walked
// by the characters of a code page. The first byte picks the lead-byte table:
// none, those of code pages 932, 949, 1361, every byte from 0x80, or one taken
// from the next 32 bytes of the input (where even a quote or a blank may lead).
// The rest is the command line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "tests/support/fuzz_check.h"
#include "text/ansi_text.h"

namespace {

using quillmar::CharLengthAt;
using quillmar::CommandLine;
using quillmar::ExtractFilePath;

bool gLead[256];

bool TableLead(unsigned char b) { return gLead[b]; }

void SetRanges(std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [first, last] : ranges)
        for (int b = first; b <= last; ++b) gLead[b] = true;
}

// Picks the table; returns how many input bytes that took.
std::size_t PickTable(const std::uint8_t* data, std::size_t size) {
    std::memset(gLead, 0, sizeof gLead);
    switch (data[0] % 6) {
        case 0:
            return 1;
        case 1:
            SetRanges({{0x81, 0x9f}, {0xe0, 0xfc}});
            return 1;
        case 2:
            SetRanges({{0x81, 0xfe}});
            return 1;
        case 3:
            SetRanges({{0x84, 0xd3}, {0xd8, 0xde}, {0xe0, 0xf9}});
            return 1;
        case 4:
            SetRanges({{0x80, 0xff}});
            return 1;
        default:
            for (std::size_t b = 0; b < 256 && 1 + b / 8 < size; ++b)
                gLead[b] = (data[1 + b / 8] >> (b % 8)) & 1;
            return size < 33 ? size : 33;
    }
}

bool IsSeparator(unsigned char b) { return b >= 1 && b <= 32; }

// Calls f(position, length) for each character of text.
template <typename F>
void ForEachChar(std::string_view text, F f) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = CharLengthAt(text, pos, TableLead);
        f(pos, n);
        pos += n;
    }
}

// A character of text that starts with a byte test accepts; a single-byte one
// only, or any. (The splitter looks at the byte where a character starts, so a
// quote or a blank that a table makes a lead byte still ends an argument; the
// folder of a path ends only at a delimiter that is a character of its own.)
bool HasChar(std::string_view text, bool (*test)(unsigned char), bool singleOnly) {
    bool found = false;
    ForEachChar(text, [&](std::size_t pos, std::size_t n) {
        found = found || ((n == 1 || !singleOnly) && test(static_cast<unsigned char>(text[pos])));
    });
    return found;
}

bool IsQuote(unsigned char b) { return b == '"'; }
bool IsPathDelimiter(unsigned char b) { return b == '\\' || b == ':'; }

// A byte that is neither a lead byte nor a separator nor a quote, for a program name.
int PlainByte() {
    for (int b = 'a'; b <= 'z'; ++b)
        if (!gLead[b]) return b;
    return -1;
}

void CheckFolder(std::string_view path) {
    const std::string folder = ExtractFilePath(path, TableLead);
    Check(path.starts_with(folder));
    Check(!HasChar(path.substr(folder.size()), IsPathDelimiter, true));
    if (folder.empty()) return;
    // The folder ends at a delimiter that is a character of its own, not a second byte.
    std::size_t last = 0, lastLength = 0;
    ForEachChar(folder, [&](std::size_t pos, std::size_t n) { last = pos, lastLength = n; });
    Check(lastLength == 1 && IsPathDelimiter(static_cast<unsigned char>(folder[last])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t used = PickTable(data, size);
    const std::string_view line(reinterpret_cast<const char*>(data + used), size - used);

    const CommandLine command(line, "C:\\Quillmar\\QuillmarUpdate.exe", TableLead);
    const int count = command.ParamCount();
    Check(count >= 0 && static_cast<std::size_t>(count) <= line.size() / 2 + 1);
    Check(command.ParamStr(0) == "C:\\Quillmar\\QuillmarUpdate.exe");
    Check(command.ParamStr(-1).empty() && command.ParamStr(count + 1).empty());

    bool rejoinable = true;
    std::string joined;
    const int name = PlainByte();
    int blank = -1;
    for (int b = 32; b >= 1 && blank < 0; --b)
        if (!gLead[b]) blank = b;
    if (name < 0 || blank < 0) rejoinable = false;
    if (rejoinable) joined = static_cast<char>(name);
    std::size_t total = 0;
    for (int n = 1; n <= count; ++n) {
        const std::string arg = command.ParamStr(n);
        total += arg.size();
        Check(!arg.empty() && arg.find('\0') == std::string::npos);
        // No argument holds a quote: there is no escape for one.
        Check(!HasChar(arg, IsQuote, false));
        CheckFolder(arg);
        // An argument without a separator of its own, and that does not end in a
        // lead byte waiting for its second byte, reads back the same when joined with blanks.
        bool open = false;
        ForEachChar(arg, [&](std::size_t pos, std::size_t len) {
            open = len == 1 && gLead[static_cast<unsigned char>(arg[pos])];
        });
        if (HasChar(arg, IsSeparator, false) || open || gLead[static_cast<unsigned char>('"')])
            rejoinable = false;
        joined += static_cast<char>(blank);
        joined += arg;
    }
    Check(total <= line.size());

    if (rejoinable) {
        const CommandLine again(joined, "x", TableLead);
        Check(again.ParamCount() == count);
        for (int n = 1; n <= count; ++n) Check(again.ParamStr(n) == command.ParamStr(n));
    }
    return 0;
}
