#ifndef QUILLMAR_HTTP_CONNECTION_H
#define QUILLMAR_HTTP_CONNECTION_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/socket.h"

namespace quillmar::http {

// One TCP connection, for one request or, kept alive, for several. Every wait is
// cut into short slices so that the interrupt flag ends it promptly; the
// time-outs count from the last progress.
class Connection {
  public:
    // Connects to host (a name or a literal, without brackets) within
    // connectTimeoutMs (0 or less: no limit). Throws ConnectTimeoutError,
    // InterruptedError, or HttpError for a failed lookup or a refused connection.
    Connection(const std::string& host, std::uint16_t port, int connectTimeoutMs,
               const std::atomic<bool>& interrupted);

    // Sends all of data; a peer that takes nothing for timeoutMs is a ReadTimeoutError.
    void SendAll(std::string_view data, int timeoutMs);
    // Waits at most timeoutMs for data and reads what has come, up to size bytes.
    // Returns 0 when the peer has closed the connection.
    std::size_t Receive(char* buffer, std::size_t size, int timeoutMs);
    // True when nothing is waiting to be read: the peer has neither sent bytes
    // nor closed since the last reply. Does not wait.
    bool Quiet() const;

    // How long each wait lasts at most before the interrupt flag is looked at again.
    static constexpr int kSliceMs = 50;

  private:
    // Waits until the socket is ready, or throws once timeoutMs have passed or on an interrupt.
    void WaitReady(bool forWrite, int timeoutMs);
    void ThrowIfInterrupted() const;

    const std::atomic<bool>& interrupted_;
    net::Socket socket_;
    // A request has just gone out: its reply cannot be there yet.
    bool awaitingReply_ = false;
};

}  // namespace quillmar::http

#endif
