// The side file over a Win32 file handle.
#include <windows.h>

#include <stdexcept>

#include "update/side_file.h"

namespace quillmar {

std::unique_ptr<SideFile> SideFile::Create(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<SideFile>(new SideFile(handle));
}

SideFile::~SideFile() { Close(); }

void SideFile::Write(const char* data, std::size_t size) {
    if (!handle_) throw std::runtime_error("side file closed");
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, nullptr) ||
            written == 0)
            throw std::runtime_error("side file write failed (error " +
                                     std::to_string(GetLastError()) + ")");
        data += written;
        size -= written;
    }
}

void SideFile::Close() {
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace quillmar
