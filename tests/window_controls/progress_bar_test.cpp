/*
 * Checks the arithmetic behind the progress bar's drawing: the filled width for a percentage, and
 * the frame colour.
 */
#include "window_controls/progress_bar.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(ProgressBarFill, CoversItsShareRoundedDownAndNeverMoreThanTheArea) {
    struct Case {
        int width;
        std::uint16_t percent;
        int filled;
    };
    // 184 at 99 percent is 182.16, so 182 is filled. Percentages above 100, up to the type's limit
    // of 65535, fill the whole width.
    const Case cases[] = {
        {184, 0, 0},     {184, 1, 1},       {184, 50, 92}, {184, 99, 182}, {184, 100, 184},
        {184, 150, 184}, {184, 65535, 184}, {188, 50, 94}, {188, 33, 62},  {188, 100, 188},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilledWidth(c.width, c.percent), c.filled) << c.width << " at " << c.percent;
    }
}

TEST(ProgressBarFill, ClassicFrameIsTheButtonShadowLightenedBy30) {
    EXPECT_EQ(FlatFrameColor(RGB(166, 166, 166)), RGB(196, 196, 196));
    EXPECT_EQ(FlatFrameColor(RGB(128, 128, 128)), RGB(158, 158, 158));
    // Each channel is capped by itself: 240 and 230 stop at 255 while 0 becomes 30.
    EXPECT_EQ(FlatFrameColor(RGB(240, 0, 230)), RGB(255, 30, 255));  // at most 255
}

}  // namespace
}  // namespace quillmar
