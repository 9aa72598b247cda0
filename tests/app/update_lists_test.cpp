/*
 * Checks how the updater's command line becomes parallel lists of download addresses and target
 * files, and which file names are acceptable. The first tests build a CommandLine, pass it through
 * ReadTriplets and compare the three lists and the three last-argument strings it fills in. The
 * others run tables of names through two checks: one name against the folder's bounds, and a whole
 * list for a name that equals another entry's side file, the name plus ".tmp". The lead byte test
 * passed to both checks decides whether a 0x5C byte is a delimiter.
 */
#include "app/update_lists.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/app/code_pages.h"
#ifdef _WIN32
#include "text/ansi_text_win.h"
#endif

namespace quillmar {
namespace {

// Arguments 1..n named by their number, so that entries show where they came from.
CommandLine NumberedArguments(int n) {
    // The program name comes first and is not counted, so n = 2 gives "upd.exe 1 2", and argument
    // i has the text i.
    std::string line = "upd.exe";
    for (int i = 1; i <= n; ++i) line += " " + std::to_string(i);
    return CommandLine(line, "C:\\Q\\upd.exe", NoLeadBytes);
}

// Entry i, counted from 1, takes arguments 3i, 3i+1 and 3i+2; arguments 1 and 2 belong to no
// entry. With N = 7 the second entry is 6, 7 and a missing 8, so its file is the bare folder. With
// N = 6 or 9 the last argument would be an address without its second one, and it starts no entry.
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
        // The two groups differ in order: files come first among the lists but last among the
        // strings. The members of each group have one type here, so a swap would still compile and
        // show up only in the expectations below.
        ReadTriplets(NumberedArguments(c.n), "C:\\Q\\", {files, urls, urls2},
                     {argUrl, argUrl2, argFile});
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(urls2, c.urls2);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(argUrl, c.lastUrl);
        EXPECT_EQ(argUrl2, c.lastUrl2);
        // This is the bare argument, without the folder that the list entry has. For N = 7 it must
        // end up empty rather than keep the 5 of the entry before.
        EXPECT_EQ(argFile, c.lastFile);
        // The division rounds down: N = 8 gives 7 / 3 = 2 entries, and N = 10 gives 9 / 3 = 3.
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
    // A repeated triplet stays in all three lists, so one index still picks out the parts of one
    // entry.
    EXPECT_EQ(files, (StringList{"C:\\Q\\f.dll", "C:\\Q\\f.dll", "C:\\Q\\sub\\g.dat"}));
    EXPECT_EQ(urls, (StringList{"http://a/f", "http://a/f", "u1"}));
    EXPECT_EQ(urls2, (StringList{"http://b/f", "http://b/f", "u2"}));
}

TEST(ReadTripletsTest, AnEmptyPairShiftsTheTriplets) {
    // The caller meant an empty argument 1; the quotes give none, so everything moves down.
    CommandLine args("upd.exe \"\" two u1 u2 f1 u3", "C:\\Q\\upd.exe", NoLeadBytes);
    // The values below hold only for five arguments, (5 - 1) / 3 = 1 entry, so the test stops here
    // on another count.
    ASSERT_EQ(args.ParamCount(), 5);
    StringList files, urls, urls2;
    std::string a, b, c;
    ReadTriplets(args, "C:\\Q\\", {files, urls, urls2}, {a, b, c});
    EXPECT_EQ(urls, (StringList{"u2"}));
    EXPECT_EQ(urls2, (StringList{"f1"}));
    EXPECT_EQ(files, (StringList{"C:\\Q\\u3"}));
}

// Names are judged step by step, not by where the path ends up: "sub\\.." is refused although it
// leads back to the folder itself. A device name counts in any case, in any step and with an
// extension, but only as the whole part before the first dot, so "Con.txt" fails while "my.con"
// and "COM10" pass.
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
        // Devices: the side file "COM1.tmp" would be the serial port.
        {"COM1", false, NoLeadBytes},
        {"nul", false, NoLeadBytes},
        {"Con.txt", false, NoLeadBytes},
        {"PRN.tar.gz", false, NoLeadBytes},
        {"aux. ", false, NoLeadBytes},
        {"NUL .dll", false, NoLeadBytes},
        {"sub\\aux", false, NoLeadBytes},
        {"lpt9\\x.dll", false, NoLeadBytes},
        {"com0", false, NoLeadBytes},
        {"sub/LPT1.log", false, NoLeadBytes},
        {"COM", true, NoLeadBytes},
        {"COM10", true, NoLeadBytes},
        {"LPTX", true, NoLeadBytes},
        {"console.dll", true, NoLeadBytes},
        {"xnul", true, NoLeadBytes},
        {"my.con", true, NoLeadBytes},
        {"sub\\auxiliary\\x.dll", true, NoLeadBytes},
        {"\x83\x5c"
         "CON",
         true, Cp932LeadByte},
    };
    for (const Case& c : cases) {
        // The trace shows only the name. The bytes 83 5C followed by "..\\x.dll" appear in two
        // rows with opposite results, and only the expected value tells those apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFileNameInsideFolder(c.name, c.leadByte), c.inside);
    }
}

// The ".tmp" is added to the name as written, before trailing dots are dropped for the comparison.
// So "x." has the side file "x..tmp" and does not clash with "x.tmp", while "x.tmp. ." does clash
// with the side file of "x".
TEST(FileNameCheckTest, ANameThatIsAnotherEntrysSideFileIsRefused) {
    struct Case {
        const char* name;
        StringList names;
        bool clash;
        // Rows that leave this out treat every byte as a character of its own.
        LeadByteTest leadByte = NoLeadBytes;
    } cases[] = {
        {"side file after its entry", {"x", "x.tmp"}, true},
        {"side file before its entry", {"x.tmp", "x"}, true},
        {"other case", {"Data\\x.dll", "data\\X.DLL.TMP"}, true},
        {"trailing dots and blanks", {"x", "x.tmp. ."}, true},
        {"trailing dots of a folder step", {"sub.\\x", "sub\\x.tmp"}, true},
        {"either delimiter, doubled, with a . step", {"sub/x", "sub\\\\.\\x.tmp"}, true},
        {"empty name: its side file is .tmp", {"", ".tmp"}, true},
        {"among others", {"a", "b", "c", "b.TMP"}, true},
        {"the same name twice is allowed", {"x", "x"}, false},
        {"x.tmp alone", {"x.tmp"}, false},
        {"another folder", {"x", "sub\\x.tmp"}, false},
        {"a side file of a side file is no clash", {"x", "x.tmp.tmp"}, false},
        {"x. has the side file x..tmp", {"x.", "x..tmp"}, true},
        {"x. is x, but its side file is not x.tmp", {"x.", "x.tmp"}, false},
        {"x.tmpx", {"x", "x.tmpx"}, false},
        {"a second byte 0x5C is no delimiter", {"\x83\x5cx", "\x83/x.tmp"}, false, Cp932LeadByte},
        {"a lone 0x5C is one", {"\x83\x5cx", "\x83/x.tmp"}, true, NoLeadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesAnotherEntrysSideFile(c.names, c.leadByte, AsciiUpperCase), c.clash);
    }
#ifdef _WIN32
    // The system's upper case also folds letters beyond ASCII (code page 1252 here).
    if (GetACP() == 1252) {
        // The two names differ in the case of E9 and C9 as well as in the ending, so they clash
        // only if the folding passed in maps one byte to the other.
        EXPECT_TRUE(NamesAnotherEntrysSideFile({"\xe9t\xe9", "\xc9T\xc9.tmp"}, NoLeadBytes,
                                               SystemUpperCase));
    }
#endif
}

}  // namespace
}  // namespace quillmar
