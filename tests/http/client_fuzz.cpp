// libFuzzer target: the whole HTTP client against a server on 127.0.0.1 that
// answers every request with the input's bytes and then closes. The first byte
// picks HEAD or GET; the rest is the reply, head, body and whatever follows.
// A request either returns with a 2xx status or fails with an HttpError;
// anything else (another exception, a crash, a hang) is a fault.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "http/http_client.h"
#include "http/socket.h"
#include "tests/fuzz_check.h"

namespace {

namespace net = quillmar::http::net;

// Counts the body bytes the client hands over.
class CountingStream : public quillmar::http::OutputStream {
  public:
    void Write(const char*, std::size_t size) override { written += size; }
    std::size_t written = 0;
};

// Answers one connection at a time: reads the request head, sends the reply
// bytes and closes. (With the whole request read, the close is an orderly end,
// never a reset.)
class ReplyServer {
  public:
    ReplyServer() : listener_(net::ListenLoopback(0, 8)) {
        Check(listener_.Valid());
        port_ = net::LocalPort(listener_);
        std::thread([this] { Loop(); }).detach();  // lives as long as the process
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/f.bin"; }

    void SetReply(std::string reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }

  private:
    void Loop() {
        for (;;) {
            net::Socket socket = net::Accept(listener_);
            if (!socket.Valid()) continue;
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            Serve(socket, reply);
        }
    }

    static void Serve(net::Socket& socket, const std::string& reply) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (net::WaitReadable(socket, 2000) != net::Wait::Ready) return;
            const long got = net::Receive(socket, buffer, sizeof buffer);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        for (std::size_t sent = 0; sent < reply.size();) {
            const long n = net::Send(socket, reply.data() + sent, reply.size() - sent);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReplyServer server;
    if (size == 0) return 0;
    const bool head = data[0] & 1;
    server.SetReply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    quillmar::http::HttpClient client;
    client.ConnectTimeout = 2000;
    client.ReadTimeout = 2000;
    CountingStream stream;
    try {
        if (head)
            client.Head(server.Url());
        else
            client.Get(server.Url(), stream);
        Check(client.Response.ResponseCode >= 200 && client.Response.ResponseCode <= 299);
    } catch (const quillmar::http::HttpError&) {
    }
    // Body bytes only ever come from the reply, and a HEAD has none.
    Check(stream.written < size && (!head || stream.written == 0));
    return 0;
}
