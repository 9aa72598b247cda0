#ifndef QUILLMAR_WINDOW_CONTROLS_FORM_H
#define QUILLMAR_WINDOW_CONTROLS_FORM_H

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace quillmar {

// A top-level window with its own modal message loop. The system handle is
// made by the constructor, on the calling thread, and the window stays hidden
// until ShowModal. A close request only ends the modal display; the window
// and its handle live until the object is destroyed.
class Form {
  public:
    struct Style {
        int clientWidth;
        int clientHeight;
        COLORREF color;
        const char* caption;
        const char* fontName;  // the font of the form and of every control on it
        int fontHeight;
    };

    explicit Form(const Style& style);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }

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
    void MoveTo(int left, int top);
    void EndModal();
    RECT WindowRect() const;

    HWND hwnd_ = nullptr;
    HBRUSH background_ = nullptr;
    HFONT font_ = nullptr;
    bool modalRunning_ = false;
    bool modalEnded_ = false;
    std::function<void()> onModalEnd_;
    std::map<UINT, MessageHandler> handlers_;
};

}  // namespace quillmar

#endif
