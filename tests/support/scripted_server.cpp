// The scripted test server: canned replies and misbehaviour on command.
#include "tests/support/scripted_server.h"

#include <chrono>
#include <stdexcept>

namespace quillmar::testing {
namespace net = http::net;
namespace {

using Clock = std::chrono::steady_clock;

// The longest a server waits for a request head before it gives up on the connection.
constexpr int kRequestWaitMs = 5000;

}  // namespace

Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), 0}; }
Step Drip(std::string bytes, int msPerByte) {
    return {Step::Kind::Drip, std::move(bytes), msPerByte};
}
Step Pause(int ms) { return {Step::Kind::Pause, {}, ms}; }
Step Hold(int ms) { return {Step::Kind::Hold, {}, ms}; }
Step Close() { return {Step::Kind::Close, {}, 0}; }
Step Reset() { return {Step::Kind::Reset, {}, 0}; }
// The idle limit travels in ms: Play returns it and Serve uses it as the wait for the next
// request.
Step Next(int idleMs) { return {Step::Kind::Next, {}, idleMs}; }

Reply Canned(const std::string& statusAndReason, const std::string& headers,
             const std::string& body) {
    // The caller's headers must each end with their own "\r\n", since just one more is added to
    // make the blank line. "404 Not Found" with "Content-Length: 9\r\n" gives "HTTP/1.1 404 Not
    // Found\r\nContent-Length: 9\r\n\r\n" and then the body.
    return {Send("HTTP/1.1 " + statusAndReason + "\r\n" + headers + "\r\n" + body)};
}

ScriptedServer::ScriptedServer(bool ipv6) : ipv6_(ipv6) {
    default_ = Canned("404 Not Found", "Content-Length: 9\r\n", "not found");
    listener_ = ListenLoopback(0, 64, ipv6);
    // The listener does not block, so a connection that vanishes between the wait and the accept
    // cannot hang AcceptLoop and, with it, the destructor's join.
    if (!listener_.Valid() || !net::SetBlocking(listener_, false))
        throw std::runtime_error("test server: cannot listen");
    port_ = LocalPort(listener_);
    // Started last, because the thread uses the listener and the default reply at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    // The flag must be set before the joins: every loop of the threads looks at it between short
    // waits. The acceptor is joined first, as it alone adds to workers_; after that the list no
    // longer changes and can be walked without the lock.
    stop_.store(true);
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
}

std::string ScriptedServer::Url(const std::string& path) const {
    // An IPv6 address needs the brackets, or its colons would run into the one before the port.
    return std::string("http://") + (ipv6_ ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_) +
           path;
}

void ScriptedServer::Queue(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void ScriptedServer::Route(const std::string& key, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[key] = std::move(reply);
}

void ScriptedServer::Default(Reply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
}

std::vector<std::string> ScriptedServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<int> ScriptedServer::RequestConnections() const {
    std::lock_guard lock(mutex_);
    return requestConnections_;
}

std::vector<std::string> ScriptedServer::RequestLines() const {
    std::vector<std::string> lines;
    // Requests() takes the lock and returns a copy. Locking here as well would deadlock, as the
    // mutex is not recursive.
    for (const std::string& request : Requests())
        lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
}

void ScriptedServer::AcceptLoop() {
    while (!stop_.load()) {
        // Waits in slices of 20 ms, so that a stop is noticed soon even when no client comes.
        if (net::WaitReadable(listener_, 20) != net::Wait::Ready) continue;
        net::Socket socket = Accept(listener_);
        // Accept has made the socket blocking; it is turned back, so that reads and sends on it
        // return and stop_ gets checked.
        if (!socket.Valid() || !net::SetBlocking(socket, false)) continue;
        const int connection = ++connections_;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, connection, s = std::move(socket)]() mutable {
            Serve(std::move(s), connection);
            // Serve took the socket by value, so it is gone by the time the connection counts as
            // ended.
            ++closed_;
        });
    }
}

void ScriptedServer::Sleep(int ms) {
    // Sleeps in steps of 5 ms rather than in one piece, so that a long pause in a reply does not
    // hold up the destructor.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop_.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string ScriptedServer::ReadRequest(net::Socket& socket, int waitMs, std::string& pending) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::size_t end;
    // The search comes before the wait: when a client sends two requests in one go, the second
    // head is already in pending and is returned without another read. The deadline covers the
    // whole head, not each read, so a client that trickles bytes cannot extend it.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (stop_.load() || Clock::now() > deadline || pending.size() > 65536) return {};
        if (net::WaitReadable(socket, 20) != net::Wait::Ready) continue;
        char buffer[4096];
        const long got = net::Receive(socket, buffer, sizeof buffer);
        if (got == 0) return {};
        if (got < 0) {
            // A socket reported as readable may still have nothing to give; that is no error, so
            // the wait starts again.
            if (net::WouldBlock(net::LastError())) continue;
            return {};
        }
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    // What follows this head belongs to the next request.
    std::string request = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    return request;
}

void ScriptedServer::Serve(net::Socket socket, int connection) {
    std::string pending;
    // Play's result steers the loop: a Next step gives the wait for another request (0 or more),
    // and -1 ends the connection. The first request gets the fixed limit.
    for (int waitMs = kRequestWaitMs; waitMs >= 0;) {
        const std::string request = ReadRequest(socket, waitMs, pending);
        if (request.empty()) return;
        {
            // Recorded before the reply is played, so that a client holding its reply already
            // finds its request in the lists. Both lists grow under one lock and so keep matching
            // indexes.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            requestConnections_.push_back(connection);
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        waitMs = Play(socket, ChooseReply(line));
    }
}

// Returns a copy, so that a reply being played is not touched when the test sets another route or
// default meanwhile.
Reply ScriptedServer::ChooseReply(const std::string& requestLine) {
    std::lock_guard lock(mutex_);
    // A queued reply serves one request and is then gone, whatever the request line says; on a
    // kept connection each further request takes the next one. Routes and the default stay and can
    // serve again.
    if (!queue_.empty()) {
        Reply reply = std::move(queue_.front());
        queue_.erase(queue_.begin());
        return reply;
    }
    // "GET /a HTTP/1.1" -> "GET /a"
    const std::string key = requestLine.substr(0, requestLine.rfind(' '));
    const auto route = routes_.find(key);
    return route != routes_.end() ? route->second : default_;
}

bool ScriptedServer::SendAll(net::Socket& socket, const char* data, std::size_t size) {
    while (size > 0) {
        if (stop_.load()) return false;
        // A client that does not read keeps the socket unwritable; the loop then goes round until
        // there is room, the server stops or the connection fails.
        if (net::WaitWritable(socket, 20) != net::Wait::Ready) continue;
        const long sent = net::Send(socket, data, size);
        if (sent < 0) {
            if (net::WouldBlock(net::LastError())) continue;
            return false;  // the client has gone
        }
        // A send may take just part of the data: with 1000 bytes left and 600 sent, the next round
        // starts at byte 600 with 400 to go.
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Plays the steps in order. Close, Reset and Next leave at once, so steps after them are not
// played; a failed send also ends the reply.
int ScriptedServer::Play(net::Socket& socket, const Reply& reply) {
    for (const Step& step : reply) {
        switch (step.kind) {
            case Step::Kind::Send:
                if (!SendAll(socket, step.bytes.data(), step.bytes.size())) return -1;
                break;
            case Step::Kind::Drip:
                for (char c : step.bytes) {
                    if (!SendAll(socket, &c, 1)) return -1;
                    Sleep(step.ms);
                }
                break;
            case Step::Kind::Pause:
                Sleep(step.ms);
                break;
            case Step::Kind::Hold: {
                const auto until = Clock::now() + std::chrono::milliseconds(step.ms);
                while (!stop_.load() && Clock::now() < until) {
                    if (net::WaitReadable(socket, 20) != net::Wait::Ready) continue;
                    char buffer[256];
                    // What the client sends during a hold is read and dropped; reading is how its
                    // close is noticed, as a result of 0. If the time runs out first, the next
                    // step is played.
                    const long got = net::Receive(socket, buffer, sizeof buffer);
                    if (got == 0 || (got < 0 && !net::WouldBlock(net::LastError()))) return -1;
                }
                break;
            }
            case Step::Kind::Close:
                socket.Close();
                return -1;
            case Step::Kind::Reset:
                net::AbortiveClose(socket);
                return -1;
            case Step::Kind::Next:
                return step.ms;
        }
    }
    // Without a Next step the connection ends here, as Serve returns and lets go of the socket.
    return -1;
}

RefusingPort::RefusingPort() : socket_(BindLoopbackExclusively()) {
    if (!socket_.Valid()) throw std::runtime_error("test server: cannot bind a port");
}

std::string RefusingPort::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::string PatternBody(std::size_t size) {
    static const char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string body(size, '\0');
    // 7 and 62 share no factor, so steps of 7 reach all 62 characters ('0', '7', 'e', ...), and i
    // / 61 shifts the sequence by one every 61 bytes. Hence body[0] is '0' but body[62] is (434 +
    // 1) % 62 = 1, '1': a piece lost or repeated shows up even when it is 62 bytes long. The
    // modulus also keeps out the NUL that ends the array.
    for (std::size_t i = 0; i < size; ++i) body[i] = kPattern[(i * 7 + i / 61) % 62];
    return body;
}

}  // namespace quillmar::testing
