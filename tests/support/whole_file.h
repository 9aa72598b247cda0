#ifndef QUILLMAR_TESTS_SUPPORT_WHOLE_FILE_H
#define QUILLMAR_TESTS_SUPPORT_WHOLE_FILE_H

// Whole files read and written in one call. On Windows through the API, so
// that a file another program holds open for writing can still be read.
#ifdef _WIN32
#include <windows.h>

#include "win32/unique_handle.h"
#else
#include <fstream>
#include <iterator>
#endif

#include <optional>
#include <string>

namespace quillmar::testing {

#ifdef _WIN32

// The whole content of a file, or nothing when it cannot be read.
inline std::optional<std::string> ReadWholeFile(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return content;
}

// Replaces the file's content; false when not every byte was written.
inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

#else

inline std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

#endif

}  // namespace quillmar::testing

#endif
