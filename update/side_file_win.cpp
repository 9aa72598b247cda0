// The side file over a Win32 file handle, and the size check's look at a file.
#include <windows.h>

#include <stdexcept>
#include <utility>

#include "update/side_file.h"
#include "win32/unique_handle.h"

namespace quillmar {

std::unique_ptr<SideFile> SideFile::Create(const std::string& path) {
    // Share mode 0 makes every other open fail while this handle lives. FullFileSizeOf would then
    // return -1 for this path, so Close has to come before the size is checked.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<SideFile>(new SideFile(reinterpret_cast<std::intptr_t>(handle)));
}

SideFile::~SideFile() { Close(); }

void SideFile::Write(const char* data, std::size_t size) {
    if (handle_ == kClosed) throw std::runtime_error("side file closed");
    while (size > 0) {
        // WriteFile takes a 32-bit length, so a larger buffer goes out in pieces: 2.5 GiB is
        // offered as 1, 1 and 0.5 GiB.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // A success that wrote nothing is treated as a failure too, since size would not shrink
        // and the loop would not end.
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, chunk, &written, nullptr) ||
            written == 0)
            throw std::runtime_error("side file write failed (error " +
                                     std::to_string(GetLastError()) + ")");
        data += written;
        size -= written;
    }
}

std::int64_t FullFileSizeOf(const std::string& fileName) {
    const DWORD attributes = GetFileAttributesA(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    const UniqueHandle file(CreateFileA(fileName.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return -1;
    LARGE_INTEGER size;
    return GetFileSizeEx(file.get(), &size) ? size.QuadPart : -1;
}

void SideFile::Close() {
    if (handle_ == kClosed) return;
    // The field is marked closed first, and the local closes the handle on return. The
    // destructor's later Close then finds kClosed and does not close the handle twice.
    const UniqueHandle closing(reinterpret_cast<HANDLE>(std::exchange(handle_, kClosed)));
}

}  // namespace quillmar
