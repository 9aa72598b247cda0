#include "app/update_lists.h"

#include <gtest/gtest.h>

#include "tests/app/code_pages.h"

namespace quillmar {
namespace {

// Arguments 1..n named by their number, so that entries show where they came from.
CommandLine NumberedArguments(int n) {
    std::string line = "upd.exe";
    for (int i = 1; i <= n; ++i) line += " " + std::to_string(i);
    return CommandLine(line, "C:\\Q\\upd.exe", NoLeadBytes);
}

TEST(ReadTripletsTest, WorkedCounts) {
    struct Case {
        int n;
        StringList urls, urls2, files;
        const char *lastUrl, *lastUrl2, *lastFile;
    } cases[] = {
        {5, {"3"}, {"4"}, {"C:\\Q\\5"}, "3", "4", "5"},
        {6, {"3"}, {"4"}, {"C:\\Q\\5"}, "3", "4", "5"},
        {7, {"3", "6"}, {"4", "7"}, {"C:\\Q\\5", "C:\\Q\\"}, "6", "7", ""},
        {8, {"3", "6"}, {"4", "7"}, {"C:\\Q\\5", "C:\\Q\\8"}, "6", "7", "8"},
        {9, {"3", "6"}, {"4", "7"}, {"C:\\Q\\5", "C:\\Q\\8"}, "6", "7", "8"},
        {10, {"3", "6", "9"}, {"4", "7", "10"}, {"C:\\Q\\5", "C:\\Q\\8", "C:\\Q\\"}, "9", "10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        StringList files, urls, urls2;
        std::string argUrl, argUrl2, argFile;
        ReadTriplets(NumberedArguments(c.n), "C:\\Q\\", {files, urls, urls2},
                     {argUrl, argUrl2, argFile});
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(urls2, c.urls2);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(argUrl, c.lastUrl);
        EXPECT_EQ(argUrl2, c.lastUrl2);
        EXPECT_EQ(argFile, c.lastFile);
        EXPECT_EQ(files.size(), static_cast<std::size_t>((c.n - 1) / 3));
    }
}

TEST(ReadTripletsTest, KeepsOrderDuplicatesAndSubFolders) {
    CommandLine args(
        "upd.exe x y http://a/f http://b/f f.dll http://a/f http://b/f f.dll u1 u2 sub\\g.dat",
        "C:\\Q\\upd.exe", NoLeadBytes);
    StringList files, urls, urls2;
    std::string a, b, c;
    ReadTriplets(args, "C:\\Q\\", {files, urls, urls2}, {a, b, c});
    EXPECT_EQ(files, (StringList{"C:\\Q\\f.dll", "C:\\Q\\f.dll", "C:\\Q\\sub\\g.dat"}));
    EXPECT_EQ(urls, (StringList{"http://a/f", "http://a/f", "u1"}));
    EXPECT_EQ(urls2, (StringList{"http://b/f", "http://b/f", "u2"}));
}

TEST(ReadTripletsTest, AnEmptyPairShiftsTheTriplets) {
    // The caller meant an empty argument 1; the quotes give none, so everything moves down.
    CommandLine args("upd.exe \"\" two u1 u2 f1 u3", "C:\\Q\\upd.exe", NoLeadBytes);
    ASSERT_EQ(args.ParamCount(), 5);
    StringList files, urls, urls2;
    std::string a, b, c;
    ReadTriplets(args, "C:\\Q\\", {files, urls, urls2}, {a, b, c});
    EXPECT_EQ(urls, (StringList{"u2"}));
    EXPECT_EQ(urls2, (StringList{"f1"}));
    EXPECT_EQ(files, (StringList{"C:\\Q\\u3"}));
}

TEST(FileNameCheckTest, OnlyNamesInsideTheFolderPass) {
    struct Case {
        const char* name;
        bool inside;
        LeadByteTest leadByte;
    } cases[] = {
        {"Quillmar.dll", true, NoLeadBytes},
        {"", true, NoLeadBytes},
        {"sub\\x.dll", true, NoLeadBytes},
        {"sub/x.dll", true, NoLeadBytes},
        {"a..b.dll", true, NoLeadBytes},
        {".\\x.dll", true, NoLeadBytes},
        {".hidden", true, NoLeadBytes},
        {"sub\\..x", true, NoLeadBytes},
        {"\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae.dat", true, Cp949LeadByte},
        {"\x83\x5cx.dll", true, Cp932LeadByte},  // the 0x5C is a second byte, not a delimiter
        {"..\\x.dll", false, NoLeadBytes},
        {"../x.dll", false, NoLeadBytes},
        {"sub\\..\\..\\x.dll", false, NoLeadBytes},
        {"sub\\..", false, NoLeadBytes},
        {"..", false, NoLeadBytes},
        {"...\\x.dll", false, NoLeadBytes},
        {".. \\x.dll", false, NoLeadBytes},
        {"\\Windows\\x.dll", false, NoLeadBytes},
        {"/etc/x", false, NoLeadBytes},
        {"\\\\server\\share\\x.dll", false, NoLeadBytes},
        {"C:\\Windows\\x.dll", false, NoLeadBytes},
        {"C:x.dll", false, NoLeadBytes},
        {"x.dll:stream", false, NoLeadBytes},
        {"\x83\x5c..\\x.dll", true, Cp932LeadByte},  // one step "\x83\x5c..", not ".."
        {"\x83\x5c..\\x.dll", false, NoLeadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFileNameInsideFolder(c.name, c.leadByte), c.inside);
    }
}

}  // namespace
}  // namespace quillmar
