/*
 * Checks the small text functions for replacing a pattern and for cutting a text at a separator.
 * Both tables give much room to the edge cases: empty text, an empty pattern or separator, and one
 * longer than the text.
 */
#include "proxy/text_helpers.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct ReplaceCase {
    std::string s, oldPattern, newPattern, expected;
};

// After a match the search goes on behind it, so "aaa" with "aa" to "b" gives "ba". Inserted text
// is not searched again, or "a" to "aa" would never end. An empty pattern leaves the text
// unchanged.
const ReplaceCase kReplaceCases[] = {
    {"a b c", " ", ",", "a,b,c"},
    {"a  b", " ", ",", "a,,b"},
    {" a ", " ", ",", ",a,"},
    {"a b c", " ", "", "abc"},
    {"abab", "ab", "", ""},
    {"", " ", ",", ""},
    {"a b", "", ",", "a b"},
    {"aaa", "aa", "b", "ba"},
    {"aaaa", "aa", "b", "bb"},
    {"a", "a", "aa", "aa"},
    {"xyz", "y", "yy", "xyyz"},
    {"A", "a", "x", "A"},
    {"ab", "abc", "x", "ab"},
    // Bytes are bytes: a double-byte character is not a unit.
    {"\x81\x20\x82", " ", ",", "\x81,\x82"},
    {std::string("a\0b", 3), std::string("\0", 1), "-", "a-b"},
};

TEST(ReplaceString, ReplacesEveryOccurrenceFromLeftToRightWithoutOverlap) {
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE("'" + c.s + "' '" + c.oldPattern + "' -> '" + c.newPattern + "'");
        EXPECT_EQ(ReplaceString(c.s, c.oldPattern, c.newPattern), c.expected);
    }
}

struct SplitCase {
    std::string text, separator, before, after;
};

// Without a match both halves are the whole text, so "host" gives "host" twice, and a caller
// cannot tell this from "host:host". Later separators stay in the second half: "a:b:c" gives "a"
// and "b:c".
const SplitCase kSplitCases[] = {
    {"host:8080", ":", "host", "8080"},
    {"host", ":", "host", "host"},
    {"host:", ":", "host", ""},
    {":8080", ":", "", "8080"},
    {":", ":", "", ""},
    {"a:b:c", ":", "a", "b:c"},
    {"http=h:1", "=", "http", "h:1"},
    {"x=", "=", "x", ""},
    {"a::b", "::", "a", "b"},
    {"", ":", "", ""},
    {"host:8080", "", "host:8080", "host:8080"},
    {"ab", "abc", "ab", "ab"},
    {"HOST=h", "host", "HOST=h", "HOST=h"},  // case counts
};

TEST(TextBeforeAndAfter, SplitAtTheFirstSeparatorOrGiveTheWholeText) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE("'" + c.text + "' at '" + c.separator + "'");
        EXPECT_EQ(TextBefore(c.text, c.separator), c.before);
        EXPECT_EQ(TextAfter(c.text, c.separator), c.after);
    }
}

}  // namespace
}  // namespace quillmar
