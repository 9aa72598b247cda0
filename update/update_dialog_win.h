#ifndef QUILLMAR_UPDATE_UPDATE_DIALOG_WIN_H
#define QUILLMAR_UPDATE_UPDATE_DIALOG_WIN_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/http_client.h"
#include "text/string_list.h"
#include "update/progress_hand_off.h"
#include "window_controls/form.h"
#include "window_controls/layout.h"
#include "window_controls/progress_bar.h"
#include "window_controls/text_controls.h"
#include "win32/unique_handle.h"

namespace quillmar {

// The worker's report of a finished file: WParam 0, LParam the file's index.
constexpr UINT WM_UPDATE_PROGRESS = WM_USER + 98;

// The download window: shown modally while the worker thread downloads every
// listed file with the window's HTTP client.
class TUpdateDialog : public Form {
  public:
    // Builds the window hidden, with its system handle and the components of
    // its layout, then runs its creation handler, FormCreate; an error that
    // leaves FormCreate is shown in the application's error box, and the
    // window is made all the same.
    TUpdateDialog();

    std::unique_ptr<ProgressBar> progress;       // the current file
    std::unique_ptr<ProgressBar> progressTotal;  // the whole update
    std::unique_ptr<Label> lbl1;
    http::HttpClient idhtp;
    std::unique_ptr<Panel> pnlTop;
    std::unique_ptr<Panel> pnlBottom;
    std::unique_ptr<Panel> pnlLeft;
    std::unique_ptr<Panel> pnlRight;
    const StringList* m_updateFileList = nullptr;  // the caller's lists, referred to only
    const StringList* m_updateUrlList = nullptr;
    const StringList* m_updateUrlList2 = nullptr;

    void FormCreate(TUpdateDialog* Sender);
    // Starts the worker, shows the window until the run ends and returns true
    // only when every file was downloaded. Returns only after the worker has ended.
    bool RunUpdate(const StringList& FileList, const StringList& UrlList,
                   const StringList& UrlList2);
    bool DownloadFile(const std::string& Url, const std::string& Url2, const std::string& FileName,
                      std::int32_t RetryCount);
    void idhtpRedirect(http::HttpClient& Sender, std::string& dest, std::int32_t& NumRedirect,
                       bool& Handled, std::string& VMethod);
    // On the worker, for every block of a reply body: the per-file figure, handed to the window.
    void idhtpWork(http::HttpClient& ASender, http::WorkMode AWorkMode, std::int32_t AWorkCount);
    LRESULT WMUpdateProgress(WPARAM wParam, LPARAM lParam);

    // How many per-file figures the worker has handed to the window; read once it has ended.
    std::uint64_t FigureHandOffs() const { return fileFigures_.HandOffs(); }

    // True once the modal display has ended before the worker stored its
    // outcome: the run has failed, and the worker stops before its next file.
    bool DisplayEnded() const { return run_.load() == RunState::EndedEarly; }
    // The worker calls this right after it has stored UpdateResult.
    void OutcomeStored();
    // The worker's last call: after it, the worker touches nothing of the window.
    void WorkerDone() { workerDone_.store(true); }

    // How the worker thread is started; CreateThread unless a test says otherwise.
    using ThreadStarter = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                          LPVOID, DWORD, LPDWORD);
    ThreadStarter StartThread = CreateThread;

  private:
    enum class RunState { Running, OutcomeStored, EndedEarly };

    void CreateComponent(const layout::Component& component, Bounds bounds);
    std::function<void()> CreationHandlerNamed(const char* name);

    void ApplyFileFigure(std::int64_t figure);
    void OnModalEnd();
    void WaitForWorker();
    void WaitForWorkerDone();

    ProgressHandOff fileFigures_;

    // Which came first, the worker's outcome or the end of the display: set
    // once, by whichever of the two threads gets there first.
    std::atomic<RunState> run_{RunState::Running};
    std::atomic<bool> workerDone_{false};
};

extern TUpdateDialog* UpdateDialog;
extern UniqueHandle UpdateThreadHandle;
extern std::int32_t CurrentFileIndex;
extern bool UpdateResult;

// The worker thread's routine.
DWORD WINAPI UpdateCompressThread(LPVOID Parameter);

}  // namespace quillmar

#endif
