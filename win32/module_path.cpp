/*
 * Reads the running executable's path from the system, growing the buffer until the path fits.
 */
#include "win32/module_path.h"

#include <windows.h>

namespace quillmar {

std::string ModuleFileName() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A failed call returns 0, which gives an empty path.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: try again with more room
    }
}

}  // namespace quillmar
