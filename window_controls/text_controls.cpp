#include "window_controls/text_controls.h"

#include <utility>

#include "win32/unique_handle.h"
#include "window_controls/visual_styles.h"

namespace quillmar {

CaptionedBox::CaptionedBox(HWND parent, Bounds b, TextStyle text, COLORREF color,
                           std::string caption, UINT textPlacement, Background background)
    : Control(parent, b),
      text_(text),
      color_(color),
      caption_(std::move(caption)),
      textPlacement_(textPlacement),
      background_(background) {}

void CaptionedBox::Paint(HDC dc, const RECT& client) {
    if (background_ == Background::ParentUnderVisualStyles && VisualStylesInEffect()) {
        PaintParentBackground(dc);
    } else {
        const UniqueBrush brush(CreateSolidBrush(color_));
        FillRect(dc, &client, brush.get());
    }
    HGDIOBJ old = SelectObject(dc, text_.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text_.color.Resolve());
    RECT r = client;
    // Through the 8-bit interface: the caption is text of the ANSI code page.
    // Without DT_NOCLIP what does not fit is cut off at the box.
    DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
              textPlacement_ | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

}  // namespace quillmar
