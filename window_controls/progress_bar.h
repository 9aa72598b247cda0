#ifndef QUILLMAR_WINDOW_CONTROLS_PROGRESS_BAR_H
#define QUILLMAR_WINDOW_CONTROLS_PROGRESS_BAR_H

#include <windows.h>
// after windows.h, which it needs
#include <uxtheme.h>

#include <cstdint>

#include "window_controls/control.h"

namespace quillmar {

// A horizontal bar that fills Percent hundredths of its fill area from the
// left (all of it at 100 or more) in the highlight colour, the rest white,
// without text. While visual styles are in effect it stands on the style's
// progress-bar background, otherwise in a thin light-grey frame.
class ProgressBar : public Control {
  public:
    ProgressBar(HWND parent, Bounds bounds);
    ~ProgressBar() override;

    std::uint16_t Percent() const { return percent_; }
    // Stores a new value and draws it at once; the same value draws nothing.
    void SetPercent(std::uint16_t percent);

  protected:
    void Paint(HDC dc, const RECT& client) override;
    // PBM_GETPOS, from any thread or process: the Percent held.
    bool Answer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void ThemeChanged() override;

  private:
    void OpenTheme();

    std::uint16_t percent_ = 0;
    HTHEME theme_ = nullptr;  // null: the classic look
};

// The classic frame's colour: the button-shadow colour with each of its red,
// green and blue raised by 30, at most to 255.
COLORREF FlatFrameColor(COLORREF buttonShadow);

// How many of width pixels the fill covers at percent: the share rounded
// down, all of them at 100 or more.
int FilledWidth(int width, std::uint16_t percent);

}  // namespace quillmar

#endif
