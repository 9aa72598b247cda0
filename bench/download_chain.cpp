// The download chain natively, for scripts/bench: one client for the whole
// run, and per file a HEAD for its length, a GET into "<name>.tmp", the size
// check, then the side files moved into place, as the updater does.
//
//   bench_download <list> <folder>
//
// <list> holds one "url name" per line. Exits 1 at the first file that fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "http/http_client.h"

namespace {

// The side file over a plain descriptor: no buffering of its own, like a Win32 handle.
class SideFile : public quillmar::http::OutputStream {
  public:
    explicit SideFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot create " + path);
    }
    ~SideFile() override { Close(); }
    void Write(const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n <= 0) throw std::runtime_error("write failed");
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

long long SizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

}  // namespace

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
    long long events = 0;
    client.OnWork = [&events](quillmar::http::HttpClient&, quillmar::http::WorkMode,
                              std::int32_t) { ++events; };
    try {
        for (const auto& [url, path] : files) {
            client.ReadTimeout = 3000;
            client.ConnectTimeout = 3000;
            client.Head(url);
            if (client.Response.ContentLength <= 0) throw std::runtime_error("no length: " + url);
            SideFile side(path + ".tmp");
            client.Get(url, side);
            side.Close();
            if (SizeOf(path + ".tmp") != client.Response.ContentLength)
                throw std::runtime_error("size check failed: " + url);
        }
        for (const auto& [url, path] : files) {
            ::unlink(path.c_str());
            if (::rename((path + ".tmp").c_str(), path.c_str()) != 0)
                throw std::runtime_error("cannot move " + path);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_download: %s\n", e.what());
        return 1;
    }
    std::printf("%zu files, %lld work events\n", files.size(), events);
    return 0;
}
