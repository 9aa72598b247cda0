#ifndef QUILLMAR_WINDOW_CONTROLS_TEXT_CONTROLS_H
#define QUILLMAR_WINDOW_CONTROLS_TEXT_CONTROLS_H

#include <string>

#include "window_controls/control.h"

namespace quillmar {

// A box filled with its colour and one line of caption on it.
class CaptionedBox : public Control {
  public:
    CaptionedBox(HWND parent, Bounds bounds, HFONT font, COLORREF color, std::string caption,
                 UINT textPlacement);
    const std::string& Caption() const { return caption_; }

  protected:
    void Paint(HDC dc, const RECT& client) override;

  private:
    HFONT font_;
    COLORREF color_;
    std::string caption_;
    UINT textPlacement_;
};

// Caption centred at the top of the box.
class Label : public CaptionedBox {
  public:
    Label(HWND parent, Bounds bounds, HFONT font, COLORREF color, std::string caption)
        : CaptionedBox(parent, bounds, font, color, std::move(caption), DT_CENTER | DT_TOP) {}
};

// Caption centred both ways.
class Panel : public CaptionedBox {
  public:
    Panel(HWND parent, Bounds bounds, HFONT font, COLORREF color, std::string caption)
        : CaptionedBox(parent, bounds, font, color, std::move(caption), DT_CENTER | DT_VCENTER) {}
};

}  // namespace quillmar

#endif
