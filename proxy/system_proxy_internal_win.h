#ifndef QUILLMAR_PROXY_SYSTEM_PROXY_INTERNAL_WIN_H
#define QUILLMAR_PROXY_SYSTEM_PROXY_INTERNAL_WIN_H

// What the proxy reader takes from the system, so that tests can put a
// WinINet of their own in its place.

#include <windows.h>

namespace quillmar::system_proxy {

struct LibraryLoader {
    HMODULE(WINAPI* Load)(LPCSTR name);
    FARPROC(WINAPI* Find)(HMODULE library, LPCSTR name);
    BOOL(WINAPI* Free)(HMODULE library);
};

// LoadLibraryA, GetProcAddress and FreeLibrary unless a test says otherwise.
extern LibraryLoader Loader;

// Whether an answer is kept, and a fresh start for the next test.
bool IsCached();
void ForgetCached();

}  // namespace quillmar::system_proxy

#endif
