// libFuzzer target: the whole HTTP client against a server on 127.0.0.1 that
// answers each request with bytes of the input. The first byte picks the
// requests: a HEAD, a GET, or a HEAD and then a GET on the same client, as the
// download makes them, whether OnHeadersAvailable leaves the bodies unread, and
// whether a next file follows on the same client (one more HEAD and GET, so a
// connection kept after a body left unread is tested too); the rest are the
// replies, in turn, separated by
// "\0\0\0\0" (a reply may hold more or fewer bytes than its head announces,
// so what a kept connection carries over is tested too). A request either
// returns with a 2xx status or fails with an HttpError; anything else (another
// exception, a crash, a hang) is a fault.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/http_client.h"
#include "http/socket.h"
#include "tests/support/loopback.h"
#include "tests/support/fuzz_check.h"

namespace {

namespace net = quillmar::http::net;

// Counts the body bytes the client hands over.
class CountingStream : public quillmar::http::OutputStream {
  public:
    void Write(const char*, std::size_t size) override { written += size; }
    std::size_t written = 0;
};

// Answers one connection at a time: reads a request head, sends the next reply,
// and so on until the replies are used up or the client closes. A next request
// that does not follow at once means the client is still waiting for a reply
// that stopped short: the server closes then, rather than let it wait for its
// time-out. With every request read, a close is an orderly end, never a reset.
class ReplyServer {
  public:
    ReplyServer() : listener_(quillmar::testing::ListenLoopback(0, 8)) {
        Check(listener_.Valid());
        port_ = quillmar::testing::LocalPort(listener_);
        std::thread([this] { Loop(); }).detach();  // lives as long as the process
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/f.bin"; }

    void SetReplies(std::vector<std::string> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
        next_ = 0;
        servedOn_.clear();
    }

    // The number of each connection that a reply went out on, in turn.
    std::vector<int> ServedOn() {
        std::lock_guard lock(mutex_);
        return servedOn_;
    }

  private:
    void Loop() {
        for (;;) {
            net::Socket socket = quillmar::testing::Accept(listener_);
            ++connections_;
            if (socket.Valid()) Serve(socket);
        }
    }

    // The next reply, and whether it is the last one.
    bool NextReply(std::string& reply, bool& last) {
        std::lock_guard lock(mutex_);
        if (next_ >= replies_.size()) return false;
        reply = replies_[next_++];
        servedOn_.push_back(connections_);
        last = next_ == replies_.size();
        return true;
    }

    void Serve(net::Socket& socket) {
        std::string received;
        char buffer[4096];
        for (int wait = 2000;; wait = 20) {
            std::size_t end;
            while ((end = received.find("\r\n\r\n")) == std::string::npos) {
                if (net::WaitReadable(socket, wait) != net::Wait::Ready) return;
                const long got = net::Receive(socket, buffer, sizeof buffer);
                if (got <= 0) return;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            received.erase(0, end + 4);
            std::string reply;
            bool last = false;
            if (!NextReply(reply, last)) return;
            for (std::size_t sent = 0; sent < reply.size();) {
                const long n = net::Send(socket, reply.data() + sent, reply.size() - sent);
                if (n <= 0) return;
                sent += static_cast<std::size_t>(n);
            }
            if (last) return;
        }
    }

    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
    std::vector<int> servedOn_;
    int connections_ = 0;  // the server's thread only
};

std::vector<std::string> SplitReplies(std::string_view text) {
    static constexpr std::string_view kMark("\0\0\0\0", 4);
    std::vector<std::string> replies;
    for (;;) {
        const std::size_t mark = text.find(kMark);
        replies.emplace_back(text.substr(0, mark));
        if (mark == std::string_view::npos) return replies;
        text.remove_prefix(mark + kMark.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReplyServer server;
    if (size == 0) return 0;
    const int requests = data[0] % 3;  // 0: HEAD, 1: GET, 2: HEAD then GET
    const bool leaveBody = data[0] / 3 % 2 == 1;
    const bool nextFile = data[0] / 6 % 2 == 1;
    server.SetReplies(
        SplitReplies(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)));

    quillmar::http::HttpClient client;
    client.ConnectTimeout = 2000;
    client.ReadTimeout = 2000;
    int heads = 0;
    client.OnHeadersAvailable = [&](quillmar::http::HttpClient& sender, bool& vContinue) {
        Check(&sender == &client);
        Check(sender.Response.ResponseCode >= 200 && sender.Response.ResponseCode <= 299);
        ++heads;
        if (leaveBody) vContinue = false;
    };
    CountingStream stream;
    auto head = [&] {
        const int before = heads;
        client.Head(server.Url());
        Check(client.Response.ResponseCode >= 200 && client.Response.ResponseCode <= 299);
        // A HEAD reply has no body, whatever its head says, and no body event.
        Check(heads == before);
    };
    // Replies served when a GET returned with its body left unread: that
    // connection must never carry another request.
    std::size_t unreadAt = 0;
    auto get = [&] {
        const int before = heads;
        const std::size_t written = stream.written;
        client.Get(server.Url(), stream);
        Check(client.Response.ResponseCode >= 200 && client.Response.ResponseCode <= 299);
        Check(heads <= before + 1);
        if (leaveBody || heads == before) Check(stream.written == written);
        if (leaveBody && heads > before) unreadAt = server.ServedOn().size();
    };
    try {
        if (requests != 1) head();
        if (requests != 0) get();
        if (nextFile) {
            head();
            get();
        }
    } catch (const quillmar::http::HttpError&) {
    }
    if (unreadAt > 0) {
        const std::vector<int> servedOn = server.ServedOn();
        for (std::size_t i = unreadAt; i < servedOn.size(); ++i)
            Check(servedOn[i] != servedOn[unreadAt - 1]);
    }
    if (requests == 0 && !nextFile) Check(stream.written == 0);
    // Body bytes only ever come from the replies.
    Check(stream.written < size);
    return 0;
}
