/*
 * Checks the two conversions of text to a 32-bit number against one shared table, so that they
 * cannot drift apart. ParseInt32 reports a bad text as nullopt, while StrToInt has to raise
 * EConvertError for the same rows.
 */
#include "proxy/integer_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillmar {
namespace {

struct NumberCase {
    std::string text;
    std::optional<std::int32_t> expected;  // nullopt: not a whole number
};

// Decimal values are held to the signed range, but hexadecimal ones may fill all 32 bits and are
// read as a bit pattern: "$80000000" is INT32_MIN and "$FFFFFFFF" is -1. The sign is applied
// afterwards, so "-$FFFFFFFF" gives 1. Leading zeros do not count towards overflow.
const NumberCase kCases[] = {
    {"8080", 8080},
    {"080", 80},
    {"0", 0},
    {"+80", 80},
    {"-80", -80},
    {"-0", 0},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"0002147483647", INT32_MAX},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$1F90", 8080},
    {"0x1F90", 8080},
    {"0X1f90", 8080},
    {"x1F90", 8080},
    {"X1F90", 8080},
    {"+$10", 16},
    {"-$10", -16},
    {"$7FFFFFFF", INT32_MAX},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"$000000001", 1},
    {"$100000000", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"+0x", std::nullopt},
    {"80.0", std::nullopt},
    {"80a", std::nullopt},
    {"1F90", std::nullopt},
    {"$1G", std::nullopt},
    {"0$1", std::nullopt},
    {"00x1", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {" 80", std::nullopt},
    {"80 ", std::nullopt},
    {"proxy", std::nullopt},
    {"//proxy:8080", std::nullopt},
    {"80;https=h2:443", std::nullopt},
};

TEST(ParseInt32, TakesSignedDecimalAndHexadecimalWithin32Bits) {
    for (const NumberCase& c : kCases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(ParseInt32(c.text), c.expected);
    }
    // The length is passed so that the code 0 stays in the text; a conversion that stopped there
    // would wrongly give 8.
    EXPECT_EQ(ParseInt32(std::string("8\0", 2)), std::nullopt);
}

TEST(StrToInt, RaisesTheConversionErrorNamingTheText) {
    for (const NumberCase& c : kCases) {
        SCOPED_TRACE("'" + c.text + "'");
        if (c.expected) {
            EXPECT_EQ(StrToInt(c.text), *c.expected);
            continue;
        }
        // A try block instead of EXPECT_THROW, since the message is checked as well; reaching the
        // line after the call is itself a failure.
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
        }
    }
}

}  // namespace
}  // namespace quillmar
