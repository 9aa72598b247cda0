// POSIX half of the socket shim.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "http/socket.h"

namespace quillmar::http::net {
namespace {

int Fd(const Socket& socket) { return static_cast<int>(socket.Handle()); }

Wait PollFor(const Socket& socket, short events, int timeoutMs) {
    pollfd entry{Fd(socket), events, 0};
    int rc;
    do {
        rc = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Wait::Failed;
    // An error or hang-up counts as ready: the next recv or send reports it.
    return rc == 0 ? Wait::TimedOut : Wait::Ready;
}

}  // namespace

bool StartSockets() { return true; }

void Socket::Close() {
    if (handle_ != kInvalidSocket) {
        ::close(static_cast<int>(handle_));
        handle_ = kInvalidSocket;
    }
}

bool Resolve(const std::string& host, std::uint16_t port, std::vector<Address>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    for (addrinfo* item = list; item; item = item->ai_next) {
        if (item->ai_addrlen > sizeof(Address::bytes)) continue;
        Address address;
        address.family = item->ai_family;
        address.length = static_cast<unsigned>(item->ai_addrlen);
        std::memcpy(address.bytes, item->ai_addr, item->ai_addrlen);
        out.push_back(address);
    }
    ::freeaddrinfo(list);
    return !out.empty();
}

Socket OpenStream(const Address& address) {
    Socket socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid() || !SetBlocking(socket, false)) {
        socket.Close();
        return socket;
    }
    const int one = 1;
    ::setsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return socket;
}

ConnectStart StartConnect(const Socket& socket, const Address& address) {
    const int rc =
        ::connect(Fd(socket), reinterpret_cast<const sockaddr*>(address.bytes), address.length);
    if (rc == 0) return ConnectStart::Connected;
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::InProgress : ConnectStart::Failed;
}

int ConnectResult(const Socket& socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

Wait WaitReadable(const Socket& socket, int timeoutMs) {
    return PollFor(socket, POLLIN, timeoutMs);
}
Wait WaitWritable(const Socket& socket, int timeoutMs) {
    return PollFor(socket, POLLOUT, timeoutMs);
}

long Send(const Socket& socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not a signal that ends the process.
    return static_cast<long>(::send(Fd(socket), data, size, MSG_NOSIGNAL));
}

long Receive(const Socket& socket, char* data, std::size_t size) {
    return static_cast<long>(::recv(Fd(socket), data, size, 0));
}

int LastError() { return errno; }

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

namespace {

// Binds to 127.0.0.1 (or ::1) at port; false on failure.
bool BindToLoopback(const Socket& socket, std::uint16_t port, bool ipv6) {
    int rc;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        rc = ::bind(Fd(socket), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(Fd(socket), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return rc == 0;
}

}  // namespace

Socket ListenLoopback(std::uint16_t port, int backlog, bool ipv6) {
    Socket socket(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) return socket;
    const int one = 1;
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!BindToLoopback(socket, port, ipv6) || ::listen(Fd(socket), backlog) != 0) socket.Close();
    return socket;
}

// Without SO_REUSEADDR no other socket can bind the port, listening or not.
Socket BindLoopbackExclusively() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) return socket;
    if (!BindToLoopback(socket, 0, false)) socket.Close();
    return socket;
}

Socket Accept(const Socket& listener) {
    int fd;
    do {
        fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    Socket socket(fd);
    if (socket.Valid() && !SetBlocking(socket, true)) socket.Close();
    return socket;
}

std::uint16_t LocalPort(const Socket& socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool SetBlocking(const Socket& socket, bool blocking) {
    const int flags = ::fcntl(Fd(socket), F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || ::fcntl(Fd(socket), F_SETFL, wanted) == 0;
}

void AbortiveClose(Socket& socket) {
    if (!socket.Valid()) return;
    linger option{1, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    socket.Close();
}

}  // namespace quillmar::http::net
