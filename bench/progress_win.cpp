// What the progress bars cost the download, for a run by hand: the download
// window's whole run (window shown, worker, one file) with the bars bound to
// the HTTP client's work events as always, and with no handler bound at all.
//
//   bench_progress <url> <folder> <repetitions>
//
// Each repetition runs both, in turns that swap every time, and prints their
// times in milliseconds and the number of figures handed to the window; the
// medians come last. Exits 1 when a download fails.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update/update_dialog_win.h"

namespace {

using quillmar::StringList;
using quillmar::TUpdateDialog;

struct Result {
    double ms;
    unsigned long long handOffs;
    bool ok;
};

Result RunOnce(const std::string& url, const std::string& file, bool bars) {
    quillmar::UpdateDialog = new TUpdateDialog();
    if (!bars) quillmar::UpdateDialog->idhtp.OnWork = nullptr;
    const StringList files{file}, urls{url};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const bool ok = quillmar::UpdateDialog->RunUpdate(files, urls, urls);
    QueryPerformanceCounter(&end);
    const Result result{static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                            static_cast<double>(frequency.QuadPart),
                        quillmar::UpdateDialog->FigureHandOffs(), ok};
    delete quillmar::UpdateDialog;
    quillmar::UpdateDialog = nullptr;
    DeleteFileA((file + ".tmp").c_str());
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_progress <url> <folder> <repetitions>\n");
        return 2;
    }
    const std::string url = argv[1];
    const std::string file = std::string(argv[2]) + "\\bench_progress.bin";
    const int reps = std::atoi(argv[3]);
    std::vector<double> withBars, without;
    for (int rep = 0; rep < reps; ++rep) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool bars = (rep + turn) % 2 == 0;
            const Result r = RunOnce(url, file, bars);
            if (!r.ok) {
                std::fprintf(stderr, "bench_progress: the download failed\n");
                return 1;
            }
            (bars ? withBars : without).push_back(r.ms);
            std::printf("%-8s %9.1f ms  %llu hand-offs\n", bars ? "bars" : "unbound", r.ms,
                        r.handOffs);
        }
    }
    std::printf("median: bars %.1f ms, unbound %.1f ms\n", Median(withBars), Median(without));
    return 0;
}
