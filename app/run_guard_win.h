#ifndef QUILLMAR_APP_RUN_GUARD_WIN_H
#define QUILLMAR_APP_RUN_GUARD_WIN_H

#include <windows.h>

#include <string>

#include "win32/unique_handle.h"

namespace quillmar {

// At most one update run per installation folder at a time. Two runs in one
// folder would delete each other's side files and old files. The guard is a
// named mutex, which the system lets go of when its owner ends, crashed or not,
// so nothing stays locked; no file is written for it.
class RunGuard {
  public:
    // Tries once, without waiting: Held() tells whether this run may go on.
    explicit RunGuard(const std::string& appDir);
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool Held() const { return held_; }

  private:
    UniqueHandle mutex_;
    bool held_ = false;
};

// The mutex's name for a folder: one name for every spelling of the folder that
// the system takes for the same path (case, "/" or "\", "." and ".." steps,
// short names).
std::wstring RunGuardName(const std::string& folder);

}  // namespace quillmar

#endif
