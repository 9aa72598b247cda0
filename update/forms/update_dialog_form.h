#ifndef QUILLMAR_UPDATE_FORMS_UPDATE_DIALOG_FORM_H
#define QUILLMAR_UPDATE_FORMS_UPDATE_DIALOG_FORM_H

// The download window's layout, applied while the window is constructed, and
// the stored settings of its HTTP client. Positions and sizes are in pixels of
// the client area at 96 pixels per inch; the window scales them at other
// densities.
//
// The picture at 96 dpi: a black frame 10 pixels wide (the four panels) round
// a white area of 200 x 60; in it the caption box at y 15..27 and the two bars
// at y 33..47 and 52..66, x 15..204.

#include <windows.h>

#include <cstdint>

#include "window_controls/layout.h"

namespace quillmar::update_dialog_form {

using namespace layout;

// The four panels of the black frame differ only in their place. Every one
// shows the same caption; in the usual colour schemes it is black on black and
// cannot be seen.
constexpr Component FramePanel(const char* name, Bounds bounds, Align align, int tabOrder) {
    return {.kind = ComponentClass::Panel,
            .name = name,
            .bounds = bounds,
            .align = align,
            .caption = "pnlTop",
            .color = kBlack,
            .parentColor = false,
            .tabOrder = tabOrder};
}

constexpr EventBinding kHttpEvents[] = {
    {"OnWork", "idhtpWork"},
    {"OnRedirect", "idhtpRedirect"},
};

// In the order they are created.
constexpr Component kComponents[] = {
    {.kind = ComponentClass::ProgressBar,
     .name = "progress",
     .bounds = {15, 33, 190, 15},
     .percent = 0},
    {.kind = ComponentClass::ProgressBar,
     .name = "progressTotal",
     .bounds = {15, 52, 190, 15},
     .percent = 0},
    // Kept as UTF-16 and turned into the ANSI code page when the window is made.
    {.kind = ComponentClass::Label,
     .name = "lbl1",
     .bounds = {10, 15, 200, 13},
     .wideCaption = L"Quillmar \uc5c5\ub370\uc774\ud2b8"},
    FramePanel("pnlTop", {0, 0, 220, 10}, Align::Top, 0),
    FramePanel("pnlBottom", {0, 70, 220, 10}, Align::Bottom, 1),
    FramePanel("pnlLeft", {0, 10, 10, 60}, Align::Left, 2),
    FramePanel("pnlRight", {210, 10, 10, 60}, Align::Right, 3),
    {.kind = ComponentClass::HttpClient, .name = "idhtp", .events = kHttpEvents},
};

constexpr Window kUpdateDialog = {
    .name = "UpdateDialog",
    .left = 509,
    .top = 287,  // replaced by FormCreate
    .caption = "UpdateDialog",
    .clientWidth = 220,
    .clientHeight = 80,
    .color = kWhite,
    .font = {"Tahoma", -11, DEFAULT_CHARSET, kWindowText},
    .onCreate = "FormCreate",
    .pixelsPerInch = 96,
    .textHeight = 13,
    .components = kComponents,
};

// The HTTP client's request settings.
constexpr char kUserAgent[] = "Mozilla/3.0 (Quillmar Update)";
constexpr char kAccept[] = "text/html, */*";
constexpr std::int32_t kProxyPort = 0;

}  // namespace quillmar::update_dialog_form

#endif
