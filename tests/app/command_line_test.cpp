/*
 * Checks how a command line is cut into arguments and how the folder part of a path is found, both
 * under a selectable lead-byte rule. One table of lines and expected arguments drives two tests,
 * first as written and then with a NUL and more text behind each line. The remaining tests cover
 * argument 0, indexes outside the range and the folder of a path.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/app/code_pages.h"

namespace quillmar {
namespace {

// Leaves out argument 0, so a line that holds only a program name gives an empty vector.
std::vector<std::string> Arguments(const CommandLine& args) {
    std::vector<std::string> out;
    for (int n = 1; n <= args.ParamCount(); ++n) out.push_back(args.ParamStr(n));
    return out;
}

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> expected;  // arguments 1..N
    // Cases that name no rule run with every byte as a character of its own.
    LeadByteTest leadByte = NoLeadBytes;
};

// The lead-byte rule can change the count. Under Cp932LeadByte, 0x83 in "a\x83\x22 b c" takes 0x22
// with it, so the blanks separate and three arguments result. With NoLeadBytes the same 0x22 opens
// a quoted stretch that runs to the end, leaving the single argument "a\x83 b c".
const SplitCase kSplitCases[] = {
    {"empty line", "", {}},
    {"program name only", "upd.exe", {}},
    {"blanks after the name", "upd.exe   \t ", {}},
    {"plain words", "upd.exe a b c", {"a", "b", "c"}},
    {"runs of separators count once", "upd.exe a \t\r\n b", {"a", "b"}},
    {"every code 1 to 32 separates",
     std::string("upd.exe a\x01"
                 "b\x1f"
                 "c d"),
     {"a", "b", "c", "d"}},
    {"quoted program name", "\"C:\\Program Files\\upd.exe\" x", {"x"}},
    {"quoted blanks", "upd.exe \"a b\" c", {"a b", "c"}},
    {"touching stretches join", "upd.exe ab\"c d\"e", {"abc de"}},
    {"empty pair gives no argument", "upd.exe \"\" a", {"a"}},
    {"repeated empty pairs", "upd.exe \"\" \"\"\"\" a \"\"", {"a"}},
    {"empty pair inside an argument", "upd.exe a\"\"b", {"ab"}},
    {"unterminated quote runs to the end", "upd.exe \"a b", {"a b"}},
    {"lone quote at the end counts nothing", "upd.exe a \"", {"a"}},
    {"quoted blank alone", "upd.exe \" \" a", {" ", "a"}},
    {"backslash before the closing quote stays",
     "upd.exe \"C:\\dir\\\" next",
     {"C:\\dir\\", "next"}},
    {"backslash is ordinary", "upd.exe a\\\"b c\"", {"a\\b c"}},
    {"three quotes: pair skipped, then a stretch", "upd.exe \"\"\"a b\"", {"a b"}},
    {"cp949 bytes kept", "upd.exe \xc7\xd1\xb1\xdb x", {"\xc7\xd1\xb1\xdb", "x"}, Cp949LeadByte},
    // 0x83 0x22 is one character of code page 932 here, not a quote.
    {"second byte is not a quote", "upd.exe a\x83\x22 b c", {"a\x83\x22", "b", "c"}, Cp932LeadByte},
    {"second byte is not a separator", "upd.exe a\x81\x20 b", {"a\x81\x20", "b"}, Cp932LeadByte},
    {"second byte is not a closing quote",
     "upd.exe \"a\x83\x22 b\" c",
     {"a\x83\x22 b", "c"},
     Cp932LeadByte},
    {"same bytes without a lead-byte rule", "upd.exe a\x83\x22 b c", {"a\x83 b c"}},
    {"lead byte at the very end", "upd.exe a\x83", {"a\x83"}, Cp932LeadByte},
};

TEST(CommandLineTest, SplitsByTheTable) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        CommandLine args(c.line, "Z:\\upd.exe", c.leadByte);
        EXPECT_EQ(Arguments(args), c.expected);
    }
}

TEST(CommandLineTest, StopsAtANulByteAsTheSystemStringWould) {
    // GetCommandLineA hands over a C string: nothing after a NUL is part of it.
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        // The NUL is added by count, since appending the literal "\0" would stop at its terminator
        // and add nothing.
        CommandLine args(std::string(c.line) + std::string(1, '\0') + "ignored", "x", c.leadByte);
        EXPECT_EQ(Arguments(args), c.expected);
    }
}

TEST(CommandLineTest, ArgumentZeroIsTheModulePathWhateverTheLineSays) {
    CommandLine args("..\\relative\\UPD a b", "C:\\Apps\\Quillmar\\QuillmarUpdate.exe",
                     NoLeadBytes);
    EXPECT_EQ(args.ParamStr(0), "C:\\Apps\\Quillmar\\QuillmarUpdate.exe");
    EXPECT_EQ(args.ParamCount(), 2);
    EXPECT_EQ(args.ParamStr(2), "b");
    // With two arguments, 3 is the first index past the end; it gives empty text just as 100 and
    // -1 do.
    EXPECT_EQ(args.ParamStr(3), "");
    EXPECT_EQ(args.ParamStr(100), "");
    EXPECT_EQ(args.ParamStr(-1), "");
}

// The delimiter itself stays in the result, and a colon counts as one, so "C:QuillmarUpdate.exe"
// gives "C:". In "C:\\a\\b\x83\x5cu.exe" the 0x5c belongs to 0x83 under Cp932LeadByte, so the
// folder ends after "a\\"; with NoLeadBytes it ends at that 0x5c.
TEST(ExtractFilePathTest, KeepsEverythingUpToTheLastDelimiter) {
    struct Case {
        const char* path;
        const char* expected;
        LeadByteTest leadByte;
    } cases[] = {
        {"C:\\Apps\\Quillmar\\QuillmarUpdate.exe", "C:\\Apps\\Quillmar\\", NoLeadBytes},
        {"C:QuillmarUpdate.exe", "C:", NoLeadBytes},
        {"QuillmarUpdate.exe", "", NoLeadBytes},
        {"\\\\server\\share\\u.exe", "\\\\server\\share\\", NoLeadBytes},
        // "\x83\x5c" is one character of code page 932 whose second byte is "\".
        {"C:\\a\x83\x5c\\u.exe", "C:\\a\x83\x5c\\", Cp932LeadByte},
        {"C:\\a\\b\x83\x5cu.exe", "C:\\a\\", Cp932LeadByte},
        {"C:\\a\\b\x83\x5cu.exe", "C:\\a\\b\x83\x5c", NoLeadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path, c.leadByte), c.expected);
    }
}

}  // namespace
}  // namespace quillmar
