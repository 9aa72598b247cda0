#ifndef QUILLMAR_WINDOW_CONTROLS_TEXT_CONTROLS_H
#define QUILLMAR_WINDOW_CONTROLS_TEXT_CONTROLS_H

#include <string>

#include "window_controls/control.h"
#include "window_controls/layout.h"

namespace quillmar {

// The font a caption is drawn in, and its colour.
struct TextStyle {
    HFONT font;
    layout::Color color;
};

// A box with one line of 8-bit caption, cut off at the box's edges.
class CaptionedBox : public Control {
  public:
    enum class Background { Own, ParentUnderVisualStyles };

    CaptionedBox(HWND parent, Bounds bounds, TextStyle text, COLORREF color, std::string caption,
                 UINT textPlacement, Background background);
    const std::string& Caption() const { return caption_; }

  protected:
    void Paint(HDC dc, const RECT& client) override;

  private:
    TextStyle text_;
    COLORREF color_;
    std::string caption_;
    UINT textPlacement_;
    Background background_;
};

// Caption centred at the top of the box. Transparent while visual styles are
// in effect; otherwise the box is painted in its colour first.
class Label : public CaptionedBox {
  public:
    Label(HWND parent, Bounds bounds, TextStyle text, COLORREF color, std::string caption)
        : CaptionedBox(parent, bounds, text, color, std::move(caption), DT_CENTER | DT_TOP,
                       Background::ParentUnderVisualStyles) {}
};

// Caption centred both ways over the panel's colour.
class Panel : public CaptionedBox {
  public:
    Panel(HWND parent, Bounds bounds, TextStyle text, COLORREF color, std::string caption)
        : CaptionedBox(parent, bounds, text, color, std::move(caption), DT_CENTER | DT_VCENTER,
                       Background::Own) {}
};

}  // namespace quillmar

#endif
