// The run guard: a named mutex per installation folder, taken without waiting.
#include "app/run_guard_win.h"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace quillmar {

namespace {

std::wstring Widen(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Calls a system function of the form f(in, buffer, size) -> needed length
// until the buffer is large enough; the input itself when it fails.
template <typename Call>
std::wstring Grown(const std::wstring& in, Call call) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD n = call(in.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return in;
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
    return in;
}

// The folder as the system compares paths: full, with long names, in the
// system's upper case (which is how NTFS folds names).
std::wstring FolderKey(const std::string& folder) {
    std::wstring key = Grown(Widen(folder), [](const wchar_t* in, wchar_t* out, DWORD size) {
        return GetFullPathNameW(in, size, out, nullptr);
    });
    key = Grown(key, [](const wchar_t* in, wchar_t* out, DWORD size) {
        return GetLongPathNameW(in, out, size);
    });
    if (key.empty() || key.back() != L'\\') key += L'\\';
    std::wstring upper(key.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(),
                                static_cast<int>(key.size()), upper.data(),
                                static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return n == static_cast<int>(upper.size()) ? upper : key;
}

}  // namespace

std::wstring RunGuardName(const std::string& folder) {
    // A kernel object's name holds no "\" and has a bounded length: the key
    // goes in as a 64-bit FNV-1a hash.
    std::uint64_t hash = 14695981039346656037ULL;
    for (wchar_t c : FolderKey(folder)) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ULL;
    }
    wchar_t hex[17];
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
    // Global: a run of another user in the same folder counts too.
    return std::wstring(L"Global\\QuillmarUpdate.") + hex;
}

RunGuard::RunGuard(const std::string& appDir) {
    mutex_.reset(CreateMutexW(nullptr, FALSE, RunGuardName(appDir).c_str()));
    // No handle (another user's guard, say): another run may be at work, so
    // this one stays out.
    if (!mutex_) return;
    // WAIT_ABANDONED: the last owner ended without letting go; its run is over.
    const DWORD wait = WaitForSingleObject(mutex_.get(), 0);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

RunGuard::~RunGuard() {
    if (held_) ReleaseMutex(mutex_.get());
}

}  // namespace quillmar
