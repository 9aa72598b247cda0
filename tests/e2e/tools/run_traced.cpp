// run_traced: starts a program under the debugger with an exact command line
// and records every debugger message it writes, byte for byte.
//
//   run_traced --exe <path> | --exe-file <file>   the program (lpApplicationName);
//                                                 a file holds the exact bytes
//              --line-file <file>                 the exact command-line bytes
//              --trace-file <out>                 one record per debugger message
//              --timeout-ms <n>                   the child is ended after this
//              [--cwd <dir>]                      the child's working folder
//              [--pid-file <out>]                 the child's process id, once it runs
//
// Exits with the child's exit code, 124 when it had to be ended, 125 when it
// could not be started. The command line comes from a file because a line
// typed at the shell is rebuilt by Wine from argv and is not exact.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/e2e/tools/framed_file.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "tests/e2e/tools/unique_handle.h"

namespace {

using quillmar::testing::ToolArguments;
using quillmar::testing::UniqueHandle;

constexpr int kTimedOut = 124;
constexpr int kNotStarted = 125;
// How long an ended child may take to report its end.
constexpr DWORD kEndGraceMs = 5000;

int Fail(const char* what) {
    std::fprintf(stderr, "run_traced: %s (error %lu)\n", what, GetLastError());
    return kNotStarted;
}

// Written under a temporary name and then renamed, so that a reader never
// sees half a number.
bool WriteProcessIdFile(const std::string& path, DWORD processId) {
    const std::string part = path + ".part";
    {
        UniqueHandle file(CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        const std::string text = std::to_string(processId);
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return false;
    }
    return MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// The message's bytes without its closing NUL (the reported length includes it).
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const std::size_t units = info.nDebugStringLength;
    const std::size_t unitSize = info.fUnicode ? 2 : 1;
    std::string raw(units * unitSize, '\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, info.lpDebugStringData, raw.data(), raw.size(), &got);
    raw.resize(got - got % unitSize);
    if (!info.fUnicode) {
        if (!raw.empty() && raw.back() == '\0') raw.pop_back();
        return raw;
    }
    // A wide message is recorded as an 8-bit debugger would see it.
    std::wstring wide(raw.size() / 2, L'\0');
    memcpy(wide.data(), raw.data(), wide.size() * 2);
    if (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 0, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

// Handles one debug event and lets the child go on. Returns the child's exit
// code once the child has ended.
std::optional<DWORD> HandleEvent(const DEBUG_EVENT& event, HANDLE process, HANDLE trace,
                                 bool& sawLoaderBreak) {
    DWORD continueStatus = DBG_CONTINUE;
    std::optional<DWORD> exitCode;
    switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            UniqueHandle{event.u.CreateProcessInfo.hFile};  // the image file: ours to close
            break;
        case LOAD_DLL_DEBUG_EVENT:
            UniqueHandle{event.u.LoadDll.hFile};  // the library file: ours to close
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            quillmar::testing::WriteRecords(trace, {ReadDebugString(process, event.u.DebugString)});
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is ours to swallow; everything else
            // is the child's own business.
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT &&
                !sawLoaderBreak) {
                sawLoaderBreak = true;
            } else {
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            break;
        default:
            break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolArguments args(argc, argv, {});
    const auto lineFile = args.get("--line-file");
    const auto traceFile = args.get("--trace-file");
    const auto timeoutMs = args.milliseconds("--timeout-ms");
    std::optional<std::string> exe = args.get("--exe");
    if (const auto exeFile = args.get("--exe-file"))
        exe = quillmar::testing::ReadWholeFile(*exeFile);
    if (!args.ok() || !lineFile || !traceFile || !timeoutMs || !exe) {
        std::fprintf(stderr,
                     "usage: run_traced --exe <path> | --exe-file <file> --line-file <file> "
                     "--trace-file <out> "
                     "--timeout-ms <n> [--cwd <dir>] [--pid-file <out>]\n");
        return kNotStarted;
    }
    std::optional<std::string> line = quillmar::testing::ReadWholeFile(*lineFile);
    if (!line) return Fail("cannot read the line file");

    DeleteFileA(traceFile->c_str());
    UniqueHandle trace = quillmar::testing::OpenRecordFile(*traceFile);
    if (!trace) return Fail("cannot create the trace file");

    const auto cwd = args.get("--cwd");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    line->push_back('\0');  // CreateProcessA may write into the line
    if (!CreateProcessA(exe->c_str(), line->data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, cwd ? cwd->c_str() : nullptr, &startup,
                        &info)) {
        return Fail("cannot start the program");
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (const auto pidFile = args.get("--pid-file")) WriteProcessIdFile(*pidFile, info.dwProcessId);

    const ULONGLONG deadline = GetTickCount64() + *timeoutMs;
    bool sawLoaderBreak = false;
    bool ended = false;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        DWORD waitMs = 0;
        if (!ended) {
            waitMs = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        } else {
            waitMs = kEndGraceMs;
        }
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, waitMs)) {
            if (ended) {
                std::fprintf(stderr, "run_traced: the ended program did not report its end\n");
                return kTimedOut;
            }
            std::fprintf(stderr, "run_traced: time-out after %lu ms, ending the program\n",
                         *timeoutMs);
            TerminateProcess(process.get(), kTimedOut);
            ended = true;
            continue;
        }
        const bool ours = event.dwProcessId == info.dwProcessId;
        const std::optional<DWORD> exitCode =
            HandleEvent(event, process.get(), trace.get(), sawLoaderBreak);
        if (ours && exitCode) return ended ? kTimedOut : static_cast<int>(*exitCode);
    }
}
