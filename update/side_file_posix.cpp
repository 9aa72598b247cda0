// The side file over a POSIX file descriptor, and the size check's look at a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "update/side_file.h"

namespace quillmar {

std::unique_ptr<SideFile> SideFile::Create(const std::string& path) {
    // An existing file is emptied on opening, so bytes left by an earlier attempt never add to the
    // size measured later.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::unique_ptr<SideFile>(new SideFile(fd));
}

SideFile::~SideFile() { Close(); }

void SideFile::Write(const char* data, std::size_t size) {
    if (handle_ == kClosed) throw std::runtime_error("side file closed");
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), data, size);
        // The signal came before any byte was taken, so the same range is simply tried again.
        if (written < 0 && errno == EINTR) continue;
        // With size above 0, a result of 0 means no headway; it counts as a failure, or the loop
        // could spin forever.
        if (written <= 0)
            throw std::runtime_error("side file write failed (error " + std::to_string(errno) +
                                     ")");
        // A write may take only part: if 4 of 10 bytes went, the next round offers 6 from data +
        // 4.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::int64_t FullFileSizeOf(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Asked again on the open descriptor, so the size belongs to the file opened even if the path
    // was replaced after the first look.
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    return known ? static_cast<std::int64_t>(info.st_size) : -1;
}

void SideFile::Close() {
    if (handle_ != kClosed) {
        ::close(static_cast<int>(handle_));
        handle_ = kClosed;
    }
}

}  // namespace quillmar
