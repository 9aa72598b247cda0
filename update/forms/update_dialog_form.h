#ifndef QUILLMAR_UPDATE_FORMS_UPDATE_DIALOG_FORM_H
#define QUILLMAR_UPDATE_FORMS_UPDATE_DIALOG_FORM_H

// The fixed look of the download window and the stored settings of its HTTP
// client. Positions and sizes are in pixels of the client area at 96 dpi.

#include <windows.h>

#include <cstdint>

#include "window_controls/control.h"

namespace quillmar::update_dialog_form {

constexpr char kCaption[] = "UpdateDialog";
constexpr int kClientWidth = 220;
constexpr int kClientHeight = 80;
constexpr COLORREF kColor = RGB(255, 255, 255);

constexpr char kFontName[] = "Tahoma";
constexpr int kFontHeight = -11;

constexpr Bounds kProgress = {15, 33, 190, 15};
constexpr Bounds kProgressTotal = {15, 52, 190, 15};

constexpr Bounds kLabel = {10, 15, 200, 13};
// Kept as UTF-16 and turned into the ANSI code page when the window is made.
constexpr wchar_t kLabelCaption[] = L"Quillmar \uc5c5\ub370\uc774\ud2b8";

// The black frame; every panel carries the same caption.
constexpr COLORREF kPanelColor = RGB(0, 0, 0);
constexpr char kPanelCaption[] = "pnlTop";
constexpr Bounds kPanelTop = {0, 0, 220, 10};
constexpr Bounds kPanelBottom = {0, 70, 220, 10};
constexpr Bounds kPanelLeft = {0, 10, 10, 60};
constexpr Bounds kPanelRight = {210, 10, 10, 60};

// The HTTP client's request settings.
constexpr char kUserAgent[] = "Mozilla/3.0 (Quillmar Update)";
constexpr char kAccept[] = "text/html, */*";
constexpr std::int32_t kProxyPort = 0;

}  // namespace quillmar::update_dialog_form

#endif
