/*
 * Checks CentredStart over a table of screen and window lengths, with even, odd, zero and negative
 * differences.
 */
#include "update/screen_centre.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Integer division in C++ drops the fraction; a right shift of -11 would give -6 instead.
TEST(CentredStartTest, HalvesTheDifferenceTruncatingTowardZero) {
    struct Case {
        int screen, window, expected;
    } cases[] = {
        {233, 220, 6},    // 13 gives 6
        {209, 220, -5},   // -11 gives -5, not -6
        {200, 220, -10},  // a screen narrower than the window
        {1024, 220, 402}, {768, 80, 344}, {220, 220, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " - " + std::to_string(c.window));
        EXPECT_EQ(CentredStart(c.screen, c.window), c.expected);
    }
}

}  // namespace
}  // namespace quillmar
