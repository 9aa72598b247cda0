/*
 * Gives a test a directory of its own for the lifetime of one object. The Windows branch builds a
 * name and clears the files through the API; the other branch lets mkdtemp choose the name and
 * removes the whole tree. Both store the path with its separator, so a file name can be appended
 * directly.
 */
#ifndef QUILLMAR_TESTS_SUPPORT_TEMP_FOLDER_H
#define QUILLMAR_TESTS_SUPPORT_TEMP_FOLDER_H

// A fresh folder under the system's temporary folder, removed with what it
// holds; the one place where the tests' folders differ between the systems.
#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>

#include <filesystem>
#endif

#include <string>

#include "tests/support/whole_file.h"

namespace quillmar::testing {

class TempFolder {
  public:
#ifdef _WIN32
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // The process id keeps test programs running side by side apart, the counter the folders
        // within one of them: "...-1234-1\", then "...-1234-2\".
        static int counter = 0;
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
                if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + name).c_str());
            } while (FindNextFileA(find, &entry));
            // Closed before the removal, since an open search keeps the directory in use.
            FindClose(find);
        }
        RemoveDirectoryA(path_.c_str());
    }
#else
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-download-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        // The path is empty when creation failed. The error code keeps remove_all from throwing
        // out of a destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
#endif
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending with the system's separator.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quillmar::testing

#endif
