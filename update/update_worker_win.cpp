// The worker thread: downloads every entry of the window's lists in order,
// reports each finished file to the window and closes the window at the end.
#include <string>

#include "update/update_dialog_win.h"
#include "update/write_log.h"

namespace quillmar {
namespace {

constexpr char kLog[] = "[UpdateCompressThread] ";

void Log(const std::string& text) { WriteLog(kLog + text); }

// The checks before the loop; false after logging the first that fails.
bool ListsUsable(const TUpdateDialog& dialog) {
    if (!dialog.m_updateFileList) {
        Log("Assigned(UpdateDialog.m_updateFileList Fail");
        return false;
    }
    if (!dialog.m_updateUrlList) {
        Log("Assigned(UpdateDialog.m_updateUrlList Fail");
        return false;
    }
    if (!dialog.m_updateUrlList2) {
        Log("Assigned(UpdateDialog.m_updateUrlList2 Fail");
        return false;
    }
    if (dialog.m_updateFileList->size() != dialog.m_updateUrlList->size() ||
        dialog.m_updateFileList->size() != dialog.m_updateUrlList2->size()) {
        Log("Count Fail");
        return false;
    }
    return true;
}

bool DownloadAll(TUpdateDialog& dialog, HWND window) {
    Log("update for Start");
    const auto n = static_cast<std::int32_t>(dialog.m_updateFileList->size());
    for (std::int32_t i = 0; i < n; ++i) {
        CurrentFileIndex = i;
        bool downloaded = false;
        try {
            const std::string& url = (*dialog.m_updateUrlList)[i];
            const std::string& url2 = (*dialog.m_updateUrlList2)[i];
            const std::string& file = (*dialog.m_updateFileList)[i];
            Log("URL  = " + url);
            Log("IRL2 = " + url2);
            Log("file = " + file);
            downloaded = dialog.DownloadFile(url, url2, file, 0);
        } catch (...) {
            Log("DownloadFile Except Fail");
            return false;
        }
        if (!downloaded) {
            Log("DownloadFile Fail");
            return false;
        }
        // A display that ended early counts as a window that is gone.
        if (!IsWindow(window) || dialog.DisplayEnded()) {
            Log("Form Close Fail");
            return false;
        }
        SendMessageA(window, WM_UPDATE_PROGRESS, 0, i);
    }
    Log("update for End");
    return true;
}

}  // namespace

DWORD WINAPI UpdateCompressThread(LPVOID) {
    Log("Start");
    TUpdateDialog& dialog = *UpdateDialog;
    const HWND window = dialog.Handle();
    const bool Success = ListsUsable(dialog) && DownloadAll(dialog, window);
    UpdateResult = Success;
    dialog.OutcomeStored();
    PostMessageA(window, WM_CLOSE, 0, 0);
    dialog.WorkerDone();
    return 0;
}

}  // namespace quillmar
