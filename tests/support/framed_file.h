#ifndef QUILLMAR_TESTS_SUPPORT_FRAMED_FILE_H
#define QUILLMAR_TESTS_SUPPORT_FRAMED_FILE_H

// The record files of the test tools: each record is a 4-byte little-endian
// length followed by that many bytes, so that every byte (NUL, CR, LF, a
// trailing blank, any code page) reaches the reader unchanged.
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/unique_handle.h"
#include "tests/support/whole_file.h"

namespace quillmar::testing {

// Opens a record file for appending (created when missing), shared for reading.
inline UniqueHandle OpenRecordFile(const std::string& path) {
    return UniqueHandle(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

inline std::string EncodeRecord(std::string_view bytes) {
    std::string record(4, '\0');
    const auto n = static_cast<unsigned long>(bytes.size());
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    record.append(bytes);
    return record;
}

// Writes the records in one piece, so that a reader never sees only some of them.
inline bool WriteRecords(HANDLE file, std::initializer_list<std::string_view> records) {
    std::string bytes;
    for (std::string_view record : records) bytes += EncodeRecord(record);
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The process id that run_traced writes to its pid file; nothing until it is there.
inline std::optional<DWORD> ReadProcessId(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text || text->empty()) return std::nullopt;
    return static_cast<DWORD>(std::strtoul(text->c_str(), nullptr, 10));
}

// The records of a file; nothing when it cannot be read or ends inside a record.
inline std::optional<std::vector<std::string>> ReadRecords(const std::string& path) {
    const std::optional<std::string> content = ReadWholeFile(path);
    if (!content) return std::nullopt;
    std::vector<std::string> records;
    std::size_t pos = 0;
    while (pos < content->size()) {
        if (content->size() - pos < 4) return std::nullopt;
        std::size_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<std::size_t>(static_cast<unsigned char>((*content)[pos + i]))
                 << (8 * i);
        pos += 4;
        if (content->size() - pos < n) return std::nullopt;
        records.push_back(content->substr(pos, n));
        pos += n;
    }
    return records;
}

}  // namespace quillmar::testing

#endif
