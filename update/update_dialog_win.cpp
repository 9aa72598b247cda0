// The download window: a borderless 220 x 80 window with a caption and two
// progress bars, shown modally while the worker downloads the update.
#include "update/update_dialog_win.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "proxy/system_proxy.h"
#include "update/download_file.h"
#include "update/forms/update_dialog_form.h"
#include "update/progress_figures.h"
#include "update/screen_centre.h"
#include "window_controls/application.h"

namespace quillmar {

TUpdateDialog* UpdateDialog = nullptr;
UniqueHandle UpdateThreadHandle;
std::int32_t CurrentFileIndex = 0;
bool UpdateResult = false;

namespace form = update_dialog_form;

namespace {

constexpr int kThreadStartAttempts = 3;
constexpr DWORD kThreadStartPauseMs = 100;
// How often the window looks for a new per-file figure: often enough to look
// smooth, seldom enough that drawing never competes with the download.
constexpr UINT_PTR kFigureTimer = 1;
constexpr UINT kFigureTimerMs = 30;
constexpr DWORD kWorkerPollMs = 10;

// Handles every message that has arrived, sent ones included. A quit request
// has done its work once the display has ended.
void HandleWaitingMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The label's caption in the ANSI code page of this system; what it cannot
// show becomes its default character.
std::string ToAnsi(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string CaptionOf(const layout::Component& c) {
    if (c.wideCaption) return ToAnsi(c.wideCaption);
    return c.caption ? c.caption : "";
}

// The window's fields that the layout's components go into, by name.
template <typename T>
using Slot = std::pair<const char*, std::unique_ptr<T> TUpdateDialog::*>;

const Slot<ProgressBar> kBarFields[] = {
    {"progress", &TUpdateDialog::progress},
    {"progressTotal", &TUpdateDialog::progressTotal},
};
const Slot<Label> kLabelFields[] = {{"lbl1", &TUpdateDialog::lbl1}};
const Slot<Panel> kPanelFields[] = {
    {"pnlTop", &TUpdateDialog::pnlTop},
    {"pnlBottom", &TUpdateDialog::pnlBottom},
    {"pnlLeft", &TUpdateDialog::pnlLeft},
    {"pnlRight", &TUpdateDialog::pnlRight},
};

template <typename T, size_t N>
std::unique_ptr<T>& Field(TUpdateDialog& dialog, const Slot<T> (&fields)[N], const char* name) {
    for (const auto& [fieldName, field] : fields) {
        if (std::strcmp(fieldName, name) == 0) return dialog.*field;
    }
    throw std::logic_error(std::string("the window has no field for ") + name);
}

// The window's methods that the layout binds to its HTTP client's events, by name.
struct HttpHandler {
    const char* event;
    const char* handler;
    void (*bind)(TUpdateDialog& dialog);
};

const HttpHandler kHttpHandlers[] = {
    {"OnWork", "idhtpWork",
     [](TUpdateDialog& d) {
         d.idhtp.OnWork = [&d](http::HttpClient& sender, http::WorkMode mode, std::int32_t count) {
             d.idhtpWork(sender, mode, count);
         };
     }},
    {"OnRedirect", "idhtpRedirect",
     [](TUpdateDialog& d) {
         d.idhtp.OnRedirect = [&d](http::HttpClient& sender, std::string& dest,
                                   std::int32_t& numRedirect, bool& handled, std::string& method) {
             d.idhtpRedirect(sender, dest, numRedirect, handled, method);
         };
     }},
};

void BindHttpEvent(TUpdateDialog& dialog, const layout::EventBinding& binding) {
    for (const HttpHandler& h : kHttpHandlers) {
        if (std::strcmp(h.event, binding.event) == 0 &&
            std::strcmp(h.handler, binding.handler) == 0) {
            h.bind(dialog);
            return;
        }
    }
    throw std::logic_error(std::string("no handler ") + binding.handler + " for " + binding.event);
}

}  // namespace

TUpdateDialog::TUpdateDialog() : Form(form::kUpdateDialog) {
    idhtp.Request.UserAgent = form::kUserAgent;
    idhtp.Request.Accept = form::kAccept;
    idhtp.ProxyParams.ProxyPort = form::kProxyPort;
    idhtp.AllowCookies = true;

    // Every component's place at this screen's density, the aligned ones laid
    // along the edges of the client area.
    const auto components = form::kUpdateDialog.components;
    std::vector<Bounds> bounds;
    std::vector<layout::Align> aligns;
    for (const layout::Component& c : components) {
        bounds.push_back(Scaling()(c.bounds));
        aligns.push_back(c.align);
    }
    RECT client;
    GetClientRect(Handle(), &client);
    AlignControls(client.right, client.bottom, aligns, bounds);
    for (size_t i = 0; i < components.size(); ++i) CreateComponent(components[i], bounds[i]);

    SetMessageHandler(WM_UPDATE_PROGRESS,
                      [this](WPARAM w, LPARAM l) { return WMUpdateProgress(w, l); });
    // The worker's figures are picked up on this timer, whenever this thread
    // handles messages; the timer lives as long as the window.
    SetTimer(Handle(), kFigureTimer, kFigureTimerMs, nullptr);
    SetMessageHandler(WM_TIMER, [this](WPARAM id, LPARAM) {
        if (id == kFigureTimer) {
            if (auto figure = fileFigures_.Take()) ApplyFileFigure(*figure);
        }
        return LRESULT{0};
    });
    SetModalEndHandler([this] { OnModalEnd(); });
    RunCreationHandler(CreationHandlerNamed(form::kUpdateDialog.onCreate));
}

void TUpdateDialog::CreateComponent(const layout::Component& c, Bounds bounds) {
    const COLORREF color = (c.parentColor ? form::kUpdateDialog.color : c.color).Resolve();
    const TextStyle text = {Font(), FontColor()};
    switch (c.kind) {
        case layout::ComponentClass::ProgressBar: {
            auto& bar = Field(*this, kBarFields, c.name);
            bar = std::make_unique<ProgressBar>(Handle(), bounds);
            bar->SetPercent(c.percent);
            break;
        }
        case layout::ComponentClass::Label:
            Field(*this, kLabelFields, c.name) =
                std::make_unique<Label>(Handle(), bounds, text, color, CaptionOf(c));
            break;
        case layout::ComponentClass::Panel:
            Field(*this, kPanelFields, c.name) =
                std::make_unique<Panel>(Handle(), bounds, text, color, CaptionOf(c));
            break;
        case layout::ComponentClass::HttpClient:
            // The window's own client; the layout binds its events.
            if (std::strcmp(c.name, "idhtp") != 0) {
                throw std::logic_error(std::string("the window has no field for ") + c.name);
            }
            for (const layout::EventBinding& binding : c.events) BindHttpEvent(*this, binding);
            break;
    }
}

std::function<void()> TUpdateDialog::CreationHandlerNamed(const char* name) {
    if (std::strcmp(name, "FormCreate") != 0) {
        throw std::logic_error(std::string("no creation handler ") + name);
    }
    return [this] { FormCreate(this); };
}

void TUpdateDialog::FormCreate(TUpdateDialog*) {
    HDC dc = GetDC(GetDesktopWindow());
    if (dc) {
        int screenWidth = GetDeviceCaps(dc, HORZRES);
        int screenHeight = GetDeviceCaps(dc, VERTRES);
        SetLeft(CentredStart(screenWidth, Width()));
        SetTop(CentredStart(screenHeight, Height()));
        ReleaseDC(GetDesktopWindow(), dc);
    } else {
        SetLeft(100);
        SetTop(100);
    }
    idhtp.ReadTimeout = kTimeoutMs;
    idhtp.ConnectTimeout = kTimeoutMs;

    // Last, so that everything above stands whatever the system's settings say.
    TProxySetting ProxySetting;
    GetSystemProxy("http", ProxySetting);
    if (ProxySetting.Enabled) {
        idhtp.ProxyParams.ProxyServer = ProxySetting.Server;
        idhtp.ProxyParams.ProxyPort = ProxySetting.Port;
    }
}

bool TUpdateDialog::RunUpdate(const StringList& FileList, const StringList& UrlList,
                              const StringList& UrlList2) {
    m_updateFileList = &FileList;
    m_updateUrlList = &UrlList;
    m_updateUrlList2 = &UrlList2;

    DWORD threadId = 0;
    for (int attempt = 0; attempt < kThreadStartAttempts; ++attempt) {
        UpdateThreadHandle.reset(
            StartThread(nullptr, 0, UpdateCompressThread, nullptr, 0, &threadId));
        if (UpdateThreadHandle) break;
        Sleep(kThreadStartPauseMs);
    }
    if (!UpdateThreadHandle) return false;

    ShowModal();
    WaitForWorker();
    return run_.load() == RunState::OutcomeStored && UpdateResult;
}

void TUpdateDialog::OutcomeStored() {
    RunState running = RunState::Running;
    run_.compare_exchange_strong(running, RunState::OutcomeStored);
}

// The display has just ended, by the worker's close request or by any other.
// Unless the worker had stored its outcome by now, the run has failed: the
// worker stops at its next step and its request is cut short at once instead
// of running on to its end or to a time-out.
void TUpdateDialog::OnModalEnd() {
    RunState running = RunState::Running;
    if (run_.compare_exchange_strong(running, RunState::EndedEarly)) idhtp.Interrupt();
}

// Waits for the worker's end while this thread goes on handling the window's
// messages, so that a progress report the worker sends meanwhile never blocks it.
void TUpdateDialog::WaitForWorker() {
    const HANDLE worker = UpdateThreadHandle.get();
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_OBJECT_0 + 1) {
            HandleWaitingMessages();
            continue;
        }
        // The handle cannot be waited on, and the worker may still be at work:
        // it is neither closed nor trusted, and the worker's own word is waited for.
        UpdateThreadHandle.release();
        WaitForWorkerDone();
        return;
    }
    UpdateThreadHandle.reset();
}

void TUpdateDialog::WaitForWorkerDone() {
    while (!workerDone_.load()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kWorkerPollMs, QS_ALLINPUT);
        HandleWaitingMessages();
    }
}

bool TUpdateDialog::DownloadFile(const std::string& Url, const std::string& Url2,
                                 const std::string& FileName, std::int32_t RetryCount) {
    return quillmar::DownloadFile(idhtp, Url, Url2, FileName, RetryCount);
}

void TUpdateDialog::idhtpRedirect(http::HttpClient& Sender, std::string& dest,
                                  std::int32_t& NumRedirect, bool& Handled, std::string& VMethod) {
    quillmar::idhtpRedirect(Sender, dest, NumRedirect, Handled, VMethod);
}

void TUpdateDialog::idhtpWork(http::HttpClient&, http::WorkMode, std::int32_t AWorkCount) {
    if (auto figure = PerFileFigure(AWorkCount, DownloadTotalSize)) fileFigures_.Offer(*figure);
}

void TUpdateDialog::ApplyFileFigure(std::int64_t figure) {
    progress->SetPercent(PerFilePercent(figure));
    // A run of one file: the overall bar follows the file's.
    if (m_updateFileList && m_updateFileList->size() == 1)
        progressTotal->SetPercent(progress->Percent());
}

LRESULT TUpdateDialog::WMUpdateProgress(WPARAM, LPARAM lParam) {
    // The file's last figure first, whether or not the timer has picked it up yet.
    if (auto figure = fileFigures_.Take()) ApplyFileFigure(*figure);
    const auto files = static_cast<std::int32_t>(m_updateFileList ? m_updateFileList->size() : 0);
    // LParam is compared as the 32-bit signed index it was sent as.
    if (auto overall = OverallPercent(files, static_cast<std::int32_t>(lParam), CurrentFileIndex))
        progressTotal->SetPercent(*overall);
    return 0;
}

}  // namespace quillmar
