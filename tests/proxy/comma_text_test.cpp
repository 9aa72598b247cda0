/*
 * Runs SplitCommaText over a table of texts and compares the whole list of entries, so order,
 * count and empty entries all matter. Commas and control codes both separate entries, but
 * neighbouring commas give an empty entry while a run of control codes does not.
 */
#include "proxy/comma_text.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct SplitCase {
    const char* name;
    // A std::string, not a char pointer, so that a row can hold a code 0 with its length given.
    std::string text;
    StringList expected;
};

// The end of the text is the delicate part: "a," gives a last empty entry, but "a,\t" does not, as
// the comma is no longer the last character. An unclosed quote loses one character, so "\"abc"
// gives "ab".
const SplitCase kCases[] = {
    {"empty text", "", {}},
    {"only separator codes", " \t\r\n", {}},
    {"one entry", "proxy:8080", {"proxy:8080"}},
    {"commas", "a,b,c", {"a", "b", "c"}},
    {"neighbouring commas", "a,,b", {"a", "", "b"}},
    {"comma at the start", ",a", {"", "a"}},
    {"comma at the end", "a,", {"a", ""}},
    {"a lone comma", ",", {"", ""}},
    {"control codes separate without an entry",
     "a\tb\x01"
     "c",
     {"a", "b", "c"}},
    {"control codes around a comma", "a\t,\tb", {"a", "b"}},
    {"leading control codes are skipped", "\t\ta", {"a"}},
    {"a comma before trailing control codes is not last", "a,\t", {"a"}},
    {"quoted entry keeps commas and blanks", "\"a, b\",c", {"a, b", "c"}},
    {"doubled quotes stand for one", "\"a\"\"b\"", {"a\"b"}},
    {"text behind the closing quote starts the next entry", "\"a\"b", {"a", "b"}},
    {"unclosed quote: the rest less its last character", "\"abc", {"ab"}},
    {"unclosed quote with a doubled quote", "\"a\"\"b", {"a\""}},
    {"a lone quote", "\"", {""}},
    {"empty quoted entry", "\"\",a", {"", "a"}},
    {"a quote inside a plain entry is ordinary", "a\"b", {"a\"b"}},
    {"code 0 is an ordinary character", std::string("a\0b", 3), {std::string("a\0b", 3)}},
    {"bytes above 127 are ordinary", "\xb0\xa1,\xff", {"\xb0\xa1", "\xff"}},
};

TEST(SplitCommaText, GivesTheEntriesInTheOrderOfTheText) {
    for (const SplitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommaText(c.text), c.expected);
    }
}

}  // namespace
}  // namespace quillmar
