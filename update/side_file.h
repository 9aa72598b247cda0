#ifndef QUILLMAR_UPDATE_SIDE_FILE_H
#define QUILLMAR_UPDATE_SIDE_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "http/output_stream.h"

namespace quillmar {

// The side file and the size of a file: the download's only use of the file
// system, and its only code that differs between systems (side_file_win.cpp,
// side_file_posix.cpp).

// The download's side file: created or emptied, open for reading and writing
// and shared with nobody while it is open. The GET body is streamed into it.
class SideFile : public http::OutputStream {
  public:
    // Null when the file cannot be created or emptied (missing folder, held open elsewhere).
    static std::unique_ptr<SideFile> Create(const std::string& path);
    ~SideFile() override;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Throws std::runtime_error when the system does not take the bytes.
    void Write(const char* data, std::size_t size) override;
    // Closes the file now; closing again does nothing.
    void Close();

  private:
    // The system's file, a HANDLE or a descriptor; kClosed once it is closed.
    static constexpr std::intptr_t kClosed = -1;
    explicit SideFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// The size of a file in bytes, all 64 bits of it, for the size check: a side
// file of 4 GiB + 5 bytes must not pass for one of 5. 0 when there is no file
// (a folder does not count), -1 when it cannot be opened.
std::int64_t FullFileSizeOf(const std::string& fileName);
// The same, its low 32 bits.
inline std::int32_t FileSizeOf(const std::string& fileName) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(FullFileSizeOf(fileName)));
}

}  // namespace quillmar

#endif
