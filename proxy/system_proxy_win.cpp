// Reads the system's HTTP proxy through WinINet, loaded for the one query and
// released right after it, so that a run without a proxy never keeps it.
#include <windows.h>
#include <wininet.h>

#include <memory>

#include "proxy/proxy_choice.h"
#include "proxy/system_proxy.h"
#include "proxy/system_proxy_internal_win.h"

namespace quillmar {
namespace system_proxy {

LibraryLoader Loader = {LoadLibraryA, GetProcAddress, FreeLibrary};

}  // namespace system_proxy

namespace {

bool ProxyCached = false;
TProxySetting CachedProxySetting;

constexpr char kLibraryName[] = "WININET.DLL";
constexpr char kQueryFunctionName[] = "InternetQueryOptionA";
constexpr DWORD kQueryBufferSize = 4096;

using QueryOptionFunction = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD);

// The loaded library, released when the call leaves, as its very last step.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(HMODULE library) : library_(library) {}
    ~LoadedLibrary() { system_proxy::Loader.Free(library_); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  private:
    HMODULE library_;
};

void KeepAnswer(const TProxySetting& setting) {
    ProxyCached = true;
    CachedProxySetting = setting;
}

// The query into buffer and the choice of the entry.
void QueryAndChoose(QueryOptionFunction query, unsigned char* buffer, const std::string& protocol,
                    TProxySetting& setting) {
    DWORD length = kQueryBufferSize;
    if (!query(nullptr, INTERNET_OPTION_PROXY, buffer, &length)) return;
    const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer);
    if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY) return;
    ChooseProxy(protocol, info->lpszProxy ? info->lpszProxy : "", setting);
}

}  // namespace

void GetSystemProxy(std::string Protocol, TProxySetting& Setting) {
    if (ProxyCached) {
        Setting = CachedProxySetting;
        return;
    }
    Setting = TProxySetting();
    // Without the library or its function nothing is kept: the next call tries again.
    const HMODULE library = system_proxy::Loader.Load(kLibraryName);
    if (!library) return;
    const LoadedLibrary loaded(library);
    const auto query = reinterpret_cast<QueryOptionFunction>(
        reinterpret_cast<void*>(system_proxy::Loader.Find(library, kQueryFunctionName)));
    if (!query) return;

    if (Protocol.empty()) Protocol = "http";
    const auto buffer = std::make_unique<unsigned char[]>(kQueryBufferSize);
    // Whatever the query gives, an error included, is the answer for the process.
    try {
        QueryAndChoose(query, buffer.get(), Protocol, Setting);
    } catch (...) {
        KeepAnswer(Setting);
        throw;
    }
    KeepAnswer(Setting);
}

namespace system_proxy {

bool IsCached() { return ProxyCached; }

void ForgetCached() {
    ProxyCached = false;
    CachedProxySetting = TProxySetting();
}

}  // namespace system_proxy
}  // namespace quillmar
