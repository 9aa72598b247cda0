// hold_open: holds a file open with share mode 0 for a while, so that no other
// program can delete, move or open it meanwhile. A file held by a Linux process
// is not locked for Wine, so the tests lock files with this.
//
//   hold_open --path <file> --ms <n> [--ready-file <out>]
//
// The ready file is created once the file is held. Exits 0 after the time, or
// 1 when the file could not be opened, 3 on a usage error.
#include <windows.h>

#include <cstdio>

#include "tests/e2e/tools/tool_arguments.h"
#include "win32/unique_handle.h"

int main(int argc, char** argv) {
    using namespace quillmar::testing;
    using quillmar::UniqueHandle;
    const ToolArguments args(argc, argv, {});
    const auto path = args.get("--path");
    const auto ms = args.milliseconds("--ms");
    if (!args.ok() || !path || !ms) {
        std::fprintf(stderr, "usage: hold_open --path <file> --ms <n> [--ready-file <out>]\n");
        return 3;
    }
    UniqueHandle held(CreateFileA(path->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held) {
        std::fprintf(stderr, "hold_open: cannot open %s (error %lu)\n", path->c_str(),
                     GetLastError());
        return 1;
    }
    if (const auto ready = args.get("--ready-file")) {
        UniqueHandle marker(CreateFileA(ready->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    Sleep(*ms);
    return 0;
}
