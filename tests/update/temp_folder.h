/*
 * Gives a test a folder of its own on disk and reads or writes whole files in it. TempFolder
 * creates the folder when it is built and deletes it in its destructor, so files in it must be
 * closed before the object goes out of scope.
 */
#ifndef QUILLMAR_TESTS_UPDATE_TEMP_FOLDER_H
#define QUILLMAR_TESTS_UPDATE_TEMP_FOLDER_H

#include <windows.h>

#include <string>

namespace quillmar::testing {

// A fresh folder under the system's temporary folder, removed with what it holds.
class TempFolder {
  public:
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        // The process id keeps test runs side by side apart, the counter the folders within one
        // run.
        path_ = std::string(base) + "quillmar-download-" + std::to_string(GetCurrentProcessId()) +
                "-" + std::to_string(++counter) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((path_ + "*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                // Folders are skipped, "." and ".." among them. RemoveDirectoryA needs an empty
                // folder, so a test should put only plain files here.
                if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + name).c_str());
            } while (FindNextFileA(find, &entry));
            // An open search handle would keep the folder from being removed.
            FindClose(find);
        }
        RemoveDirectoryA(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending with "\".
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The whole content of a file, or "<missing>".
inline std::string ReadWholeFile(const std::string& path) {
    // Sharing lets the read succeed beside a handle still open for writing, if that one shares
    // reading.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace quillmar::testing

#endif
