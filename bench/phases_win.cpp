// Where the time of one file goes under Wine, for scripts/bench --phases: the
// updater's own pieces (its window and HTTP client, the side file, the size
// check, the progress report) called in the order of a download, with a clock
// read between them. The timers live here, not in the updater.
//
//   bench_phases <list> <folder> [--show]
//
// <list> holds one "url name" per line. For every file, on a worker thread as
// in the updater: a bare connection to the server and its close, then the side
// file's creation, the HEAD, the GET into it, its close, the size check and the
// report to the window (WM_UPDATE_PROGRESS, sent); then, in a second pass, the
// whole download of every file once more through DownloadFile and its report;
// at the end the replacement pass (delete the old file, move the side file
// into place). Prints the min, the median and the mean of each phase in
// milliseconds, with the cost of one redraw of each bar. --show shows the
// window meanwhile.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/connection.h"
#include "http/url.h"
#include "update/download_file.h"
#include "update/side_file.h"
#include "update/update_dialog_win.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillmar::TUpdateDialog;

struct Phases {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> ms;

    void Add(const std::string& name, Clock::time_point from, Clock::time_point to) {
        if (!ms.count(name)) order.push_back(name);
        ms[name].push_back(std::chrono::duration<double, std::milli>(to - from).count());
    }
};

struct Job {
    TUpdateDialog* dialog;
    std::vector<std::pair<std::string, std::string>> files;  // url, destination
    Phases phases;
    bool ok = true;
};

bool TimeOneFile(Job& job, const std::string& url, const std::string& destination) {
    TUpdateDialog& dialog = *job.dialog;
    Phases& p = job.phases;
    const std::string side = destination + ".tmp";

    const quillmar::http::Url parsed = quillmar::http::ParseUrl(url);
    std::atomic<bool> never{false};
    auto t0 = Clock::now();
    { quillmar::http::Connection probe(parsed.host, parsed.port, 3000, never); }
    auto t1 = Clock::now();
    p.Add("bare connect + close", t0, t1);

    t0 = Clock::now();
    std::unique_ptr<quillmar::SideFile> file = quillmar::SideFile::Create(side);
    t1 = Clock::now();
    if (!file) return false;
    dialog.idhtp.ReadTimeout = 3000;
    dialog.idhtp.ConnectTimeout = 3000;
    dialog.idhtp.Head(url);
    auto t2 = Clock::now();
    quillmar::DownloadTotalSize = static_cast<std::int32_t>(dialog.idhtp.Response.ContentLength);
    dialog.idhtp.Get(url, *file);
    auto t3 = Clock::now();
    file->Close();
    auto t4 = Clock::now();
    const bool sizeOk = quillmar::FileSizeOf(side) == dialog.idhtp.Response.ContentLength;
    auto t5 = Clock::now();
    SendMessageA(dialog.Handle(), quillmar::WM_UPDATE_PROGRESS, 0, quillmar::CurrentFileIndex++);
    auto t6 = Clock::now();
    p.Add("side file create", t0, t1);
    p.Add("HEAD", t1, t2);
    p.Add("GET (body into the side file)", t2, t3);
    p.Add("side file close", t3, t4);
    p.Add("size check", t4, t5);
    p.Add("progress send", t5, t6);
    p.Add("sum of the above", t0, t6);
    return sizeOk;
}

// The same file through DownloadFile, into a side file of its own.
bool TimeDownloadFile(Job& job, const std::string& url, const std::string& destination) {
    const auto t0 = Clock::now();
    const bool downloaded = job.dialog->DownloadFile(url, url, destination + ".whole", 0);
    const auto t1 = Clock::now();
    SendMessageA(job.dialog->Handle(), quillmar::WM_UPDATE_PROGRESS, 0, quillmar::CurrentFileIndex++);
    const auto t2 = Clock::now();
    job.phases.Add("DownloadFile, whole", t0, t1);
    job.phases.Add("DownloadFile + progress send", t0, t2);
    DeleteFileA((destination + ".whole.tmp").c_str());
    return downloaded;
}

DWORD WINAPI Worker(LPVOID parameter) {
    Job& job = *static_cast<Job*>(parameter);
    try {
        for (auto* pass : {TimeOneFile, TimeDownloadFile}) {
            quillmar::CurrentFileIndex = 0;
            for (const auto& [url, destination] : job.files) {
                if (job.ok && !pass(job, url, destination)) job.ok = false;
            }
        }
        for (const auto& [url, destination] : job.files) {
            const auto t0 = Clock::now();
            if (GetFileAttributesA(destination.c_str()) != INVALID_FILE_ATTRIBUTES)
                DeleteFileA(destination.c_str());
            MoveFileA((destination + ".tmp").c_str(), destination.c_str());
            job.phases.Add("replacement (delete + move)", t0, Clock::now());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_phases: %s\n", e.what());
        job.ok = false;
    }
    PostMessageA(job.dialog->Handle(), WM_NULL, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_phases <list> <folder> [--show]\n");
        return 2;
    }
    const bool show = argc > 3 && std::string(argv[3]) == "--show";
    TUpdateDialog dialog;
    quillmar::UpdateDialog = &dialog;
    Job job{&dialog, {}, {}};
    std::ifstream list(argv[1]);
    for (std::string url, name; list >> url >> name;)
        job.files.emplace_back(url, std::string(argv[2]) + "\\" + name);
    // The lists as the updater holds them: the report of a finished file moves the overall bar.
    quillmar::StringList names;
    for (const auto& [url, destination] : job.files) names.push_back(destination);
    dialog.m_updateFileList = &names;
    if (show) ShowWindow(dialog.Handle(), SW_SHOW);

    // One redraw of each bar: what a new figure costs the window's thread.
    for (int i = 0; i < 200; ++i) {
        const auto t0 = Clock::now();
        dialog.progress->SetPercent(static_cast<std::uint16_t>(i % 100 + 1));
        const auto t1 = Clock::now();
        dialog.progressTotal->SetPercent(static_cast<std::uint16_t>(i % 100 + 1));
        job.phases.Add("bar redraw (window's thread)", t0, t1);
        job.phases.Add("overall bar redraw", t1, Clock::now());
    }
    dialog.progress->SetPercent(0);
    dialog.progressTotal->SetPercent(0);

    HANDLE worker = CreateThread(nullptr, 0, Worker, &job, 0, nullptr);
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(worker);
    quillmar::UpdateDialog = nullptr;

    std::printf("%-34s %9s %9s %9s   (%zu files)\n", "phase", "min", "median", "mean",
                job.files.size());
    for (const std::string& name : job.phases.order) {
        std::vector<double> v = job.phases.ms[name];
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("%-34s %9.3f %9.3f %9.3f\n", name.c_str(), v.front(), v[v.size() / 2],
                    sum / v.size());
    }
    return job.ok ? 0 : 1;
}
