// A stand-in for Quillmar.exe: records how it was started (the exact command
// line, then the working folder) into quillmar-started.bin beside itself, one
// pair of records per start, and ends.
#include <windows.h>

#include <string>

#include "tests/support/framed_file.h"
#include "tests/support/module_folder.h"

namespace {

std::string CurrentFolder() {
    std::string folder(GetCurrentDirectoryA(0, nullptr), '\0');
    folder.resize(GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace quillmar::testing;
    using quillmar::UniqueHandle;
    UniqueHandle file = OpenRecordFile(ModuleFolder() + "quillmar-started.bin");
    if (!file) return 1;
    return WriteRecords(file.get(), {GetCommandLineA(), CurrentFolder()}) ? 0 : 1;
}
