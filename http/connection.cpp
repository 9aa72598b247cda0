// Connecting, sending and receiving with time-outs and a prompt interrupt.
#include "http/connection.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "http/http_error.h"

namespace quillmar::http {
namespace {

using Clock = std::chrono::steady_clock;

// How long the next wait may be: one slice at most, so that an interrupt is
// seen within a slice; less when the deadline is nearer, never below 0; a
// whole slice when there is no deadline.
int MillisecondsLeft(bool limited, Clock::time_point deadline) {
    if (!limited) return Connection::kSliceMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, Connection::kSliceMs));
}

}  // namespace

Connection::Connection(const std::string& host, std::uint16_t port, int connectTimeoutMs,
                       const std::atomic<bool>& interrupted)
    : interrupted_(interrupted) {
    ThrowIfInterrupted();
    if (!net::StartSockets()) throw HttpError("the system's sockets could not be started");
    std::vector<net::Address> addresses;
    if (!net::Resolve(host, port, addresses)) throw HttpError("host not found: " + host);

    const bool limited = connectTimeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    int lastError = 0;
    for (const net::Address& address : addresses) {
        net::Socket socket = net::OpenStream(address);
        if (!socket.Valid()) {
            lastError = net::LastError();
            continue;
        }
        const net::ConnectStart start = net::StartConnect(socket, address);
        if (start == net::ConnectStart::Failed) {
            lastError = net::LastError();
            continue;
        }
        while (start == net::ConnectStart::InProgress) {
            ThrowIfInterrupted();
            const int wait = MillisecondsLeft(limited, deadline);
            if (limited && wait == 0)
                throw ConnectTimeoutError("connect to " + host + ":" + std::to_string(port) +
                                          " timed out");
            const net::Wait result = net::WaitWritable(socket, wait);
            if (result == net::Wait::Failed) {
                lastError = net::LastError();
                break;
            }
            if (result == net::Wait::Ready) {
                lastError = net::ConnectResult(socket);
                if (lastError == 0) {
                    socket_ = std::move(socket);
                    return;
                }
                break;
            }
        }
        if (start == net::ConnectStart::Connected) {
            socket_ = std::move(socket);
            return;
        }
    }
    throw HttpError("could not connect to " + host + ":" + std::to_string(port) + " (error " +
                    std::to_string(lastError) + ")");
}

void Connection::ThrowIfInterrupted() const {
    if (interrupted_.load()) throw InterruptedError("request interrupted");
}

void Connection::WaitReady(bool forWrite, int timeoutMs) {
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ThrowIfInterrupted();
        const int wait = MillisecondsLeft(limited, deadline);
        if (limited && wait == 0) throw ReadTimeoutError("read timed out");
        const net::Wait result =
            forWrite ? net::WaitWritable(socket_, wait) : net::WaitReadable(socket_, wait);
        if (result == net::Wait::Failed)
            throw HttpError("waiting on the connection failed (error " +
                            std::to_string(net::LastError()) + ")");
        if (result == net::Wait::Ready) return;
    }
}

// Both try the socket first and wait only when it has nothing to give: a wait
// is a system call of its own (under Wine a costly one), and a socket that
// keeps up never needs it. Only the first read after a request waits at once,
// since its reply cannot have come yet.
void Connection::SendAll(std::string_view data, int timeoutMs) {
    while (!data.empty()) {
        ThrowIfInterrupted();
        const long sent = net::Send(socket_, data.data(), data.size());
        if (sent < 0) {
            const int error = net::LastError();
            if (!net::WouldBlock(error))
                throw HttpError("connection broken while sending (error " + std::to_string(error) +
                                ")");
            WaitReady(true, timeoutMs);
            continue;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    awaitingReply_ = true;
}

std::size_t Connection::Receive(char* buffer, std::size_t size, int timeoutMs) {
    if (awaitingReply_) {
        awaitingReply_ = false;
        WaitReady(false, timeoutMs);
    }
    for (;;) {
        ThrowIfInterrupted();
        const long got = net::Receive(socket_, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        const int error = net::LastError();
        if (!net::WouldBlock(error))
            throw HttpError("connection broken while receiving (error " + std::to_string(error) +
                            ")");
        WaitReady(false, timeoutMs);
    }
}

bool Connection::Quiet() const { return net::WaitReadable(socket_, 0) == net::Wait::TimedOut; }

}  // namespace quillmar::http
