// The download chain natively, for scripts/bench: the updater's own download
// rules (DownloadFile: HEAD for the length, GET into "<name>.tmp", the size
// check) with one client for the whole run and the per-file figure computed
// for every work event, as the worker does; then the side files moved into
// place, as the replacement does.
//
//   bench_download <list> <folder>
//
// <list> holds one "url name" per line. Exits 1 at the first file that fails.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "http/http_client.h"
#include "update/download_file.h"
#include "update/progress_figures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_download <list> <folder>\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> files;  // url, path
    std::ifstream list(argv[1]);
    for (std::string url, name; list >> url >> name;)
        files.emplace_back(url, std::string(argv[2]) + "/" + name);

    quillmar::http::HttpClient client;
    client.Request.UserAgent = "Mozilla/3.0 (Quillmar Update)";
    client.Request.Accept = "text/html, */*";
    client.ReadTimeout = quillmar::kTimeoutMs;
    client.ConnectTimeout = quillmar::kTimeoutMs;
    client.OnRedirect = quillmar::idhtpRedirect;
    long long figures = 0;
    client.OnWork = [&figures](quillmar::http::HttpClient&, quillmar::http::WorkMode,
                               std::int32_t count) {
        if (quillmar::PerFileFigure(count, quillmar::DownloadTotalSize)) ++figures;
    };
    for (const auto& [url, path] : files) {
        if (!quillmar::DownloadFile(client, url, url, path, 0)) {
            std::fprintf(stderr, "bench_download: %s failed\n", url.c_str());
            return 1;
        }
    }
    for (const auto& [url, path] : files) {
        ::unlink(path.c_str());
        if (::rename((path + ".tmp").c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "bench_download: cannot move %s into place\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu files, %lld work events\n", files.size(), figures);
    return 0;
}
