// Fetches one URL into a file with the client, for measuring throughput and
// memory by hand (not part of the test suite):
//   http_fetch_to_file <url> <file>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "http/http_client.h"

namespace {

// Owns the file from constructor to destructor. When opening fails the constructor throws, and the
// destructor of an object that was never completed does not run, so fclose gets no null pointer.
class FileStream : public quillmar::http::OutputStream {
  public:
    explicit FileStream(const char* path) : file_(std::fopen(path, "wb")) {
        if (!file_) throw std::runtime_error("cannot create the output file");
    }
    ~FileStream() override { std::fclose(file_); }
    void Write(const char* data, std::size_t size) override {
        // A count below size means that the write failed; the exception breaks off the transfer
        // and ends in the catch block of main.
        if (std::fwrite(data, 1, size, file_) != size) throw std::runtime_error("write failed");
    }

  private:
    std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_fetch_to_file <url> <file>\n");
        return 2;
    }
    quillmar::http::HttpClient client;
    client.ReadTimeout = 3000;
    client.ConnectTimeout = 3000;
    long long events = 0;
    client.OnWork = [&events](quillmar::http::HttpClient&, quillmar::http::WorkMode, std::int32_t) {
        ++events;
    };
    try {
        // Created inside the try block, so a path that cannot be opened is reported like a failed
        // download.
        FileStream stream(argv[2]);
        const auto start = std::chrono::steady_clock::now();
        client.Get(argv[1], stream);
        // The time covers connecting, receiving and the writes to the stream, but not closing the
        // file.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("status %d, length %lld, %lld work events, %.2f s\n",
                    client.Response.ResponseCode,
                    static_cast<long long>(client.Response.ContentLength), events, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
