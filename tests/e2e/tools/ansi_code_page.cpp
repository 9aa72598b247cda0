// ansi_code_page: prints the ANSI code page this process was given, so that
// the harness can check that each test's locale takes effect.
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("%u\n", GetACP());
    return 0;
}
