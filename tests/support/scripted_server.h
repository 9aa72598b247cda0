#ifndef QUILLMAR_TESTS_SUPPORT_SCRIPTED_SERVER_H
#define QUILLMAR_TESTS_SUPPORT_SCRIPTED_SERVER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"

namespace quillmar::testing {

// One thing the server does on a connection, after it has read the request.
// Once a reply has been played the connection is closed, unless its last step is Next.
struct Step {
    enum class Kind { Send, Drip, Pause, Hold, Close, Reset, Next };
    Kind kind = Kind::Send;
    std::string bytes;  // Send, Drip
    int ms = 0;  // Drip: pause after each byte; Pause; Hold: at most this long; Next: idle limit
};

Step Send(std::string bytes);
Step Drip(std::string bytes, int msPerByte);
Step Pause(int ms);
// Keeps the connection open, sending nothing, until the client closes it or ms pass.
Step Hold(int ms);
Step Close();
// Closes with a reset instead of an orderly end.
Step Reset();
// Keeps the connection for another request, which gets a reply of its own;
// closes it when none has come within idleMs.
Step Next(int idleMs = 5000);

using Reply = std::vector<Step>;

// "HTTP/1.1 <status>\r\n" + headers + "\r\n" + body, as one Send step.
Reply Canned(const std::string& statusAndReason, const std::string& headers,
             const std::string& body = "");

// An HTTP server on 127.0.0.1 (or ::1) inside the test process: it reads each
// request head, records its exact bytes and the connection it came on, and
// plays a canned reply. Each
// connection runs on a thread of its own; every wait is bounded, and the
// destructor stops and joins them all.
class ScriptedServer {
  public:
    explicit ScriptedServer(bool ipv6 = false);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // The reply for the next connection; queued replies go first, in order.
    void Queue(Reply reply);
    // The reply for requests whose "METHOD /path" is key (the path with its query).
    void Route(const std::string& key, Reply reply);
    // Used when neither a queued reply nor a route fits; a 404 unless set.
    void Default(Reply reply);

    // Every request head received so far, exactly as sent.
    std::vector<std::string> Requests() const;
    // For each of them, the connection it came on: 1 for the first accepted, and so on.
    std::vector<int> RequestConnections() const;
    // Their first lines ("GET /a HTTP/1.1").
    std::vector<std::string> RequestLines() const;
    int Connections() const { return connections_.load(); }
    // Connections ended so far, by either side.
    int Closed() const { return closed_.load(); }

  private:
    void AcceptLoop();
    void Serve(http::net::Socket socket, int connection);
    // Reads one request head within waitMs, keeping in pending what came after
    // it; empty when none came whole.
    std::string ReadRequest(http::net::Socket& socket, int waitMs, std::string& pending);
    Reply ChooseReply(const std::string& requestLine);
    // Plays reply; the idle limit for the next request when it ends with Next, else -1.
    int Play(http::net::Socket& socket, const Reply& reply);
    bool SendAll(http::net::Socket& socket, const char* data, std::size_t size);
    void Sleep(int ms);

    http::net::Socket listener_;
    std::uint16_t port_ = 0;
    bool ipv6_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closed_{0};
    mutable std::mutex mutex_;
    std::vector<Reply> queue_;
    std::map<std::string, Reply> routes_;
    Reply default_;
    std::vector<std::string> requests_;
    std::vector<int> requestConnections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A loopback port on which nothing listens, so that connecting to it is
// refused; it stays bound while the object lives, so that no other program
// can start listening there meanwhile.
class RefusingPort {
  public:
    RefusingPort();
    std::uint16_t Port() const { return LocalPort(socket_); }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

  private:
    http::net::Socket socket_;
};

// "0123456789abcdef..." repeated: a body whose bytes tell where they were cut.
std::string PatternBody(std::size_t size);

}  // namespace quillmar::testing

#endif
