#ifndef QUILLMAR_WINDOW_CONTROLS_CONTROL_H
#define QUILLMAR_WINDOW_CONTROLS_CONTROL_H

#include <windows.h>

namespace quillmar {

struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};

// A child window that paints itself through Paint. Created with its parent,
// destroyed with the object.
class Control {
  public:
    Control(HWND parent, Bounds bounds);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Handle() const { return hwnd_; }

  protected:
    // Paints the whole client area into dc (an off-screen bitmap, copied in one step).
    virtual void Paint(HDC dc, const RECT& client) = 0;
    // Draws the control again now, before returning.
    void Redraw();
    // A message of the control's own: true when it was answered, with result set.
    virtual bool Answer(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // Paints what the parent shows behind the control into dc, for a control
    // that is transparent or not rectangular.
    void PaintParentBackground(HDC dc);
    // The system's visual style has changed, or been switched on or off.
    virtual void ThemeChanged() {}

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HWND hwnd_ = nullptr;
};

}  // namespace quillmar

#endif
