// The form's scaling by the font's measured text height against the one the
// description was made for; each description here is made for the screen's own
// density, so that the density itself scales nothing.
#include <gtest/gtest.h>

#include "window_controls/form.h"

namespace quillmar {
namespace {

int ScreenDensity() {
    HDC screen = GetDC(nullptr);
    const int density = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return density;
}

layout::Window Described(int fontHeight, int textHeight) {
    return {.name = "test",
            .left = 0,
            .top = 0,
            .caption = "test",
            .clientWidth = 220,
            .clientHeight = 80,
            .color = layout::kWhite,
            .font = {"Tahoma", fontHeight, DEFAULT_CHARSET, layout::kWindowText},
            .onCreate = "",
            .pixelsPerInch = ScreenDensity(),
            .textHeight = textHeight,
            .components = {}};
}

int MeasuredTextHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

TEST(FormScaling, FollowsTheMeasuredTextHeight) {
    // Described with the text height the font really has: nothing is scaled.
    const int measured = MeasuredTextHeight(Form(Described(-11, 13)).Font());
    ASSERT_GT(measured, 0);
    {
        Form form(Described(-11, measured));
        EXPECT_EQ(form.Width(), 220);
        EXPECT_EQ(form.Height(), 80);
        EXPECT_EQ(form.Scaling()(100), 100);
    }
    // A font that turns out twice as tall as described: twice the size.
    {
        Form form(Described(-11, measured * 2));
        EXPECT_EQ(form.Width(), 110);
        EXPECT_EQ(form.Height(), 40);
        EXPECT_EQ(form.Scaling()(15), 8);  // 7.5, rounded
    }
}

}  // namespace
}  // namespace quillmar
