#include "window_controls/text_controls.h"

#include <utility>

namespace quillmar {

CaptionedBox::CaptionedBox(HWND parent, Bounds b, HFONT font, COLORREF color, std::string caption,
                           UINT textPlacement)
    : Control(parent, b),
      font_(font),
      color_(color),
      caption_(std::move(caption)),
      textPlacement_(textPlacement) {}

void CaptionedBox::Paint(HDC dc, const RECT& client) {
    HBRUSH brush = CreateSolidBrush(color_);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r = client;
    DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
              textPlacement_ | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

}  // namespace quillmar
