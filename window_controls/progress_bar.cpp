#include "window_controls/progress_bar.h"

#include <commctrl.h>

#include <algorithm>

namespace quillmar {

void ProgressBar::SetPercent(std::uint16_t percent) {
    if (percent == percent_) return;
    percent_ = percent;
    Redraw();
}

bool ProgressBar::Answer(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != PBM_GETPOS) return false;
    result = percent_;
    return true;
}

void ProgressBar::Paint(HDC dc, const RECT& client) {
    // A one-pixel frame round the fill area.
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FillRect(dc, &client, frame);
    DeleteObject(frame);
    RECT fill = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int width = fill.right - fill.left;
    RECT done = fill;
    done.right = fill.left + width * std::min<int>(percent_, 100) / 100;
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
}

}  // namespace quillmar
