#include "window_controls/visual_styles.h"

#include <windows.h>
// after windows.h, which it needs
#include <uxtheme.h>

namespace quillmar {
namespace {

// Version 6 of the common controls comes side by side: a program whose
// manifest asks for it runs in an activation context that sends comctl32.dll
// to that version. Which one a program gets does not change while it runs.
bool RunsWithCommonControls6() {
    static const bool redirected = [] {
        ACTCTX_SECTION_KEYED_DATA data = {};
        data.cbSize = sizeof data;
        return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                        L"comctl32.dll", &data) != FALSE;
    }();
    return redirected;
}

}  // namespace

bool VisualStylesInEffect() {
    return IsThemeActive() && IsAppThemed() && RunsWithCommonControls6();
}

}  // namespace quillmar
