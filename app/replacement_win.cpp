// Puts the downloaded files in place and starts Quillmar.exe again, or tells
// the user that the update failed. Runs on the first thread after the download
// window has closed, so no side file is open any more.
#include "app/replacement.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include "app/failure_messages.h"
#include "app/relaunch_line.h"

namespace quillmar {

std::string TmpFilePath;

namespace {

// Gives the files that the download has just closed a moment to settle before
// they are deleted and renamed.
constexpr DWORD kPauseBeforeReplacingMs = 500;

constexpr char kSideFileSuffix[] = ".tmp";
constexpr char kMainApplication[] = "Quillmar.exe";

// Only a path whose attributes can be read and do not mark a folder is a file;
// an unreadable one counts as absent.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void ShowFailure(const char* message) { MessageBoxA(nullptr, message, kFailureCaption, MB_OK); }

// A side file that is missing or cannot be deleted is passed over.
void DeleteSideFiles(const StringList& fileList) {
    for (const std::string& entry : fileList) DeleteFileA((entry + kSideFileSuffix).c_str());
}

// Stops at the first old file that cannot be deleted, without a retry and
// without touching its attributes; the files deleted before it stay deleted.
bool DeleteOldFiles(const StringList& fileList) {
    for (const std::string& entry : fileList) {
        if (FileExists(entry) && !DeleteFileA(entry.c_str())) return false;
    }
    return true;
}

// MoveFileA never replaces, so an entry whose place is still taken keeps its
// new content in the side file; the other entries are moved all the same.
void MoveSideFiles(const StringList& fileList) {
    for (const std::string& entry : fileList) {
        TmpFilePath = entry + kSideFileSuffix;
        MoveFileA(TmpFilePath.c_str(), entry.c_str());
    }
}

void Relaunch(const std::string& appDir, const std::string& arg2, const std::string& arg3) {
    const std::string program = appDir + kMainApplication;
    const std::string parameters = RelaunchLine(arg2, arg3);
    ShellExecuteA(nullptr, "open", program.c_str(), parameters.c_str(), appDir.c_str(), SW_SHOW);
}

}  // namespace

void HandleUpdateResult(bool updateOk, const StringList& fileList, const std::string& appDir,
                        const std::string& arg2, const std::string& arg3) {
    if (!updateOk) {
        DeleteSideFiles(fileList);
        ShowFailure(kRunFailedMessage);
        return;
    }
    Sleep(kPauseBeforeReplacingMs);
    if (!DeleteOldFiles(fileList)) {
        ShowFailure(kDeleteFailedMessage);
        return;
    }
    MoveSideFiles(fileList);
    Relaunch(appDir, arg2, arg3);
}

void ReportRefusedRun() { ShowFailure(kRunFailedMessage); }

}  // namespace quillmar
