#ifndef QUILLMAR_WINDOW_CONTROLS_PROGRESS_BAR_H
#define QUILLMAR_WINDOW_CONTROLS_PROGRESS_BAR_H

#include <cstdint>

#include "window_controls/control.h"

namespace quillmar {

// A horizontal bar that fills Percent hundredths of its length (full at 100
// or more) in the highlight colour, the rest white.
class ProgressBar : public Control {
  public:
    using Control::Control;

    std::uint16_t Percent() const { return percent_; }
    // Stores a new value and draws it at once; the same value draws nothing.
    void SetPercent(std::uint16_t percent);

  protected:
    void Paint(HDC dc, const RECT& client) override;
    // PBM_GETPOS, from any thread or process: the Percent held.
    bool Answer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    std::uint16_t percent_ = 0;
};

}  // namespace quillmar

#endif
