#ifndef QUILLMAR_TESTS_SUPPORT_MODULE_FOLDER_H
#define QUILLMAR_TESTS_SUPPORT_MODULE_FOLDER_H

#include <windows.h>

#include <string>

namespace quillmar::testing {

// The folder of the running executable, ending with "\": the tests and the
// programs they start all land in one folder of the build.
inline std::string ModuleFolder() {
    char path[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string module(path, n);
    return module.substr(0, module.find_last_of('\\') + 1);
}

}  // namespace quillmar::testing

#endif
