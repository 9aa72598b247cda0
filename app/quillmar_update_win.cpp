// QuillmarUpdate: the updater of Quillmar. The main application starts it with
// triplets of (primary URL, fallback URL, file name); it downloads every file
// into a side file, then puts the new files in place and starts Quillmar.exe
// again. Everything here runs on the first thread, which is also the window's.
#include <windows.h>

#include <string>

#include "app/command_line.h"
#include "app/replacement.h"
#include "app/run_guard_win.h"
#include "app/update_lists.h"
#include "text/ansi_text_win.h"
#include "text/string_list.h"
#include "update/update_dialog_win.h"
#include "win32/module_path.h"

namespace quillmar {

StringList* FileList = nullptr;
StringList* UrlList = nullptr;
StringList* UrlList2 = nullptr;

std::string AppDir;
std::string ArgUrl;
std::string ArgUrl2;
std::string ArgFile;

namespace {

void TraceArguments(const CommandLine& args) {
    for (int n = 0; n <= args.ParamCount(); ++n) {
        std::string line = std::to_string(n) + ". " + args.ParamStr(n);
        OutputDebugStringA(line.c_str());
    }
}

// A name that leads out of the updater's folder, or that is another entry's
// side file, would lose or misplace files: such a run is refused as a whole.
bool FileNamesAreSafe() {
    StringList names;
    for (const std::string& entry : *FileList) {
        names.push_back(entry.substr(AppDir.size()));
        if (!IsFileNameInsideFolder(names.back(), SystemLeadByte)) return false;
    }
    return !NamesAnotherEntrysSideFile(names, SystemLeadByte, SystemUpperCase);
}

void Teardown() {
    delete FileList;
    FileList = nullptr;
    delete UrlList;
    UrlList = nullptr;
    delete UrlList2;
    UrlList2 = nullptr;
    delete UpdateDialog;
    UpdateDialog = nullptr;
}

void Run() {
    CommandLine args(GetCommandLineA(), ModuleFileName(), SystemLeadByte);
    TraceArguments(args);
    if (args.ParamCount() < kMinimumArgumentCount) return;

    AppDir = ExtractFilePath(args.ParamStr(0), SystemLeadByte);
    ReadTriplets(args, AppDir, {*FileList, *UrlList, *UrlList2}, {ArgUrl, ArgUrl2, ArgFile});

    // Refused before anything is downloaded or touched; the guard is held
    // until the replacement is over.
    if (!FileNamesAreSafe()) {
        ReportRefusedRun();
        return;
    }
    const RunGuard guard(AppDir);
    if (!guard.Held()) {
        ReportRefusedRun();
        return;
    }
    const bool updateOk = UpdateDialog->RunUpdate(*FileList, *UrlList, *UrlList2);
    HandleUpdateResult(updateOk, *FileList, AppDir, args.ParamStr(2), args.ParamStr(3));
}

}  // namespace
}  // namespace quillmar

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace quillmar;
    FileList = new StringList;
    UrlList = new StringList;
    UrlList2 = new StringList;
    try {
        UpdateDialog = new TUpdateDialog();
        Run();
    } catch (...) {
        Teardown();
        throw;
    }
    Teardown();
    return 0;
}
