#ifndef QUILLMAR_HTTP_SOCKET_H
#define QUILLMAR_HTTP_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one place where Winsock and POSIX sockets differ. Everything above it is
// the same code on both systems.
namespace quillmar::http::net {

// A socket as an integer: a file descriptor, or a Winsock SOCKET (whose invalid
// value, ~0, reads as -1 here too).
using NativeSocket = std::intptr_t;
constexpr NativeSocket kInvalidSocket = -1;

// Starts Winsock once per process (nothing to do elsewhere); false when the
// system refused, and then on every later call too.
bool StartSockets();

// Owns one socket and closes it on every path out.
class Socket {
  public:
    Socket() = default;
    explicit Socket(NativeSocket handle) : handle_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : handle_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return handle_ != kInvalidSocket; }
    NativeSocket Handle() const { return handle_; }
    NativeSocket Release();
    void Close();

  private:
    NativeSocket handle_ = kInvalidSocket;
};

// A resolved socket address, kept as raw bytes so that no system header leaks out.
struct Address {
    int family = 0;
    unsigned length = 0;
    unsigned char bytes[128] = {};
};

// Numeric or name lookup of host (no brackets) for TCP; false when nothing was found.
bool Resolve(const std::string& host, std::uint16_t port, std::vector<Address>& out);

// A non-blocking TCP socket for address's family; invalid on failure.
Socket OpenStream(const Address& address);

enum class ConnectStart { Connected, InProgress, Failed };
ConnectStart StartConnect(const Socket& socket, const Address& address);
// The outcome of a finished non-blocking connect: 0 when connected, else the system's error.
int ConnectResult(const Socket& socket);

enum class Wait { Ready, TimedOut, Failed };
// Waits at most timeoutMs for the socket to become readable (or writable).
Wait WaitReadable(const Socket& socket, int timeoutMs);
Wait WaitWritable(const Socket& socket, int timeoutMs);

// One send or recv: the byte count, or -1 with the reason in LastError().
long Send(const Socket& socket, const char* data, std::size_t size);
long Receive(const Socket& socket, char* data, std::size_t size);

int LastError();
bool WouldBlock(int error);

// Makes the socket blocking or not; false when the system refused. A socket
// that should not block and still does would wait past every time-out.
[[nodiscard]] bool SetBlocking(const Socket& socket, bool blocking);
// Closes so that the peer sees a reset instead of an orderly end.
void AbortiveClose(Socket& socket);

}  // namespace quillmar::http::net

#endif
