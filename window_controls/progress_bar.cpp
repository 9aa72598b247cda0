/*
 * Draws a horizontal percentage bar, in the system's visual style when that is in effect and with
 * a flat frame otherwise. SetPercent stores a new value and repaints at once; Paint lays
 * background, white fill area and highlighted part over one another. The theme handle is opened at
 * construction, reopened when the style changes and closed with the object.
 */
#include "window_controls/progress_bar.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/unique_handle.h"
#include "window_controls/visual_styles.h"

namespace quillmar {
namespace {

constexpr wchar_t kThemeClass[] = L"PROGRESS";
constexpr int kBarPart = 1;       // PP_BAR: the horizontal bar's background
constexpr int kThemedInset = 3;   // from the style's background to the fill area
constexpr int kClassicInset = 1;  // the one-pixel frame
constexpr int kFrameLightening = 30;

}  // namespace

COLORREF FlatFrameColor(COLORREF shadow) {
    auto lighter = [](int channel) {
        // The cap keeps a bright channel from wrapping: 240 becomes 255, not 14.
        return static_cast<BYTE>(std::min(channel + kFrameLightening, 255));
    };
    return RGB(lighter(GetRValue(shadow)), lighter(GetGValue(shadow)), lighter(GetBValue(shadow)));
}

// Values above 100 count as 100, and the division rounds down: 33 percent of 50 pixels gives 16.
int FilledWidth(int width, std::uint16_t percent) {
    return width * std::min<int>(percent, 100) / 100;
}

ProgressBar::ProgressBar(HWND parent, Bounds bounds) : Control(parent, bounds) { OpenTheme(); }

ProgressBar::~ProgressBar() {
    if (theme_) CloseThemeData(theme_);
}

void ProgressBar::OpenTheme() {
    if (theme_) CloseThemeData(theme_);
    // A null theme_ makes Paint use the flat frame.
    theme_ = VisualStylesInEffect() ? OpenThemeData(Handle(), kThemeClass) : nullptr;
}

void ProgressBar::ThemeChanged() { OpenTheme(); }

void ProgressBar::SetPercent(std::uint16_t percent) {
    // An unchanged value costs no repaint.
    if (percent == percent_) return;
    percent_ = percent;
    Redraw();
}

bool ProgressBar::Answer(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != PBM_GETPOS) return false;
    // The stored value is returned as set, without the cap that drawing applies.
    result = percent_;
    return true;
}

void ProgressBar::Paint(HDC dc, const RECT& client) {
    RECT fill = client;
    if (theme_) {
        // The style's background may leave its corners to the window behind.
        PaintParentBackground(dc);
        DrawThemeBackground(theme_, dc, kBarPart, 0, &client, nullptr);
        InflateRect(&fill, -kThemedInset, -kThemedInset);
    } else {
        const UniqueBrush frame(CreateSolidBrush(FlatFrameColor(GetSysColor(COLOR_BTNSHADOW))));
        FillRect(dc, &client, frame.get());
        InflateRect(&fill, -kClassicInset, -kClassicInset);
    }
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT done = fill;
    done.right = fill.left + FilledWidth(fill.right - fill.left, percent_);
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
}

}  // namespace quillmar
