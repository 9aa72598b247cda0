/*
 * Checks the argument text built for a relaunch: UPDATE_OK and two values, each in quotes.
 */
#include "app/relaunch_line.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct RelaunchCase {
    const char* name;
    std::string arg2;
    std::string arg3;
    std::string expected;
};

const RelaunchCase kRelaunchCases[] = {
    {"plain values", "abc", "http://127.0.0.1/a.zip",
     "\"UPDATE_OK\" \"abc\" \"http://127.0.0.1/a.zip\""},
    {"blanks stay inside their quotes", "a b", " c ", "\"UPDATE_OK\" \"a b\" \" c \""},
    {"empty arguments", "", "", "\"UPDATE_OK\" \"\" \"\""},
    {"backslashes are not escaped", "C:\\dir\\", "\\\\host\\",
     "\"UPDATE_OK\" \"C:\\dir\\\" \"\\\\host\\\""},
    {"cp949 bytes unchanged", "\xc7\xd1\xb1\xdb", "x", "\"UPDATE_OK\" \"\xc7\xd1\xb1\xdb\" \"x\""},
};

TEST(RelaunchLineTest, QuotesUpdateOkAndBothArgumentsAsTheyAre) {
    for (const RelaunchCase& c : kRelaunchCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RelaunchLine(c.arg2, c.arg3), c.expected);
    }
}

}  // namespace
}  // namespace quillmar
