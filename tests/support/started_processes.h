#ifndef QUILLMAR_TESTS_SUPPORT_STARTED_PROCESSES_H
#define QUILLMAR_TESTS_SUPPORT_STARTED_PROCESSES_H

// Which processes a program started: told for certain, not waited for.
#include <windows.h>

#include <string>
#include <vector>

#include "win32/unique_handle.h"

namespace quillmar::testing {

// The full path of a process's image, in the ANSI code page; empty when the
// process cannot be asked (it has ended already, say).
inline std::string ImagePath(HANDLE process) {
    char path[MAX_PATH * 4] = {};
    DWORD size = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &size)) return {};
    return std::string(path, size);
}

// True for an image in the system's own folder: under Wine the first window
// of a desktop starts the desktop's process (explorer.exe) from whichever
// program shows it, and that is not the program's doing.
inline bool IsSystemImage(const std::string& path) {
    char folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return false;
    const std::string prefix = std::string(folder, n) + "\\";
    return path.size() > prefix.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.data(),
                          static_cast<int>(prefix.size()), prefix.data(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// The processes that this process starts from now on. This process joins a
// job whose every new member is reported on a completion port at its
// creation, before the call that created it returns.
class StartedProcesses {
  public:
    StartedProcesses() {
        static const Job job;
        port_ = job.port.get();
        Take();  // what came before is not ours to report
    }

    // The image path of every process started since the last call, system
    // processes left out; "" for one that ended before it could be asked.
    std::vector<std::string> Take() {
        std::vector<std::string> started;
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = nullptr;
        while (port_ && GetQueuedCompletionStatus(port_, &message, &key, &data, 0)) {
            const DWORD id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
            if (message != JOB_OBJECT_MSG_NEW_PROCESS || id == GetCurrentProcessId()) continue;
            UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
            const std::string image = process ? ImagePath(process.get()) : std::string();
            if (!IsSystemImage(image)) started.push_back(image);
        }
        return started;
    }

  private:
    struct Job {
        UniqueHandle job{CreateJobObjectA(nullptr, nullptr)};
        UniqueHandle port{CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)};
        Job() {
            JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{nullptr, port.get()};
            if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                         &link, sizeof link) ||
                !AssignProcessToJobObject(job.get(), GetCurrentProcess())) {
                port.reset();
            }
        }
    };

    HANDLE port_ = nullptr;
};

}  // namespace quillmar::testing

#endif
