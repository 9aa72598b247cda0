#ifndef QUILLMAR_WINDOW_CONTROLS_FORM_H
#define QUILLMAR_WINDOW_CONTROLS_FORM_H

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "window_controls/layout.h"
#include "win32/unique_handle.h"
#include "window_controls/placement.h"

namespace quillmar {

// A borderless top-level window with its own modal message loop. The system
// handle is made by the constructor, on the calling thread, with the
// description's size, colour and font, and the window stays hidden until
// ShowModal. A close request only ends the modal display; the window and its
// handle live until the object is destroyed.
//
// On a screen of another density than the description's, or when its font
// turns out taller or shorter than the description's text height, the font is
// scaled with the density and every size and position with the font's
// measured text height.
class Form {
  public:
    explicit Form(const layout::Window& description);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_.get(); }  // of the form and of every control on it
    layout::Color FontColor() const { return fontColor_; }
    // From the description's pixels to this screen's.
    const quillmar::Scaling& Scaling() const { return scaling_; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);

    // Shows the window and handles the thread's messages until a close
    // request reaches the window (posted or sent, from any thread or process)
    // or the thread is told to quit; then hides it.
    void ShowModal();
    // True once the running (or last) modal display has ended.
    bool ModalEnded() const { return modalEnded_; }
    // Called on the window's thread at the moment the running modal display
    // ends, before the window is hidden.
    void SetModalEndHandler(std::function<void()> handler) { onModalEnd_ = std::move(handler); }

    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    // The form's own handler for one message number.
    void SetMessageHandler(UINT message, MessageHandler handler);

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void PaintBackground(HDC dc);
    void MoveTo(int left, int top);
    void EndModal();
    RECT WindowRect() const;

    HWND hwnd_ = nullptr;
    UniqueBrush background_;
    UniqueFont font_;
    bool modalRunning_ = false;
    layout::Color fontColor_;
    quillmar::Scaling scaling_;
    bool modalEnded_ = false;
    std::function<void()> onModalEnd_;
    std::map<UINT, MessageHandler> handlers_;
};

}  // namespace quillmar

#endif
