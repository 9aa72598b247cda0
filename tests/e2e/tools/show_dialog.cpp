// show_dialog: builds the real download window, sets its two bars and shows it
// modally, so that a test can take screenshots of it.
//
//   show_dialog --progress <n> --total <n> --report <file> --quit-file <file>
//               --timeout-ms <n>
//
// Once the window has been shown and painted it writes a JSON report to
// --report: the window's place on the screen, each control's place in the
// window, the system's colours and settings as this process sees them, and
// reference pictures of the label's two possible captions drawn with the
// window's own font through the UTF-16 interface. The window is closed, as a
// close request from outside would close it, when --quit-file appears. Exits
// 0 after a close, 1 when the quit file did not come within --timeout-ms, 3 on
// a usage error. Carries the updater's manifest, so that visual styles apply
// as they do to the updater.
#include <windows.h>
// after windows.h, which it needs
#include <uxtheme.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/tools/tool_arguments.h"
#include "tests/support/whole_file.h"
#include "update/update_dialog_win.h"
#include "window_controls/visual_styles.h"

namespace {

using namespace quillmar;

constexpr UINT kPollMs = 20;

std::string Rect(HWND window, HWND relativeTo) {
    RECT r;
    GetWindowRect(window, &r);
    if (relativeTo) MapWindowPoints(nullptr, relativeTo, reinterpret_cast<POINT*>(&r), 2);
    char text[96];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    return text;
}

std::string Color(COLORREF c) {
    char text[32];
    std::snprintf(text, sizeof text, "[%d, %d, %d]", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The label's caption as the label would draw it, but from UTF-16 text: white
// box, window-text colour, centred at the top, one line. Pixels as hex RGB.
std::string Reference(HFONT font, const wchar_t* text, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT r = {0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    std::string hex;
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < width * height; ++i) {
        char p[8];
        std::snprintf(p, sizeof p, "%02x%02x%02x", pixels[4 * i + 2], pixels[4 * i + 1],
                      pixels[4 * i]);
        hex += p;
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return "\"" + hex + "\"";
}

std::string Report(TUpdateDialog& d) {
    HWND w = d.Handle();
    HDC screen = GetDC(nullptr);
    const int density = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT label;
    GetClientRect(d.lbl1->Handle(), &label);
    std::string j = "{\n";
    j += "\"window\": " + Rect(w, nullptr) + ",\n";
    j += "\"progress\": " + Rect(d.progress->Handle(), w) + ",\n";
    j += "\"progressTotal\": " + Rect(d.progressTotal->Handle(), w) + ",\n";
    j += "\"lbl1\": " + Rect(d.lbl1->Handle(), w) + ",\n";
    j += "\"pnlTop\": " + Rect(d.pnlTop->Handle(), w) + ",\n";
    j += "\"pnlBottom\": " + Rect(d.pnlBottom->Handle(), w) + ",\n";
    j += "\"pnlLeft\": " + Rect(d.pnlLeft->Handle(), w) + ",\n";
    j += "\"pnlRight\": " + Rect(d.pnlRight->Handle(), w) + ",\n";
    j += "\"screen\": [" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ", " +
         std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "],\n";
    j += "\"density\": " + std::to_string(density) + ",\n";
    j += "\"code_page\": " + std::to_string(GetACP()) + ",\n";
    j += std::string("\"visual_styles\": ") + (VisualStylesInEffect() ? "true" : "false") + ",\n";
    j += std::string("\"theme_active\": ") + (IsThemeActive() ? "true" : "false") + ",\n";

    j += "\"highlight\": " + Color(GetSysColor(COLOR_HIGHLIGHT)) + ",\n";
    j += "\"button_shadow\": " + Color(GetSysColor(COLOR_BTNSHADOW)) + ",\n";
    j += "\"window_text\": " + Color(GetSysColor(COLOR_WINDOWTEXT)) + ",\n";
    j += "\"label_size\": [" + std::to_string(label.right) + ", " + std::to_string(label.bottom) +
         "],\n";
    j += "\"reference_hangul\": " +
         Reference(d.Font(), L"Quillmar \uc5c5\ub370\uc774\ud2b8", label.right, label.bottom) +
         ",\n";
    j += "\"reference_question_marks\": " +
         Reference(d.Font(), L"Quillmar ????", label.right, label.bottom) + "\n";
    j += "}\n";
    return j;
}

bool WriteText(const std::string& path, const std::string& text) {
    // Written beside and renamed, so that a reader never sees half of it.
    const std::string part = path + ".part";
    return quillmar::testing::WriteWholeFile(part, text) &&
           MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string g_report, g_quitFile;
ULONGLONG g_deadline = 0;
bool g_reported = false, g_timedOut = false;

// Runs inside the modal loop: timer messages come only after every pending
// paint, so the first tick finds the window painted.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_reported) {
        g_reported = true;
        GdiFlush();
        if (!WriteText(g_report, Report(*UpdateDialog))) std::exit(2);
    }
    const bool quit = GetFileAttributesA(g_quitFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!quit && GetTickCount64() > g_deadline) g_timedOut = true;
    if (quit || g_timedOut) PostMessageA(UpdateDialog->Handle(), WM_CLOSE, 0, 0);
}

int Percent(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    const quillmar::testing::ToolArguments args(argc, argv, {});
    const auto progress = args.get("--progress");
    const auto total = args.get("--total");
    const auto report = args.get("--report");
    const auto quitFile = args.get("--quit-file");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    if (!args.ok() || !progress || !total || !report || !quitFile || !timeoutMs) {
        std::fprintf(stderr,
                     "usage: show_dialog --progress <n> --total <n> --report <file> --quit-file "
                     "<file> --timeout-ms <n>\n");
        return 3;
    }
    g_report = *report;
    g_quitFile = *quitFile;
    g_deadline = GetTickCount64() + *timeoutMs;

    UpdateDialog = new TUpdateDialog();
    UpdateDialog->progress->SetPercent(static_cast<std::uint16_t>(Percent(*progress)));
    UpdateDialog->progressTotal->SetPercent(static_cast<std::uint16_t>(Percent(*total)));
    const UINT_PTR timer = SetTimer(nullptr, 0, kPollMs, Tick);
    UpdateDialog->ShowModal();
    KillTimer(nullptr, timer);
    delete UpdateDialog;
    UpdateDialog = nullptr;
    return g_timedOut ? 1 : 0;
}
