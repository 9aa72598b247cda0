// run_traced: starts a program under the debugger with an exact command line
// and records every debugger message it writes, byte for byte, and every
// process it starts.
//
//   run_traced --exe <path> | --exe-file <file>   the program (lpApplicationName);
//                                                 a file holds the exact bytes
//              --line-file <file>                 the exact command-line bytes
//              --trace-file <out>                 one record per debugger message
//              --timeout-ms <n>                   the child is ended after this
//              [--cwd <dir>]                      the child's working folder
//              [--pid-file <out>]                 the child's process id, once it runs
//              [--children-file <out>]            one record per process the child
//                                                 (or one of its own) starts: its image path
//              [--elapsed-file <out>]             milliseconds from the child's first
//                                                 debugger message (its start, when it
//                                                 wrote none) to its end, once it has
//                                                 ended: its run without its loading
//              [--end-file <path>]                the child is ended as soon as this
//                                                 file exists, as a crash or a kill would
//
// The processes the child starts are debugged too, so each one's start is
// reported for certain (before the call that started it returns), and
// run_traced ends only when the child and all of them have ended: a record
// such a process writes is complete by then. Exits with the child's exit code,
// 124 when it (or one of its processes) had to be ended, 125 when it could not
// be started. The command line comes from a file because a line typed at the
// shell is rebuilt by Wine from argv and is not exact.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "tests/support/framed_file.h"
#include "tests/support/started_processes.h"
#include "tests/e2e/tools/tool_arguments.h"
#include "win32/unique_handle.h"

namespace {

using quillmar::testing::ImagePath;
using quillmar::testing::IsSystemImage;
using quillmar::testing::ToolArguments;
using quillmar::UniqueHandle;

constexpr int kTimedOut = 124;
constexpr int kNotStarted = 125;
// How long an ended child may take to report its end.
constexpr DWORD kEndGraceMs = 5000;
// How often the end file is looked for.
constexpr DWORD kEndFilePollMs = 20;

int Fail(const char* what) {
    std::fprintf(stderr, "run_traced: %s (error %lu)\n", what, GetLastError());
    return kNotStarted;
}

// Written under a temporary name and then renamed, so that a reader never
// sees half a number.
bool WriteNumberFile(const std::string& path, ULONGLONG number) {
    const std::string part = path + ".part";
    {
        UniqueHandle file(CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        const std::string text = std::to_string(number);
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return false;
    }
    return MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

// Every process being debugged: the child and what it started.
struct Debuggees {
    DWORD child = 0;
    std::set<DWORD> running;
    std::set<DWORD> pastLoaderBreak;
    std::optional<DWORD> childExitCode;
};

// Handles one debug event and lets its process go on.
void HandleEvent(const DEBUG_EVENT& event, HANDLE child, HANDLE trace, HANDLE children,
                 Debuggees& debuggees) {
    DWORD continueStatus = DBG_CONTINUE;
    const bool ours = event.dwProcessId == debuggees.child;
    switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: {
            UniqueHandle{event.u.CreateProcessInfo.hFile};  // the image file: ours to close
            const std::string image = ImagePath(event.u.CreateProcessInfo.hProcess);
            if (!ours && IsSystemImage(image)) {
                // Let go of it: it may outlive the program by far.
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                DebugActiveProcessStop(event.dwProcessId);
                return;
            }
            debuggees.running.insert(event.dwProcessId);
            if (!ours && children != INVALID_HANDLE_VALUE)
                quillmar::testing::WriteRecords(children, {image});
            break;
        }
        case LOAD_DLL_DEBUG_EVENT:
            UniqueHandle{event.u.LoadDll.hFile};  // the library file: ours to close
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            if (ours) {
                quillmar::testing::WriteRecords(trace,
                                                {ReadDebugString(child, event.u.DebugString)});
            }
            break;
        case EXCEPTION_DEBUG_EVENT:
            // Each loader's first breakpoint is ours to swallow; everything else
            // is the process's own business.
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT &&
                debuggees.pastLoaderBreak.insert(event.dwProcessId).second) {
                break;
            }
            continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            debuggees.running.erase(event.dwProcessId);
            if (ours) debuggees.childExitCode = event.u.ExitProcess.dwExitCode;
            break;
        default:
            break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
}

// Ends every process still being debugged.
void EndAll(const Debuggees& debuggees) {
    for (DWORD id : debuggees.running) {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
        if (process) TerminateProcess(process.get(), kTimedOut);
    }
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
                     "--timeout-ms <n> [--cwd <dir>] [--pid-file <out>] [--children-file <out>] "
                     "[--elapsed-file <out>] [--end-file <path>]\n");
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
    if (!CreateProcessA(exe->c_str(), line->data(), nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr,
                        cwd ? cwd->c_str() : nullptr, &startup, &info)) {
        return Fail("cannot start the program");
    }
    const ULONGLONG started = GetTickCount64();
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (const auto pidFile = args.get("--pid-file")) WriteNumberFile(*pidFile, info.dwProcessId);
    const auto endFile = args.get("--end-file");
    const auto elapsedFile = args.get("--elapsed-file");
    std::optional<ULONGLONG> firstMessage;

    UniqueHandle children;
    if (const auto childrenFile = args.get("--children-file")) {
        DeleteFileA(childrenFile->c_str());
        children = quillmar::testing::OpenRecordFile(*childrenFile);
        if (!children) return Fail("cannot create the children file");
    }

    const ULONGLONG deadline = started + *timeoutMs;
    Debuggees debuggees;
    debuggees.child = info.dwProcessId;
    debuggees.running.insert(info.dwProcessId);
    bool ended = false;
    while (!debuggees.running.empty()) {
        const ULONGLONG now = GetTickCount64();
        DWORD waitMs =
            ended ? kEndGraceMs : (now < deadline ? static_cast<DWORD>(deadline - now) : 0);
        if (endFile && !ended) waitMs = std::min(waitMs, kEndFilePollMs);
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, waitMs)) {
            if (ended) {
                std::fprintf(stderr, "run_traced: an ended program did not report its end\n");
                return kTimedOut;
            }
            if (endFile && GetTickCount64() < deadline) {
                if (!Exists(*endFile)) continue;
                std::fprintf(stderr, "run_traced: %s exists, ending the programs\n",
                             endFile->c_str());
            } else {
                std::fprintf(stderr, "run_traced: time-out after %lu ms, ending the programs\n",
                             *timeoutMs);
            }
            EndAll(debuggees);
            ended = true;
            continue;
        }
        const bool ours = event.dwProcessId == info.dwProcessId;
        if (ours && event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT && !firstMessage)
            firstMessage = GetTickCount64();
        if (ours && event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && elapsedFile)
            WriteNumberFile(*elapsedFile, GetTickCount64() - firstMessage.value_or(started));
        HandleEvent(event, process.get(), trace.get(),
                    children ? children.get() : INVALID_HANDLE_VALUE, debuggees);
    }
    if (ended || !debuggees.childExitCode) return kTimedOut;
    return static_cast<int>(*debuggees.childExitCode);
}
