#ifndef QUILLMAR_WINDOW_CONTROLS_LAYOUT_H
#define QUILLMAR_WINDOW_CONTROLS_LAYOUT_H

// The description of a form and its components that a form applies while it
// is constructed: each component's class and name, its stored values and the
// handlers bound to its events by name. What a record leaves out keeps the
// value its class gives it.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "window_controls/control.h"

namespace quillmar::layout {

// A colour as stored: a fixed one, or one of the system's colours, read when drawn.
struct Color {
    bool system;
    DWORD value;  // an RGB value, or a COLOR_* index
    COLORREF Resolve() const { return system ? GetSysColor(static_cast<int>(value)) : value; }
};
constexpr Color kWhite = {false, RGB(255, 255, 255)};
constexpr Color kBlack = {false, RGB(0, 0, 0)};
constexpr Color kWindowText = {true, COLOR_WINDOWTEXT};

enum class ComponentClass { ProgressBar, Label, Panel, HttpClient };

// Where a control is put along the edges of its parent's client area.
enum class Align { None, Top, Bottom, Left, Right };

struct Font {
    const char* name;
    int height;  // negative: the character height in pixels at the design density
    BYTE charset;
    Color color;
};

struct EventBinding {
    const char* event;    // "OnWork"
    const char* handler;  // the name of the form's method: "idhtpWork"
};

struct Component {
    ComponentClass kind;
    const char* name;
    Bounds bounds = {};  // in the parent's client area, at the design density
    Align align = Align::None;
    const char* caption = nullptr;         // 8-bit text, used as stored
    const wchar_t* wideCaption = nullptr;  // UTF-16, turned into the ANSI code page when read
    Color color = kWhite;
    bool parentColor = true;    // false: Color is the control's own
    std::uint16_t percent = 0;  // progress bars
    int tabOrder = -1;
    std::span<const EventBinding> events = {};
};

struct Window {
    const char* name;
    int left, top;  // design position
    const char* caption;
    int clientWidth, clientHeight;
    Color color;
    Font font;
    const char* onCreate;                   // the creation handler's name
    int pixelsPerInch;                      // the density the layout is made for
    int textHeight;                         // the font's text height at that density
    std::span<const Component> components;  // in the order they are created
};

}  // namespace quillmar::layout

#endif
